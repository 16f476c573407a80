// vireo-gallery: one screen with every element of the toolkit under a titled frame, in sections
// with category headers — plain and valued list items, an item whose name is too long for its
// row, a toggle, choice items, plain, labelled and named-step track bars, wrapped text blocks
// (Latin and Chinese), and enough further items that the list scrolls. B closes it.
#define VIREO_MAIN
#include <vireo.hpp>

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

class GalleryGui : public vro::Gui {
public:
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
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<GalleryGui>(); }
};

}  // namespace

int main(int argc, char** argv) {
    return vro::loop<GalleryOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv);
}
