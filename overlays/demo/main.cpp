// The demo overlay: a tour of the toolkit. Its first screen has two toggles, a track bar
// and a step track bar whose listeners change a preview drawn by a custom drawer; a list item
// opens a second screen, and B comes back. Started by the menu it shows at once ("--skipCombo");
// backing out of its first screen ends it, and the loader brings the menu back. What the controls
// are set to is kept on the SD card (/config/vireo-demo/settings.ini) from one start to the next.
#define VIREO_MAIN  // this file defines the process hooks (__appInit, __appExit)
#include <vireo.hpp>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

namespace {

namespace color = vro::style::color;
using vro::Color;
using vro::gfx::Renderer;

/// What the controls of the first screen set, and the preview shows.
struct DemoSettings {
    bool showSwatch = true;
    bool outline = false;
    u8 brightness = 80;  ///< 0 ... 100, from the track bar
    u8 hue = 3;          ///< index into Hues, from the step track bar
};

struct Hue {
    const char* name;
    u8 r, g, b;  ///< 4-bit channels at full brightness
};
constexpr Hue Hues[] = {{"Red", 15, 3, 3}, {"Orange", 15, 9, 2}, {"Green", 4, 13, 4}, {"Teal", 2, 12, 12}, {"Violet", 10, 4, 15}};
constexpr size_t HueCount = sizeof Hues / sizeof Hues[0];

/// A small caption row above a track bar, which shows no text of its own.
vro::elm::CustomDrawer* makeCaption(std::string text) {
    return new vro::elm::CustomDrawer([text](Renderer* r, s32 x, s32 y, s32, s32 h) {
        r->drawString(text.c_str(), false, x + 15, y + h - 8, 18, Renderer::a(color::ColorDescription), 0);
    });
}

/// The first screen's header also holds the preview. Its list must fit below it unscrolled:
/// a custom drawer's clipping replaces the list's, so one scrolled past the list's top would
/// draw over the header.
constexpr u16 PreviewHeaderHeight = 185;
constexpr u16 CaptionHeight = 30;

/// The second screen: reached from the first with changeTo; B returns to the first screen,
/// which keeps its focus.
class GuiAbout : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("About", "A second screen, reached with changeTo");

        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("Framework", "vireo"));
        list->addItem(new vro::elm::ListItem("Elements", "toggle, track bars, list"));
        list->addItem(new vro::elm::CustomDrawer([](Renderer* r, s32 x, s32 y, s32, s32) {
                          r->drawString("Press B to go back to the first screen.", false, x + 20, y + 40, 18,
                                        Renderer::a(color::ColorText), 0);
                          r->drawString("B there ends the demo.", false, x + 20, y + 68, 18,
                                        Renderer::a(color::ColorDescription), 0);
                      }),
                      100);
        frame->setContent(list);
        return frame;
    }
};

/// The first screen.
class GuiSettings : public vro::Gui {
public:
    GuiSettings() {
        m_settings.showSwatch = m_file.getBool("preview", "swatch", m_settings.showSwatch);
        m_settings.outline = m_file.getBool("preview", "outline", m_settings.outline);
        m_settings.brightness = static_cast<u8>(std::clamp<s64>(m_file.getInt("preview", "brightness", m_settings.brightness), 0, 100));
        m_settings.hue = static_cast<u8>(std::clamp<s64>(m_file.getInt("preview", "hue", m_settings.hue), 0, static_cast<s64>(HueCount) - 1));
    }

    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Vireo Demo", "Toggles and track bars change the preview",
                                                 PreviewHeaderHeight);
        // Drawn below the title in every frame: it reads the settings each time, so the
        // listeners below only need to change them.
        frame->setHeaderExtra([this](Renderer* r, s32 x, s32 y, s32, s32) { drawPreview(r, x + 20, y + 95); });

        auto* list = new vro::elm::List();

        auto* swatch = new vro::elm::ToggleListItem("Show swatch", m_settings.showSwatch);
        swatch->setStateChangedListener([this](bool on) {
            m_settings.showSwatch = on;
            m_file.setBool("preview", "swatch", on);
            m_file.save();
        });
        list->addItem(swatch);

        auto* outline = new vro::elm::ToggleListItem("Outline", m_settings.outline, "Yes", "No");
        outline->setStateChangedListener([this](bool on) {
            m_settings.outline = on;
            m_file.setBool("preview", "outline", on);
            m_file.save();
        });
        list->addItem(outline);

        list->addItem(makeCaption("Brightness"), CaptionHeight);
        auto* brightness = new vro::elm::TrackBar("\u2600");
        brightness->setProgress(m_settings.brightness);
        brightness->setValueChangedListener([this](u8 value) {
            m_settings.brightness = value;
            m_file.setInt("preview", "brightness", value);
            m_file.save();
        });
        list->addItem(brightness);

        list->addItem(makeCaption("Colour"), CaptionHeight);
        auto* hue = new vro::elm::StepTrackBar("\u25D0", HueCount);
        hue->setProgress(m_settings.hue);
        // A step track bar reports the index of its step.
        hue->setValueChangedListener([this](u8 step) {
            m_settings.hue = step < HueCount ? step : HueCount - 1;
            m_file.setInt("preview", "hue", m_settings.hue);
            m_file.save();
        });
        list->addItem(hue);

        auto* about = new vro::elm::ListItem("About this demo", "\u203A");
        about->setClickListener([](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            vro::Overlay::get()->changeTo(vro::Overlay::initially<GuiAbout>());
            return true;
        });
        list->addItem(about);

        frame->setContent(list);
        return frame;
    }

private:
    vro::Settings m_file{"vireo-demo"};
    DemoSettings m_settings;

    /// The swatch and the values, 70 pixels high from (x, y).
    void drawPreview(Renderer* r, s32 x, s32 y) {
        const Hue& hue = Hues[m_settings.hue];
        auto scale = [this](u8 c) { return static_cast<u8>((c * m_settings.brightness + 50) / 100); };
        const Color swatchColor(scale(hue.r), scale(hue.g), scale(hue.b), 15);

        constexpr s32 Size = 70;
        if (m_settings.outline) r->drawRect(x - 3, y - 3, Size + 6, Size + 6, Renderer::a(color::ColorText));
        r->drawRect(x, y, Size, Size, Renderer::a(m_settings.showSwatch ? swatchColor : Color(0xF333)));

        char line[64];
        const s32 tx = x + Size + 20;
        r->drawString(m_settings.showSwatch ? hue.name : "(hidden)", false, tx, y + 24, 24,
                      Renderer::a(color::ColorText), 0);
        std::snprintf(line, sizeof line, "Brightness %u %%", m_settings.brightness);
        r->drawString(line, false, tx, y + 48, 16, Renderer::a(color::ColorDescription), 0);
        std::snprintf(line, sizeof line, "Outline %s", m_settings.outline ? "on" : "off");
        r->drawString(line, false, tx, y + 68, 16, Renderer::a(color::ColorDescription), 0);
    }
};

class DemoOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<GuiSettings>(); }
};

}  // namespace

// CloseOnExit: B on the first screen ends the program instead of hiding it.
int main(int argc, char** argv) { return vro::loop<DemoOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
