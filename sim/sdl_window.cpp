// The window of --window on SDL: events in, the composited screen out, and the program's life.
#include "window.hpp"

#include "frames.hpp"
#include "inspector.hpp"
#include "link.hpp"
#include "loader.hpp"
#include "press_latch.hpp"
#include "recorder.hpp"

#include "driver.hpp"
#include "signals.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#ifdef VIREO_WINDOW_X11
#include <X11/Xlib.h>
#endif

#include <fcntl.h>
#include <strings.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

// For leak-checking builds: libdbus, which SDL opens for the screen saver and input methods,
// keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }


namespace vireo::sim {

namespace {


using Clock = std::chrono::steady_clock;

u64 nowNs() {
    return static_cast<u64>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
}

constexpr s32 StickFull = 32767;
constexpr u64 StickDirections = 0xFF0000;  // HidNpadButton_StickLLeft ... HidNpadButton_StickRDown
constexpr s32 PadStickDeadZone = 4000;
constexpr s32 TriggerThreshold = 16384;

struct PadButton {
    SDL_GameControllerButton button;
    u64 bits;
};
// By position: SDL names the buttons as on a pad whose A is at the bottom.
constexpr PadButton PadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, HidNpadButton_B},
    {SDL_CONTROLLER_BUTTON_B, HidNpadButton_A},
    {SDL_CONTROLLER_BUTTON_X, HidNpadButton_Y},
    {SDL_CONTROLLER_BUTTON_Y, HidNpadButton_X},
    {SDL_CONTROLLER_BUTTON_BACK, HidNpadButton_Minus},
    {SDL_CONTROLLER_BUTTON_START, HidNpadButton_Plus},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, HidNpadButton_StickL},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, HidNpadButton_StickR},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, HidNpadButton_L},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, HidNpadButton_R},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, HidNpadButton_Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, HidNpadButton_Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, HidNpadButton_Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, HidNpadButton_Right},
    {SDL_CONTROLLER_BUTTON_PADDLE1, HidNpadButton_AnySL},
    {SDL_CONTROLLER_BUTTON_PADDLE2, HidNpadButton_AnySR},
};

#ifdef VIREO_WINDOW_X11
// Closing the window from outside (xdotool windowclose, a crashed window manager) destroys it
// under SDL; the errors that follow for it must not end the simulator, which still has a
// program to end.
::Window g_xWindow = 0;
XErrorHandler g_previousXErrorHandler = nullptr;

int onXError(Display* display, XErrorEvent* e) {
    if (g_xWindow != 0 && e->resourceid == g_xWindow) return 0;
    return g_previousXErrorHandler ? g_previousXErrorHandler(display, e) : 0;
}
#endif

class SdlWindow final : public Window {
public:
    SdlWindow(Keymap keymap, Image game, std::string shotsDir)
        : m_keymap(std::move(keymap)), m_game(std::move(game)), m_shotsDir(std::move(shotsDir)) {}

    bool startRecording(const std::string& path, std::string& error) {
        m_recording = true;
        if (!m_recordFile.open(path, error, true)) {
            error = "cannot write the recording '" + path + "': " + error;
            return false;
        }
        return true;
    }

    ~SdlWindow() override {
        for (auto& [id, pad] : m_pads) SDL_GameControllerClose(pad);
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_Quit();
        if (m_link) munmap(m_link, sizeof(host::LinkBlock));
        if (m_linkFd >= 0) close(m_linkFd);
    }

