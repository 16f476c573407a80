// vireo-gallery: one screen with every element of the toolkit under a titled frame, in sections
// with category headers — plain and valued list items, an item whose name is too long for its
// row, a toggle, choice items, plain, labelled and named-step track bars, wrapped text blocks
// (Latin and Chinese), and enough further items that the list scrolls. X opens more screens: one
// with a theme of its own, one in the console's language (French and German built in) and one
// with a progress bar, a spinner and a row of buttons, one with pictures. B closes it.
#define VIREO_MAIN
#include <vireo.hpp>

#include "picture_png.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace {

namespace elm = vro::elm;

/// Words long enough to wrap over a few lines, and one longer than the whole width.
constexpr const char* WrappedText =
    "A text block wraps its words to the width of the list, and the list places what follows "
    "below its last line. An address such as https://example.org/downloads/overlays/latest/release-notes.txt is cut where it must be.";
/// Chinese without spaces breaks between any two characters; drawn with the local font when the
/// console's language is Chinese (vireo-sim --lang zh-CN).
constexpr const char* WrappedChinese = "\u6587\u672C\u5757\u6309\u5BBD\u5EA6\u81EA\u52A8\u6362\u884C\uFF0C"
                                       "\u4E2D\u6587\u6CA1\u6709\u7A7A\u683C\u4E5F\u80FD\u5728\u4EFB\u610F"
                                       "\u4E24\u4E2A\u5B57\u4E4B\u95F4\u65AD\u884C\u3002";

namespace i18n = vro::i18n;

// The translated screen's texts; English is the overlay's default language.
constexpr const char* EnglishStrings = R"(
[gallery]
title = Translated
subtitle = In the console's language
refresh = Refresh the list
sound = Sound effects
difficulty = Difficulty
easy = Easy
normal = Normal
hard = Hard
note = Texts come from per-language tables; a text missing in one comes from English.
)";
constexpr const char* FrenchStrings = R"(
vireo.back = Retour
[gallery]
title = Traduit
subtitle = Dans la langue de la console
refresh = Actualiser la liste
sound = Effets sonores
difficulty = Difficulté
easy = Facile
normal = Normal
hard = Difficile
)";
constexpr const char* GermanStrings = R"({
  "vireo": {"back": "Zurück"},
  "gallery": {"title": "Übersetzt", "subtitle": "In der Sprache der Konsole", "refresh": "Liste aktualisieren",
              "sound": "Toneffekte", "difficulty": "Schwierigkeit", "easy": "Leicht", "normal": "Normal",
              "hard": "Schwer"}
})";

/// A screen with a theme of its own: its elements draw with it whatever the active theme is.
class ThemedGui : public vro::Gui {
public:
    elm::Element* createUI() override {
        vro::Theme dusk;
        dusk.background = vro::Color::fromRgba8(0x28, 0x10, 0x38, 0xE0);
        dusk.accent = dusk.value = vro::Color::fromRgba8(0xFF, 0x99, 0x33);
        dusk.separator = vro::Color::fromRgba8(0x88, 0x55, 0x99);
        dusk.description = vro::Color::fromRgba8(0xDD, 0xBB, 0xEE);
        dusk.highlightLight = vro::Color::fromRgba8(0xFF, 0xDD, 0x66);
        dusk.highlightDark = vro::Color::fromRgba8(0xDD, 0x55, 0x00);
        dusk.scrollBar = vro::Color::fromRgba8(0xAA, 0x77, 0xBB);

        auto* frame = new elm::OverlayFrame("Dusk", "A theme of the screen's own");
        frame->setTheme(dusk);
        auto* list = new elm::List();
        list->addItem(new elm::CategoryHeader("Themed"));
        auto* valued = new elm::ListItem("Item with a value");
        valued->setValue("v2.0");
        list->addItem(valued);
        list->addItem(new elm::ToggleListItem("Toggle", true));
        auto* bar = new elm::LabelledTrackBar("Brightness");
        bar->setProgress(70);
        list->addItem(bar);
        list->addItem(new elm::TextBlock("Colours, the highlight and the row height come from a vro::Theme."));
        frame->setContent(list);
        return frame;
    }
};

