// vireo-noop: an overlay program that ends at once, with nothing asked of the loader. Overlay
// files that name it let the loader cycle launch without leaving the menu for long (soak runs).
#define VIREO_MAIN
#include <vireo.hpp>

int main(int, char**) { return 0; }
