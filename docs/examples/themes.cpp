// Run-time themes: a choice switches the whole overlay between the default look, a built-in one
// and one read from the card, and one section keeps a theme of its own; the labels are looked up
// in the console's language. Built by the test suite (docs/examples/CMakeLists.txt).
#define VIREO_MAIN
#include <vireo.hpp>

#include <memory>

namespace {

namespace elm = vro::elm;

// A theme in code: start from the default and change what differs.
vro::Theme dusk() {
    vro::Theme t;
    t.background = vro::Color::fromRgba8(0x20, 0x10, 0x30, 0xE0);
    t.accent = t.value = vro::Color::fromRgba8(0xFF, 0x99, 0x33);
    t.highlightLight = vro::Color::fromRgba8(0xFF, 0xCC, 0x66);
    t.highlightDark = vro::Color::fromRgba8(0xCC, 0x44, 0x00);
    return t;
}

class ThemesScreen : public vro::Gui {
public:
    elm::Element* createUI() override {
        auto* frame = new elm::OverlayFrame("Themes", "Switched at run time");
        auto* list = new elm::List();
        list->addItem(new elm::CategoryHeader("Look"));

        auto* look = new elm::ChoiceListItem(vro::tr("look.theme"), {vro::tr("look.default"), "Dusk", vro::tr("look.card")});
        look->setChoiceChangedListener([](size_t index, const std::string&) {
            if (index == 0) vro::setTheme(vro::Theme{});
            if (index == 1) vro::setTheme(dusk());
            // Any key the file lacks or gets wrong keeps the default, with a warning in the log.
            if (index == 2) vro::setTheme(vro::Theme::load("/config/example-themes/theme.ini"));
        });
        list->addItem(look);

        // A section with its own theme: its items draw with it whatever the active one is.
        auto* warning = new elm::ListItem("Reset everything", "!");
        vro::Theme red = vro::activeTheme();
        red.value = vro::Color::fromRgba8(0xFF, 0x40, 0x40);
        warning->setTheme(red);
        list->addItem(warning);

        frame->setContent(list);
        return frame;
    }
};

// English is the default language; a French console gets these, and English for what they lack.
constexpr const char* French = R"(
[look]
theme = Thème
default = Par défaut
card = Depuis la carte
)";

class ThemesOverlay : public vro::Overlay {
public:
    ThemesOverlay() {
        vro::i18n::add("en-US", "[look]\ntheme = Theme\ndefault = Default\ncard = From the card\n");
        vro::i18n::add("fr", French);
        // Tables on the card (fr.json, de.ini, ...) join the built-in ones.
        vro::i18n::load("/config/example-themes/lang");
    }

    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<ThemesScreen>(); }
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<ThemesOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