    bool create(std::string& error) {
        m_linkFd = memfd_create("vireo-link", 0);  // inherited by the programs: no close-on-exec
        if (m_linkFd < 0 || ftruncate(m_linkFd, sizeof(host::LinkBlock)) != 0) {
            error = std::string("cannot create the console link: ") + std::strerror(errno);
            return false;
        }
        void* p = mmap(nullptr, sizeof(host::LinkBlock), PROT_READ | PROT_WRITE, MAP_SHARED, m_linkFd, 0);
        if (p == MAP_FAILED) {
            error = std::string("cannot map the console link: ") + std::strerror(errno);
            return false;
        }
        m_link = static_cast<host::LinkBlock*>(p);  // zero-filled: every counter and flag starts at 0
        m_link->gameReceivesInput = 1;
        m_link->magic = host::LinkMagic;

        const char* wanted = std::getenv("SDL_VIDEODRIVER");
        if (!wanted && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            error = "cannot open the window: no display (DISPLAY or WAYLAND_DISPLAY)";
            return false;
        }
        // By position on every pad, so that the button under the right thumb is always A.
        SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
        // The simulator takes its stop signals itself (signals.hpp).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // The picture is composited in software; the plain window surface takes it as it is.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef VIREO_WINDOW_X11
        g_previousXErrorHandler = XSetErrorHandler(onXError);
#endif
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
            error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        // Without a display SDL falls back to drawing nowhere; a window nobody sees is no window
        // (unless SDL_VIDEODRIVER asked for exactly that).
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
            !(wanted && !strcasecmp(wanted, driver))) {
            // A display was named but did not answer (gone, or refusing clients): say which.
            const char* named = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : std::getenv("WAYLAND_DISPLAY");
            error = named ? std::string("cannot open the window: the display '") + named + "' cannot be opened"
                          : "cannot open the window: no display (DISPLAY or WAYLAND_DISPLAY)";
            return false;
        }
        m_window = SDL_CreateWindow("vireo-sim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ScreenWidth / 2,
                                    ScreenHeight / 2, SDL_WINDOW_RESIZABLE);
        if (!m_window) {
            error = std::string("cannot open the window: ") + SDL_GetError();
            return false;
        }
        SDL_SetWindowMinimumSize(m_window, 320, 180);
#ifdef VIREO_WINDOW_X11
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11)
            SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
#endif
        m_dirty = true;
        render();
        noteXWindow();
        return true;
    }

    void prepareChild() override {
        setenv("VIREO_LINK_FD", std::to_string(m_linkFd).c_str(), 1);
        // The framework then tells what each frame redraws, while the inspector listens.
        setenv("VIREO_INSPECT", "1", 1);
        // A new console: no permission has been taken from the game yet.
        m_link->gameReceivesInput = 1;
    }

    int waitForProgram(pid_t pid, const std::string& loaderStatePath) override {
        m_pid = pid;
        m_endRequest = {};
        m_killed = false;
        if (m_closing) m_closeDeadline = nowNs() + CloseGraceNs;
        for (;;) {
            // A stop signal closes the window as its close button does; the program is asked
            // with the signal, so that its log says why.
            if (const int signal = takeStopSignal(0)) {
                if (m_onStopSignal) m_onStopSignal(signal);
                requestClose(true);
            }
            int ws = 0;
            const pid_t r = waitpid(pid, &ws, WNOHANG);
            if (r == pid || (r < 0 && errno == ECHILD)) {
                m_pid = 0;
                programEnded(loaderStatePath);
                return r == pid ? ws : 0;
            }
            const bool asked = m_closing || m_endRequest.kind == EndRequest::Relaunch;
            if (asked && !m_killed && nowNs() >= m_closeDeadline) {
                signalProgramGroup(pid, SIGKILL);
                m_killed = true;
            }
            if (!asked && m_onTurn && m_onTurn()) requestRelaunch();
            turn();
        }
    }

    void onTurn(std::function<bool()> relaunch) override { m_onTurn = std::move(relaunch); }

    void onStopSignal(std::function<void(int)> taken) override { m_onStopSignal = std::move(taken); }

    EndRequest endRequest() const override {
        EndRequest r = m_closing ? EndRequest{EndRequest::Close, false} : m_endRequest;
        r.killed = m_killed;
        return r;
    }

    bool waitWithoutProgram(const std::function<bool()>& ready) override {
        for (;;) {
            if (const int signal = takeStopSignal(0)) {
                if (m_onStopSignal) m_onStopSignal(signal);
                requestClose(true);
            }
            if (m_closing) return false;
            if (ready()) return true;
            turn();
        }
    }

    void setNote(const std::string& note) override {
        m_note = note;
        updateTitle(nowNs(), true);
    }

    bool finish(std::string& error) override {
        if (!m_recording) return true;
        record(true);
        std::string closeError;
        if (!m_recordFile.close(closeError) && m_recordError.empty()) m_recordError = closeError;
        if (m_recordError.empty()) return true;
        error = "cannot write the recording '" + m_recordFile.path() + "': " + m_recordError;
        return false;
    }