/// A screen whose texts are looked up with vro::tr in the console's language.
class TranslatedGui : public vro::Gui {
public:
    elm::Element* createUI() override {
        using vro::tr;
        auto* frame = new elm::OverlayFrame(tr("gallery.title"), tr("gallery.subtitle"));
        auto* list = new elm::List();
        list->addItem(new elm::ListItem(tr("gallery.refresh")));
        list->addItem(new elm::ToggleListItem(tr("gallery.sound"), true));
        list->addItem(new elm::ChoiceListItem(tr("gallery.difficulty"),
                                              {tr("gallery.easy"), tr("gallery.normal"), tr("gallery.hard")}, 1));
        list->addItem(new elm::TextBlock(tr("gallery.note")));
        frame->setContent(list);
        return frame;
    }
};

/// Long work: a bar that fills a step every other frame, and a spinner for work of unknown length.
class ProgressGui : public vro::Gui {
public:
    elm::Element* createUI() override {
        auto* frame = new elm::OverlayFrame("Progress", "For long work");
        auto* list = new elm::List();
        list->addItem(m_bar = new elm::ProgressBar("Copying files"));
        list->addItem(new elm::Spinner("Looking for updates"));
        list->addItem(new elm::ButtonRow({{"Pause", [this] { m_paused = !m_paused; }}, {"Stop", [] { vro::Overlay::get()->goBack(); }}}));
        frame->setContent(list);
        return frame;
    }
    void update() override {
        if (!m_paused) m_bar->setProgress(static_cast<u8>(std::min<u32>(m_frames++ / 2, 100)));
    }

private:
    elm::ProgressBar* m_bar = nullptr;
    u32 m_frames = 0;
    bool m_paused = false;
};

/// A question over the screen: A on "Delete" opens a dialog whose answer shows in the last row.
class DialogGui : public vro::Gui {
public:
    elm::Element* createUI() override {
        auto* frame = new elm::OverlayFrame("Dialog", "A question over the screen");
        auto* list = new elm::List();
        auto* remove = new elm::ListItem("Delete the save");
        list->addItem(remove);
        list->addItem(m_answer = new elm::ListItem("Answer", "none yet"));
        frame->setContent(list);
        m_dialog = new elm::Dialog(frame);
        remove->setClickListener([this](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            m_dialog->open("Delete the save of slot 2?\nThis cannot be undone.", {"Cancel", "Keep a copy", "Delete"},
                           [this](int result) {
                               static const char* const answers[] = {"Cancel", "Keep a copy", "Delete"};
                               m_answer->setValue(result == elm::Dialog::Cancelled ? "cancelled" : answers[result]);
                           });
            return true;
        });
        return m_dialog;
    }

private:
    elm::Dialog* m_dialog = nullptr;
    elm::ListItem* m_answer = nullptr;
};

/// Pictures: the compiled-in PNG at its own size and made smaller to a height, and one that is
/// no picture at all, which shows the placeholder (and a warning in the log).
class PicturesGui : public vro::Gui {
public:
    elm::Element* createUI() override {
        auto* frame = new elm::OverlayFrame("Pictures", "PNG and JPEG images");
        auto* list = new elm::List();
        list->addItem(new elm::CategoryHeader("At its own size"));
        auto* picture = new elm::Image(PicturePng, sizeof PicturePng, "picture.png");
        picture->setCaption("Landscape");
        list->addItem(picture);
        list->addItem(new elm::CategoryHeader("Made smaller to 40 pixels high"));
        list->addItem(new elm::Image(PicturePng, sizeof PicturePng, "picture.png", 40));
        list->addItem(new elm::CategoryHeader("Not a picture"));
        static constexpr char NotAPicture[] = "plain text";
        list->addItem(new elm::Image(NotAPicture, sizeof NotAPicture - 1, "notes.txt", 40));
        frame->setContent(list);
        return frame;
    }
};

