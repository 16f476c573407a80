// The HUD example: a clock, the battery and the frame rate in a strip over the game, which keeps the
// controllers while it is shown. The launch combination hides and shows it; ZL + ZR (seen by the
// game too) opens its panel, which takes the controllers, moves the HUD or ends the overlay; B or
// "Back to the HUD" returns to the HUD. Started with "--skipCombo" it shows at once.
#define VIREO_MAIN  // this file defines the process hooks (__appInit, __appExit)
#include <vireo.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <memory>
#include <string>

namespace {

namespace color = vro::style::color;
using vro::HudGeometry;
using vro::ScreenCorner;
using vro::gfx::Renderer;

constexpr s32 HudWidth = 448, HudHeight = 48;
constexpr s32 CornerWidth = 220, CornerHeight = 80, CornerMargin = 8;
constexpr u64 PanelKeys = HidNpadButton_ZL | HidNpadButton_ZR;
constexpr vro::Color HudBackground = vro::Color::fromRgba8(0, 0, 0, 208);

/// Where the HUD sits; the panel steps through them.
enum class Place : u8 { TopStrip, TopRightCorner, BottomLeftCorner, Count };
const char* placeName(Place p) {
    switch (p) {
        case Place::TopStrip: return "Top strip";
        case Place::TopRightCorner: return "Top right";
        case Place::BottomLeftCorner: return "Bottom left";
        default: return "";
    }
}
HudGeometry placeBox(Place p) {
    switch (p) {
        case Place::TopRightCorner: return HudGeometry::inCorner(ScreenCorner::TopRight, CornerWidth, CornerHeight, CornerMargin);
        case Place::BottomLeftCorner:
            return HudGeometry::inCorner(ScreenCorner::BottomLeft, CornerWidth, CornerHeight, CornerMargin);
        default: return {0, 0, HudWidth, HudHeight};
    }
}

/// What the panel changes and the HUD shows; lives as long as the overlay.
struct HudSettings {
    Place place = Place::TopStrip;
    bool showSeconds = true;
};

/// Frames presented in the last second, counted on the steady clock.
class FrameRate {
public:
    void frame() {
        const auto now = vro::SteadyClock::now();
        m_frames.push_back(now);
        while (now - m_frames.front() >= std::chrono::seconds(1)) m_frames.pop_front();
    }
    size_t perSecond() const { return m_frames.size(); }

private:
    std::deque<vro::SteadyClock::time_point> m_frames;
};

/// The panel: a normal screen over the left of the screen, which takes the controllers. It
/// moves the HUD below it on the screen stack.
class PanelScreen : public vro::Gui {
public:
    PanelScreen(HudSettings& settings, vro::Gui& hud) : m_settings(settings), m_hud(hud) {}

    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(97);
        frame->setHeader(new vro::elm::CustomDrawer([](Renderer* r, s32 x, s32 y, s32, s32) {
            r->drawString("HUD example", false, x + 20, y + 50, 30, Renderer::a(color::ColorText), 0);
            r->drawString("The game has lost the controllers to this panel", false, x + 20, y + 78, 15,
                          Renderer::a(color::ColorDescription), 0);
        }));

        auto* list = new vro::elm::List();
        auto* back = new vro::elm::ListItem("Back to the HUD");
        back->setClickListener([](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            vro::Overlay::get()->goBack();
            return true;
        });
        list->addItem(back);

        auto* place = new vro::elm::ListItem("HUD position", placeName(m_settings.place));
        place->setClickListener([this, place](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            m_settings.place = static_cast<Place>((static_cast<u8>(m_settings.place) + 1) % static_cast<u8>(Place::Count));
            place->setValue(placeName(m_settings.place));
            m_hud.setHud(placeBox(m_settings.place));
            return true;
        });
        list->addItem(place);

        auto* seconds = new vro::elm::ToggleListItem("Show seconds", m_settings.showSeconds);
        seconds->setStateChangedListener([this](bool on) { m_settings.showSeconds = on; });
        list->addItem(seconds);