private:
    Keymap m_keymap;
    Image m_game, m_screen;
    std::string m_shotsDir;
    int m_linkFd = -1;
    host::LinkBlock* m_link = nullptr;
    SDL_Window* m_window = nullptr;
    Image m_viewGame, m_viewScreen;  // the game picture and the screen at the window's size
    bool m_dirty = false;
    bool m_windowLost = false;
    bool m_closing = false, m_killed = false;
    pid_t m_pid = 0;
    u64 m_closeDeadline = 0;
    std::function<bool()> m_onTurn;
    std::function<void(int)> m_onStopSignal;
    EndRequest m_endRequest;
    std::string m_note;

    // Input.
    std::set<s32> m_keysDown;
    std::map<SDL_JoystickID, SDL_GameController*> m_pads;
    std::array<PressLatch, 64> m_latches;  // per button bit
    u64 m_triggersHeld = 0;
    bool m_mouseHeld = false;
    PressLatch m_touchLatch;
    u32 m_nextTouchX = 0, m_nextTouchY = 0;  // where a waiting tap goes down
    u32 m_touchX = 0, m_touchY = 0;

    // The recording: what the console took, read from the link in order.
    bool m_recording = false;
    ScriptRecorder m_recorder;
    RecordFile m_recordFile;
    std::string m_recordError;
    u64 m_delivered = 0;  ///< the link's input changes read so far

    // The console's picture and status.
    LayerFrame m_frame;
    u64 m_frameVsync = 0;  ///< the vertical sync at which m_frame was presented
    bool m_haveFrame = false;
    u32 m_seenSeq = 0;
    u64 m_lastFrameNumber = 0;
    u64 m_fpsStart = 0;
    u32 m_fpsFrames = 0, m_fps = 0;
    std::string m_nextLoad = "none";
    std::string m_title;
    u64 m_titleAt = 0;
    u32 m_shotCount = 0;

    // The inspector (F2), drawn over the window's picture and the screenshots, never into the frame.
    Inspector m_inspector;
    bool m_inspecting = false;
    std::optional<u32> m_reportSeq;  ///< the link's report last read, none since F2
    std::optional<std::pair<s32, s32>> m_mouse;  ///< the mouse on the screen's 1920 x 1080 grid

    /// One turn of the window: its events, the controllers out, the program's frame in.
    void turn() {
        SDL_Event ev;
        if (SDL_WaitEventTimeout(&ev, 4)) {
            handle(ev);
            while (SDL_PollEvent(&ev)) handle(ev);
        }
        const u64 now = nowNs();
        publishInput(consoleNs());
        readFrame(now);
        if (m_inspecting) readReport();
        record(false);
        updateTitle(now);
        if (m_dirty) render();
    }

    /// Asks the program to end through its close path; the window stays. A program that does
    /// not end within the grace time is killed, as when the window closes.
    void requestRelaunch() {
        m_endRequest = {EndRequest::Relaunch, m_link->gameReceivesInput.load() == 0 || hudShown()};
        m_link->closeRequested = host::CloseRelaunch;
        m_closeDeadline = nowNs() + CloseGraceNs;
    }

    void press(u64 bits, u64 now) {
        for (int i = 0; i < 64; ++i)
            if (bits >> i & 1) m_latches[i].press(now);
    }

    /// The console's time at its latest vertical sync. Presses are held for the console's time,
    /// not the wall clock's: a console that falls behind the wall clock still sees every one.
    u64 consoleNs() const { return host::frameTimeNs(m_link->vsyncFrame.load()); }

    /// The X window SDL currently draws into.
    void noteXWindow() {
#ifdef VIREO_WINDOW_X11
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!m_windowLost && SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11)
            g_xWindow = info.info.x11.window;
