# The package test installs this build and builds overlay projects against it with CMake.
add_dependencies(test_package new_overlay_template vireo-sim vireo-framecmp vireo-mkovl vireo-compose ovlmenu
                 vireo-demo vireo-gallery vireo-shapes vireo-noop sample_sd)
target_compile_definitions(test_package PRIVATE
  VIREO_CMAKE="${CMAKE_COMMAND}" VIREO_CTEST="${CMAKE_CTEST_COMMAND}" VIREO_GENERATOR="${CMAKE_GENERATOR}")
