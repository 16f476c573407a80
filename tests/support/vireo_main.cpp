// The process start-up hooks and configuration globals for test programs.
#define VIREO_MAIN
#include <vireo.hpp>
