# The menu's screen and reader, the overlay-file writer, the host loader's helpers; the programs
# that whole-simulator runs start.
target_link_libraries(test_hardening PRIVATE ovlmenu_core vireo_ovl_writer vireo_sim_core)
add_dependencies(test_hardening vireo-sim ovlmenu vireo-noop sample_sd)
