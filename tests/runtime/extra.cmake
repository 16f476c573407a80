# The shapes overlay is run through the simulator by one of the tests.
if(TARGET vireo-shapes AND TARGET vireo-sim)
  add_dependencies(test_runtime vireo-shapes vireo-sim)
endif()