#endif
    }

    void requestClose(bool bySignal = false) {
        if (m_closing) return;
        m_closing = true;
        if (bySignal && m_pid > 0)
            kill(m_pid, SIGTERM);
        else
            m_link->closeRequested = host::CloseWindow;
        m_closeDeadline = nowNs() + CloseGraceNs;
        // Gone at once for the user; the program ends within a frame or two.
        if (!m_windowLost) SDL_HideWindow(m_window);
    }

    Rect view() {
        int w = 0, h = 0;
        SDL_GetWindowSize(m_window, &w, &h);
        return fitScreen(w, h);
    }

    /// The touch screen's point under a window position: the screen on the 1280 x 720 grid of
    /// the panel's framebuffer pixels, as the console reports touches whatever layer is shown
    /// (a HUD's framework maps them into its own box).
    std::optional<std::pair<u32, u32>> touchPoint(s32 x, s32 y, bool drag) {
        auto s = windowToScreen(x, y, view(), drag);
        if (!s) return std::nullopt;
        return screenToFramebuffer(s->first, s->second, DefaultLayer, DefaultFramebufferWidth, DefaultFramebufferHeight);
    }

    void handle(const SDL_Event& ev) {
        const u64 now = consoleNs();
        switch (ev.type) {
            case SDL_QUIT: requestClose(); break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_CLOSE) requestClose();
                if (ev.window.event == SDL_WINDOWEVENT_LEAVE) m_mouse.reset();
                if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys released while another window has the keyboard are never reported.
                    m_keysDown.clear();
                    m_mouseHeld = false;
                }
                m_dirty = true;
                break;
#ifdef VIREO_WINDOW_X11
            case SDL_SYSWMEVENT:
                if (ev.syswm.msg->subsystem == SDL_SYSWM_X11) {
                    const XEvent& xe = ev.syswm.msg->msg.x11.event;
                    // SDL may replace its X window by a new one; only the current one counts.
                    if (xe.type == DestroyNotify && xe.xdestroywindow.window == g_xWindow) {
                        m_windowLost = true;
                        requestClose();
                    }
                    noteXWindow();
                }
                break;
