# The menu's reader and screen, the overlay-file writer, and the vireo-mkovl command line.
target_link_libraries(test_menu PRIVATE ovlmenu_core vireo_ovl_writer)
add_dependencies(test_menu vireo-mkovl)