/// Where X leads: the screens beyond the toolkit's elements.
class MoreGui : public vro::Gui {
public:
    elm::Element* createUI() override {
        auto* frame = new elm::OverlayFrame("More", "Themes and translations");
        auto* list = new elm::List();
        const auto opener = [](elm::ListItem* item, auto make) {
            item->setClickListener([make](u64 keys) {
                if ((keys & HidNpadButton_A) == 0) return false;
                vro::Overlay::get()->changeTo(make());
                return true;
            });
            return item;
        };
        list->addItem(opener(new elm::ListItem("Themed screen"), [] { return std::make_unique<ThemedGui>(); }));
        list->addItem(opener(new elm::ListItem("Translated screen"), [] { return std::make_unique<TranslatedGui>(); }));
        list->addItem(opener(new elm::ListItem("Progress"), [] { return std::make_unique<ProgressGui>(); }));
        list->addItem(opener(new elm::ListItem("Dialog"), [] { return std::make_unique<DialogGui>(); }));
        list->addItem(opener(new elm::ListItem("Pictures"), [] { return std::make_unique<PicturesGui>(); }));
        frame->setContent(list);
        return frame;
    }
};

class GalleryGui : public vro::Gui {
public:
    bool handleInput(u64 keysDown, u64, const HidTouchState&, HidAnalogStickState, HidAnalogStickState) override {
        if ((keysDown & HidNpadButton_X) == 0) return false;
        vro::Overlay::get()->changeTo(std::make_unique<MoreGui>());
        return true;
    }

    elm::Element* createUI() override {
        auto* frame = new elm::OverlayFrame("Gallery", "Every element of the toolkit");

        auto* list = new elm::List();
        list->addItem(new elm::CategoryHeader("List items"));
        list->addItem(new elm::ListItem("Plain item"));

        auto* valued = new elm::ListItem("Item with a value");
        valued->setValue("v1.4.2", true);
        list->addItem(valued);

        list->addItem(new elm::ListItem("An item whose name is far too long to fit into its row"));

        auto* toggle = new elm::ToggleListItem("Toggle", true);
        list->addItem(toggle);

        list->addItem(new elm::ChoiceListItem("Difficulty", {"Easy", "Normal", "Hard"}, 1));
        list->addItem(new elm::ChoiceListItem("A choice whose label is far too long for its row",
                                              {"A value far too long to be shown whole", "Short"}));

        list->addItem(new elm::CategoryHeader("Track bars"));
        // U+266A and U+2600 (a note and a sun) stand for volume and brightness.
        list->addItem(new elm::TrackBar("\xE2\x99\xAA"));
        auto* steps = new elm::StepTrackBar("\xE2\x98\x80", 5);
        steps->setProgress(2);
        list->addItem(steps);

        auto* volume = new elm::LabelledTrackBar("Volume", "\xE2\x99\xAA");
        volume->setProgress(60);
        list->addItem(volume);
        auto* quality = new elm::NamedStepTrackBar("Quality", {"Low", "Medium", "High", "Ultra"});
        quality->setProgress(1);
        list->addItem(quality);
        auto* longLabel = new elm::LabelledTrackBar("A track bar whose label is far too long to fit");
        longLabel->setProgress(25);
        list->addItem(longLabel);

        list->addItem(new elm::CategoryHeader("Text"));
        list->addItem(new elm::TextBlock(WrappedText));
        list->addItem(new elm::TextBlock(WrappedChinese, vro::style::color::ColorText));

        list->addItem(new elm::CategoryHeader("A category header whose title is far too long for its row"));
        for (int i = 1; i <= 12; i++) {
            auto* item = new elm::ListItem("Entry " + std::to_string(i));
            item->setValue(std::to_string(i * 10) + " %", i % 2 == 0);
            list->addItem(item);
        }
        frame->setContent(list);
        return frame;
    }
};

class GalleryOverlay : public vro::Overlay {
public:
    GalleryOverlay() {
        i18n::add("en-US", EnglishStrings);
        i18n::add("fr", FrenchStrings);
        i18n::add("de", GermanStrings, i18n::Format::Json);
    }

    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<GalleryGui>(); }
};

}  // namespace

int main(int argc, char** argv) {
    return vro::loop<GalleryOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
}