#endif
            case SDL_KEYDOWN: {
                if (ev.key.repeat) break;
                auto it = m_keymap.keys.find(ev.key.keysym.sym);
                if (it == m_keymap.keys.end()) break;
                const Control& c = it->second;
                if (c.kind == Control::Buttons || c.kind == Control::Combo) {
                    m_keysDown.insert(ev.key.keysym.sym);
                    press(c.buttons, now);
                } else if (c.kind == Control::Home) {
                    m_link->homePresses.fetch_add(1);
                } else if (c.kind == Control::Power) {
                    m_link->powerPresses.fetch_add(1);
                } else if (c.kind == Control::Screenshot) {
                    readFrame(nowNs());  // the latest frame, even if events have kept the window busy
                    if (m_inspecting) readReport();
                    screenshot();
                } else if (c.kind == Control::Inspector) {
                    toggleInspector();
                }
                break;
            }
            case SDL_KEYUP: m_keysDown.erase(ev.key.keysym.sym); break;
            case SDL_MOUSEBUTTONDOWN:
                if (ev.button.button != SDL_BUTTON_LEFT) break;
                if (auto p = touchPoint(ev.button.x, ev.button.y, false)) {
                    m_mouseHeld = true;
                    std::tie(m_nextTouchX, m_nextTouchY) = *p;
                    if (m_touchLatch.press(now)) std::tie(m_touchX, m_touchY) = *p;
                    SDL_CaptureMouse(SDL_TRUE);
                }
                break;
            case SDL_MOUSEMOTION:
                m_mouse = windowToScreen(ev.motion.x, ev.motion.y, view(), false);
                if (m_inspecting) m_dirty = true;
                if (!m_mouseHeld) break;
                if (auto p = touchPoint(ev.motion.x, ev.motion.y, true)) {
                    std::tie(m_nextTouchX, m_nextTouchY) = *p;
                    std::tie(m_touchX, m_touchY) = *p;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (ev.button.button != SDL_BUTTON_LEFT || !m_mouseHeld) break;
                m_mouseHeld = false;
                SDL_CaptureMouse(SDL_FALSE);
                break;
            case SDL_CONTROLLERDEVICEADDED:
                if (SDL_IsGameController(ev.cdevice.which)) {
                    if (SDL_GameController* pad = SDL_GameControllerOpen(ev.cdevice.which)) {
                        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                        if (m_pads.count(id))
                            SDL_GameControllerClose(pad);  // reported twice: opened already
                        else
                            m_pads[id] = pad;
                    }
                }
                break;
            case SDL_CONTROLLERDEVICEREMOVED:
                if (auto it = m_pads.find(ev.cdevice.which); it != m_pads.end()) {
                    SDL_GameControllerClose(it->second);
                    m_pads.erase(it);
                }
                break;
            case SDL_CONTROLLERBUTTONDOWN:
                if (ev.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE) {
                    m_link->homePresses.fetch_add(1);
                    break;
                }
                for (const PadButton& b : PadButtons)
                    if (b.button == ev.cbutton.button) press(b.bits, now);
                break;
            default: break;
        }
    }

    void publishInput(u64 now) {
        u64 held = 0;
        for (s32 key : m_keysDown)
            if (auto it = m_keymap.keys.find(key); it != m_keymap.keys.end()) held |= it->second.buttons;

        s32 padSticks[4] = {0, 0, 0, 0};
        u64 triggers = 0;
        for (auto& [id, pad] : m_pads) {
            for (const PadButton& b : PadButtons)
                if (SDL_GameControllerGetButton(pad, b.button)) held |= b.bits;
            if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= TriggerThreshold)
                triggers |= HidNpadButton_ZL;
            if (SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= TriggerThreshold)
                triggers |= HidNpadButton_ZR;
            const SDL_GameControllerAxis axes[4] = {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY,
                                                    SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY};
            for (int s = 0; s < 2; ++s) {
                // The console's y grows upwards, SDL's downwards.
                const s32 x = std::clamp<s32>(SDL_GameControllerGetAxis(pad, axes[2 * s]), -StickFull, StickFull);
                const s32 y = -std::clamp<s32>(SDL_GameControllerGetAxis(pad, axes[2 * s + 1]), -StickFull, StickFull);
                const s64 m = s64(x) * x + s64(y) * y;
                if (m > s64(PadStickDeadZone) * PadStickDeadZone &&
                    m > s64(padSticks[2 * s]) * padSticks[2 * s] + s64(padSticks[2 * s + 1]) * padSticks[2 * s + 1]) {
                    padSticks[2 * s] = x;
                    padSticks[2 * s + 1] = y;
                }
            }
        }
        press(triggers & ~m_triggersHeld, now);
        m_triggersHeld = triggers;
        held |= triggers;

        u64 down = 0;
        for (int i = 0; i < 64; ++i)
            if (m_latches[i].down((held >> i & 1) != 0, now)) down |= 1ull << i;

        // Stick keys deflect their stick fully; without one, the pads' sticks count.
        s32 sticks[4];
        for (int s = 0; s < 2; ++s) {
            const u64 dirs = down >> (16 + 4 * s) & 0xF;  // left, up, right, down
            if (dirs) {
                sticks[2 * s] = (dirs & 4 ? StickFull : 0) - (dirs & 1 ? StickFull : 0);
                sticks[2 * s + 1] = (dirs & 2 ? StickFull : 0) - (dirs & 8 ? StickFull : 0);
            } else {
                sticks[2 * s] = padSticks[2 * s];
                sticks[2 * s + 1] = padSticks[2 * s + 1];
            }
        }
        m_link->buttons = down & ~StickDirections;
        for (int i = 0; i < 4; ++i) m_link->sticks[i] = sticks[i];

        bool tapStarted = false;
        const bool touching = m_touchLatch.down(m_mouseHeld, now, &tapStarted);
        if (tapStarted) std::tie(m_touchX, m_touchY) = std::pair(m_nextTouchX, m_nextTouchY);
        m_link->touch = touching ? (1u << 31) | (m_touchY & 0x7FFF) << 15 | (m_touchX & 0x7FFF) : 0;
    }

    void readFrame(u64 now) {
        if (m_fpsStart == 0 || now - m_fpsStart >= 1'000'000'000) {
            m_fps = m_fpsStart == 0 ? 0 : m_fpsFrames;
            m_fpsFrames = 0;
            m_fpsStart = now;
        }
        const u32 seq = m_link->frameSeq.load(std::memory_order_acquire);
        if (seq == m_seenSeq || (seq & 1)) return;
        const u32 w = std::min(m_link->frameWidth.load(), host::LinkMaxWidth);
        const u32 h = std::min(m_link->frameHeight.load(), host::LinkMaxHeight);
        LayerFrame f;
        f.width = w;
        f.height = h;
        f.layer = {m_link->layerX, m_link->layerY, m_link->layerWidth, m_link->layerHeight};
        f.pixels.assign(m_link->frame, m_link->frame + size_t(w) * h);
        const bool created = m_link->layerCreated != 0;
        Redraw redraw;
        if (const u32 count = m_link->redrawCount; count == host::LinkRedrawWhole) {
            redraw.kind = Redraw::Whole;
        } else if (count <= host::LinkMaxRedraw) {
            redraw.kind = Redraw::Parts;
            for (u32 i = 0; i < count; ++i)
                redraw.parts.push_back({m_link->redraw[i][0], m_link->redraw[i][1], m_link->redraw[i][2], m_link->redraw[i][3]});
        }
        const u64 number = m_link->frameNumber;
        const u64 vsync = m_link->frameVsync;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_link->frameSeq.load(std::memory_order_relaxed) != seq) return;  // torn: the next turn reads it
        m_seenSeq = seq;
        if (number != m_lastFrameNumber) ++m_fpsFrames;
        m_lastFrameNumber = number;
        m_frameVsync = vsync;
        m_frame = std::move(f);
        m_haveFrame = created;
        m_inspector.setRedraw(std::move(redraw));
        m_dirty = true;
    }

    /// The program's latest screen report, when the link holds a newer one than the inspector.
    void readReport() {
        const u32 seq = m_link->reportSeq.load(std::memory_order_acquire);
        if (seq == m_reportSeq || (seq & 1)) return;
        const u32 size = m_link->reportSize;
        std::string text;
        if (size <= host::LinkMaxReport) text.assign(m_link->report, size);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_link->reportSeq.load(std::memory_order_relaxed) != seq) return;  // torn: the next turn reads it
        m_reportSeq = seq;
        m_inspector.setReport(text, size > host::LinkMaxReport ? size : 0);
        m_dirty = true;
        updateTitle(nowNs(), true);
    }

    /// F2: the console listens to the program's screen while the inspector is shown.
    void toggleInspector() {
        m_inspecting = !m_inspecting;
        m_link->inspecting = m_inspecting ? 1 : 0;
        m_inspector.clear();
        m_reportSeq.reset();  // read whatever the link holds now
        if (m_inspecting) readReport();
        m_dirty = true;
        updateTitle(nowNs(), true);
    }

    void programEnded(const std::string& loaderStatePath) {
        if (auto state = readLoaderState(loaderStatePath); state && state->hasNextLoad)
            m_nextLoad = state->path + " (" + state->args + ")";
        m_haveFrame = false;  // its layer went with it
        m_inspector.clear();
        if (!m_closing) m_link->closeRequested = host::CloseNone;  // the next program starts afresh
        m_dirty = true;
        if (!m_windowLost && !m_closing) {
            updateTitle(nowNs(), true);
            render();
        }
    }

    /// An overlay that draws while the game keeps the controllers shows a HUD.
    bool hudShown() const {
        return m_link->gameReceivesInput != 0 && m_haveFrame &&
               std::any_of(m_frame.pixels.begin(), m_frame.pixels.end(), [](u16 p) { return (p & 0xF000) != 0; });
    }

    void updateTitle(u64 now, bool force = false) {
        if (!force && now - m_titleAt < 250'000'000) return;
        m_titleAt = now;
        const bool gameInput = m_link->gameReceivesInput != 0;
        const std::string title = std::string("vireo-sim | game input: ") + (gameInput ? (hudShown() ? "on (HUD shown)" : "on") : "off") +
                                  " | next load: " + m_nextLoad + " | " + std::to_string(m_fps) + " fps" +
                                  (m_inspecting ? " | " + m_inspector.summary() : "") +
                                  (m_note.empty() ? "" : " | " + m_note);
        if (title != m_title && !m_windowLost) {
            m_title = title;
            SDL_SetWindowTitle(m_window, m_title.c_str());
        }
    }

    /// Composites at the window's size, in software: no renderer needed, and with a window of
    /// half the screen's size a quarter of the work of the full screen.
    void render() {
        m_dirty = false;
        if (m_windowLost || m_closing) return;
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface) return;
        const Rect v = fitScreen(surface->w, surface->h);
        if (v.width <= 0 || v.height <= 0) return;
        if (m_viewGame.width != u32(v.width) || m_viewGame.height != u32(v.height))
            m_viewGame = scaleToCover(m_game, u32(v.width), u32(v.height));
        composite(m_viewGame, m_haveFrame ? &m_frame : nullptr, m_viewScreen);
        if (m_inspecting) drawInspector(m_viewScreen);
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        u8* dst = static_cast<u8*>(surface->pixels) + size_t(v.y) * surface->pitch +
                  size_t(v.x) * surface->format->BytesPerPixel;
        SDL_ConvertPixels(v.width, v.height, SDL_PIXELFORMAT_RGBA32, m_viewScreen.pixels.data(), v.width * 4,
                          surface->format->format, dst, surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(m_window);
    }

    /// Hands the recorder what the console has taken since the last turn and writes the lines
    /// that are due (all of them at the end). A write that fails ends the session.
    void record(bool end) {
        if (!m_recording) return;
        const u64 count = m_link->deliveredCount.load(std::memory_order_acquire);
        const u64 frame = m_link->vsyncFrame.load();
        if (count - m_delivered > host::LinkDeliveredSlots) {
            const u64 lost = count - m_delivered - host::LinkDeliveredSlots;
            m_recorder.note(frame, std::to_string(lost) + " input changes were lost here: the window did not keep up");
            std::fprintf(stderr, "vireo-sim: the recording lost %llu input changes\n", static_cast<unsigned long long>(lost));
            m_delivered = count - host::LinkDeliveredSlots;
        }
        for (; m_delivered < count; ++m_delivered) {
            const host::LinkInput& l = m_link->delivered[m_delivered % host::LinkDeliveredSlots];
            DeliveredInput d;
            d.frame = l.frame;
            d.buttons = l.buttons;
            for (int i = 0; i < 4; ++i) d.sticks[i] = l.sticks[i];
            const u32 touch = l.touch;
            d.touching = (touch >> 31) != 0;
            d.touchX = touch & 0x7FFF;
            d.touchY = (touch >> 15) & 0x7FFF;
            d.home = l.home != 0;
            d.power = l.power != 0;
            d.closed = l.closed == host::CloseWindow;  // a relaunch never comes: --watch is not recorded
            m_recorder.input(d);
        }
        if (!m_recordError.empty()) return;
        const std::string lines = end ? m_recorder.finish(frame) : m_recorder.take(frame);
        if (!m_recordFile.write(lines, m_recordError)) {
            std::fprintf(stderr, "vireo-sim: cannot write the recording '%s': %s\n", m_recordFile.path().c_str(),
                         m_recordError.c_str());
            requestClose();
        }
    }

    void drawInspector(Image& screen) { m_inspector.draw(screen, m_haveFrame ? m_frame : LayerFrame{}, m_mouse); }

    /// The screen as the window shows it: the game, the layer, and the inspector while it is shown.
    void screenshot() {
        composite(m_game, m_haveFrame ? &m_frame : nullptr, m_screen);
        if (m_inspecting) drawInspector(m_screen);
        namespace fs = std::filesystem;
        const fs::path dir = m_shotsDir.empty() ? fs::path(".") : fs::path(m_shotsDir);
        std::error_code ec;
        fs::path path;
        do {
            char name[32];
            std::snprintf(name, sizeof name, "vireo-shot-%04u.png", ++m_shotCount);
            path = dir / name;
        } while (fs::exists(path, ec));
        std::string error;
        if (host::writePngRgba8(path.string(), m_screen.pixels, ScreenWidth, ScreenHeight, error)) {
            std::printf("vireo-sim: screenshot %s\n", path.string().c_str());
            // The replay saves the layer's frame, as --frames does, beside the screenshot.
            if (m_recording) {
                std::string frame = (path.parent_path() / (path.stem().string() + "-frame.png")).string();
                if (frame.starts_with("./")) frame.erase(0, 2);
                m_recorder.shot(m_haveFrame ? m_frameVsync : m_link->vsyncFrame.load(), frame);
            }
        } else
            std::fprintf(stderr, "vireo-sim: cannot save screenshot '%s': %s\n", path.string().c_str(), error.c_str());
        std::fflush(stdout);
    }
};

}  // namespace

