// A test overlay for whole runs on the host console. Its one element draws a square through the
// renderer's opacity and writes the overlay's counters as raw pixels in the top row, so that every
// presented frame shows the fade step and how often the input was dispatched before it.
#pragma once

#include "console_run.hpp"

#include <vireo.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace rt::probe {

/// Set by a test before the run; the forked child inherits it.
struct Settings {
    int closeAtUpdate = 0;  ///< close() from the update of this frame (1 = first); 0: never
};
inline Settings settings;

/// Counted in the child, shown in the frames.
struct Counters {
    u16 dispatches = 0;  ///< calls of the screen's input hook
    u16 shows = 0;
    u16 hides = 0;
    u16 keysSeen = 0;  ///< low 16 bits of every keysDown the hook saw
    u16 screens = 0;   ///< screens built
    u16 updates = 0;
};
inline Counters counters;

// Pixel columns of the top row.
constexpr u32 OpacityX = 0, MarkerX = 8, DispatchesX = 9, ShowsX = 10, HidesX = 11, KeysX = 12, ScreensX = 13;
// Pixel columns of the second row, inside the square (and so inside every frame's damage).
constexpr u32 DeltaX = 0, SteadyX = 1;
constexpr u16 Marker = 0xFFFF;
/// A time as a whole number of frames (1/60 s), or NotFrames when it is not one.
constexpr u16 NotFrames = 0xFFFF;
inline u16 inFrames(vro::SteadyClock::duration d) {
    const std::chrono::duration<s64, std::ratio<1, 60>> frames =
        std::chrono::duration_cast<std::chrono::duration<s64, std::ratio<1, 60>>>(d);
    return frames == d ? static_cast<u16>(frames.count()) : NotFrames;
}
/// Red at full alpha: drawn through the opacity onto a cleared buffer it reads back as r = a = 15 × opacity.
constexpr u16 ProbeColor = 0xF00F;

class Square : public vro::elm::Element {
public:
    void draw(vro::gfx::Renderer* r) override {
        r->clearScreen();
        r->drawRect(0, 0, 8, 8, vro::gfx::Renderer::a(vro::Color(ProbeColor)));
        r->setPixel(MarkerX, 0, vro::Color(Marker));
        r->setPixel(DispatchesX, 0, vro::Color(counters.dispatches));
        r->setPixel(ShowsX, 0, vro::Color(counters.shows));
        r->setPixel(HidesX, 0, vro::Color(counters.hides));
        r->setPixel(KeysX, 0, vro::Color(counters.keysSeen));
        r->setPixel(ScreensX, 0, vro::Color(counters.screens));
        r->setPixel(DeltaX, 1, vro::Color(inFrames(vro::time::frameDelta())));
        r->setPixel(SteadyX, 1, vro::Color(inFrames(vro::SteadyClock::now().time_since_epoch())));
    }
    void layout(u16 x, u16 y, u16 w, u16 h) override { setBoundaries(x, y, w, h); }
};

class Screen : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        counters.screens++;
        return new Square();
    }
    void update() override {
        counters.updates++;
        if (counters.updates == settings.closeAtUpdate) vro::Overlay::get()->close();
    }
    bool handleInput(u64 keysDown, u64, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        counters.dispatches++;
        counters.keysSeen |= static_cast<u16>(keysDown);
        return false;
    }
};

class Overlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<Screen>(); }
    void onShow() override { counters.shows++; }
    void onHide() override { counters.hides++; }
};

/// One presented frame as the probe drew it.
struct Shot {
    bool empty = false;  ///< every pixel 0: a cleared frame
    bool drawn = false;  ///< drawn by the probe
    int alpha = -1;      ///< the square's alpha: 15 × opacity
    u16 dispatches = 0, shows = 0, hides = 0, keys = 0, screens = 0;
    u16 delta = 0, steady = 0;  ///< frameDelta and SteadyClock::now in frames, or NotFrames
    double t = 0;  ///< virtual ms at which it was presented
};

inline std::vector<Shot> shots(const vireo::test::ConsoleRun& run) {
    std::vector<Shot> out;
    const auto frameEvents = run.events("frame");
    for (size_t i = 0; i < run.frames.size(); i++) {
        const auto& f = run.frames[i];
        Shot s;
        s.empty = std::all_of(f.begin(), f.end(), [](u16 p) { return p == 0; });
        s.drawn = run.pixel(i, MarkerX, 0) == Marker;
        if (s.drawn) {
            s.alpha = run.pixel(i, OpacityX, 0) >> 12;
            s.dispatches = run.pixel(i, DispatchesX, 0);
            s.shows = run.pixel(i, ShowsX, 0);
            s.hides = run.pixel(i, HidesX, 0);
            s.keys = run.pixel(i, KeysX, 0);
            s.screens = run.pixel(i, ScreensX, 0);
            s.delta = run.pixel(i, DeltaX, 1);
            s.steady = run.pixel(i, SteadyX, 1);
        }
        if (i < frameEvents.size()) s.t = frameEvents[i].value("t", 0.0);
        out.push_back(s);
    }
    return out;
}

/// The frames as a compact string: "_" for an empty frame, the square's alpha in hex otherwise
/// ("_369cf" is an empty frame and a fade-in), "?" for anything else.
inline std::string sequence(const std::vector<Shot>& s) {
    std::string out;
    for (const auto& shot : s) {
        if (shot.empty)
            out += '_';
        else if (shot.drawn)
            out += "0123456789abcdef"[shot.alpha & 15];
        else
            out += '?';
    }
    return out;
}

}  // namespace rt::probe
