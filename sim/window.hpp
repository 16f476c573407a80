// vireo-sim --window: the console's screen as a desktop window. The window lives in the
// simulator and outlives the programs of the loader cycle; each program's console talks to it
// through the shared link block (platform/console/link.hpp). The picture work is in
// picture.hpp, the key mapping in keymap.hpp.
#pragma once

#include "keymap.hpp"
#include "picture.hpp"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

namespace vireo::sim {

struct WindowOptions {
    std::string background;  ///< PNG for the game picture; empty: the built-in one
    std::string keymapFile;  ///< key-map file; empty: the default mapping
    std::string shotsDir;    ///< where F12 saves screenshots; empty: the current folder
    std::string recordFile;  ///< --record: the session as an input script, written on after its first lines; empty: none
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

    /// --watch: asked on every turn of the window while a program runs; true asks the program to
    /// end (as closing does, with the reason "relaunch") so that it can be started anew.
    virtual void onTurn(std::function<bool()> relaunch) = 0;
    /// Told each stop signal the window takes (which closes it), before the program is asked to end.
    virtual void onStopSignal(std::function<void(int signal)> taken) = 0;
    /// How the program that waitForProgram saw end was asked to end, if it was.
    struct EndRequest {
        enum Kind { None, Close, Relaunch } kind = None;
        bool shown = false;   ///< a relaunch: its overlay was shown (a panel or a HUD)
        bool killed = false;  ///< it did not end within the grace time and was killed
    };
    virtual EndRequest endRequest() const = 0;
    /// Runs the window without a program until `ready` says so (true), or until it is closed or
    /// a stop signal comes (false).
    virtual bool waitWithoutProgram(const std::function<bool()>& ready) = 0;
    /// A note at the end of the title, until the next one.
    virtual void setNote(const std::string& note) = 0;
    /// The session is over: completes the recording. False with "cannot write ..." in `error`
    /// when it could not be written (then or earlier, which also closed the window).
    virtual bool finish(std::string& error) { return (void)error, true; }
};

}  // namespace vireo::sim