std::unique_ptr<Window> Window::open(const WindowOptions& options, std::string& error, bool& usage) {
    usage = true;
    Keymap keymap = defaultKeymap();
    if (!options.keymapFile.empty()) {
        FILE* f = std::fopen(options.keymapFile.c_str(), "rb");
        struct stat st;
        if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (f) std::fclose(f);
            error = "cannot read key map '" + options.keymapFile + "'";
            return nullptr;
        }
        std::string text;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        std::fclose(f);
        if (!parseKeymap(text, options.keymapFile, keymap, error)) return nullptr;
    }
    Image game;
    if (options.background.empty())
        game = gamePicture();
    else if (!loadGamePicture(options.background, game, error))
        return nullptr;
    if (!options.shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.shotsDir, ec);
        if (!std::filesystem::is_directory(options.shotsDir, ec) || access(options.shotsDir.c_str(), W_OK) != 0) {
            error = "cannot write screenshots to '" + options.shotsDir + "'";
            return nullptr;
        }
    }
    usage = false;
    auto window = std::make_unique<SdlWindow>(std::move(keymap), std::move(game), options.shotsDir);
    if (!window->create(error)) return nullptr;
    if (!options.recordFile.empty() && !window->startRecording(options.recordFile, error)) {
        usage = false;
        return nullptr;
    }
    return window;
}

}  // namespace vireo::sim
