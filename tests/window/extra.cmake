# The window's picture code, and for the window runs the simulator, the menu, the demo overlay
# and the sample card.
target_link_libraries(test_window PRIVATE vireo_sim_window)
add_dependencies(test_window vireo-sim ovlmenu vireo-demo sample_sd)
