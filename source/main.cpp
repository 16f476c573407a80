// The overlay menu's entry point: the framework's loop runs the menu until an overlay is chosen.
#define VIREO_MAIN
#include <vireo.hpp>

#include "menu.hpp"

int main(int argc, char** argv) { return vro::loop<OverlayVireoMenu, vro::LaunchFlags::None>(argc, argv); }
