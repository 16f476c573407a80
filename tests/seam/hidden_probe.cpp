// Built like a framework user: the framework's chief header, then (with PROBE_HEADER) one header
// of the host console, which must not be found.
#include <vireo.hpp>

#ifdef PROBE_HEADER
#include PROBE_HEADER
#endif

int main() { return 0; }