        auto* quit = new vro::elm::ListItem("End the overlay");
        quit->setClickListener([](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            vro::Overlay::get()->close();
            return true;
        });
        list->addItem(quit);

        frame->setContent(list);
        return frame;
    }

private:
    HudSettings& m_settings;
    vro::Gui& m_hud;
};

/// The HUD: the time of day and the frame rate, drawn every frame.
class HudScreen : public vro::Gui {
public:
    explicit HudScreen(HudSettings& settings) : m_settings(settings) { setHud(placeBox(settings.place)); }

    vro::elm::Element* createUI() override {
        // The root of a HUD is laid out in its whole box.
        auto* drawer = new vro::elm::CustomDrawer([this](Renderer* r, s32 x, s32 y, s32 w, s32 h) { draw(r, x, y, w, h); });
        // The battery for the screen report: a script can `expect visible "Battery 57 %"`.
        drawer->setDescription([](vro::elm::Description& out) { out.text = batteryText(); });
        return drawer;
    }

    void update() override { m_rate.frame(); }

    bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        // The game gets these keys as well: the HUD only watches.
        if ((keysHeld & PanelKeys) == PanelKeys && (keysDown & PanelKeys) != 0)
            vro::Overlay::get()->changeTo(std::make_unique<PanelScreen>(m_settings, *this));
        return false;
    }

private:
    /// "Battery 57 %", with ", charging" while plugged in; empty when the power service is closed.
    static std::string batteryText() {
        const auto b = vro::sys::battery();
        if (!b) return "";
        return "Battery " + std::to_string(b->percent) + " %" + (b->charging ? ", charging" : "");
    }

    void draw(Renderer* r, s32 x, s32 y, s32 w, s32 h) {
        r->fillScreen(Renderer::a(HudBackground));
        const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                        vro::WallClock::now().time_since_epoch())
                                        .count();
        std::tm utc{};
        gmtime_r(&seconds, &utc);
        constexpr s32 size = 24;
        char clock[16], rate[64], battery[16] = "";
        // The charge in front of the rate, an up arrow (U+2191) while charging.
        if (const auto b = vro::sys::battery())
            std::snprintf(battery, sizeof battery, "%u %%%s  ", b->percent, b->charging ? "\u2191" : "");
        std::strftime(clock, sizeof clock, m_settings.showSeconds ? "%H:%M:%S" : "%H:%M", &utc);
        const double frameMs = std::chrono::duration<double, std::milli>(vro::time::frameDelta()).count();
        std::snprintf(rate, sizeof rate, "%s%zu fps  %.1f ms", battery, m_rate.perSecond(), frameMs);

        const bool strip = h < 2 * size;
        if (strip) {
            r->drawString(clock, false, x + 16, y + h / 2 + size / 3, size, Renderer::a(color::ColorText), 0);
            r->drawStringAligned(rate, false, x, y + h / 2 + size / 3, w - 16, size - 4,
                                 Renderer::a(color::ColorDescription), vro::gfx::Align::Right);
        } else {
            r->drawStringAligned(clock, false, x, y + h / 2 - 4, w, size, Renderer::a(color::ColorText),
                                 vro::gfx::Align::Center);
            r->drawStringAligned(rate, false, x, y + h / 2 + 24, w, size - 6, Renderer::a(color::ColorDescription),
                                 vro::gfx::Align::Center);
        }
    }

    HudSettings& m_settings;
    FrameRate m_rate;
};

class HudOverlay : public vro::Overlay {
public:
    // The power service behind the battery's charge (with the temperature, clock and time ones).
    void initServices() override { vro::sys::openServices(); }
    void exitServices() override { vro::sys::closeServices(); }

    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<HudScreen>(m_settings); }

private:
    HudSettings m_settings;
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<HudOverlay>(argc, argv); }
