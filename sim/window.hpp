// vireo-sim --window: the console's screen as a desktop window. The window lives in the
// simulator and outlives the programs of the loader cycle; each program's console talks to it
// through the shared link block (platform/console/link.hpp). The picture work is in
// picture.hpp, the key mapping in keymap.hpp.
#pragma once

#include "keymap.hpp"
#include "picture.hpp"

#include <sys/types.h>

#include <memory>
#include <string>

namespace vireo::sim {

struct WindowOptions {
    std::string background;  ///< PNG for the game picture; empty: the built-in one
    std::string keymapFile;  ///< key-map file; empty: the default mapping
    std::string shotsDir;    ///< where F12 saves screenshots; empty: the current folder
};

class Window {
public:
    /// Reads the options' files (a bad one: `error`, `usage` set) and opens the window with its
    /// link block (no display or no SDL in this build: `error`).
    static std::unique_ptr<Window> open(const WindowOptions& options, std::string& error, bool& usage);
    virtual ~Window() = default;

    /// In the forked child, before exec: hands it the link and ties its life to the simulator's.
    virtual void prepareChild() = 0;
    /// Runs the window until program `pid` has ended and returns its wait status. Closing the
    /// window asks the program to end, and ends it after a grace time if it does not.
    /// `loaderStatePath` is where the program leaves its next-load request (shown in the title).
    virtual int waitForProgram(pid_t pid, const std::string& loaderStatePath) = 0;
};

}  // namespace vireo::sim
