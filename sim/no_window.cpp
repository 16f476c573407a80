// A build without SDL2: --window says what is missing.
#include "window.hpp"

namespace vireo::sim {

std::unique_ptr<Window> Window::open(const WindowOptions&, std::string& error, bool& usage) {
    usage = true;
    error = "--window is not available: this vireo-sim was built without SDL2 (install libsdl2-dev and rebuild)";
    return nullptr;
}

}  // namespace vireo::sim
