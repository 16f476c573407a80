# Whole menu frames are compared too: the menu's screen and the overlay-file writer for its cards.
target_link_libraries(test_renderer_fast PRIVATE ovlmenu_core vireo_ovl_writer)
