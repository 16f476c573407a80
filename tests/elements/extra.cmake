# Whole runs fork a child that boots its own console, so they live in a program of their own:
# test_elements boots the console in its process for the drawing tests.
file(GLOB element_run_sources CONFIGURE_DEPENDS ${area_dir}/runs/*.cpp)
add_executable(test_elements_runs ${element_run_sources})
target_include_directories(test_elements_runs PRIVATE ${area_dir})
target_link_libraries(test_elements_runs PRIVATE vireo_test_support GTest::gtest_main)
gtest_discover_tests(test_elements_runs TEST_PREFIX "${area}." DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
