// vireo-gallery: one screen with every element of the toolkit — plain and valued list items, an
// item whose name is too long for its row, a toggle, a track bar and a step track bar, and enough
// further items that the list scrolls. B closes it.
#define VIREO_MAIN
#include <vireo.hpp>

#include <string>

namespace {

using vro::gfx::Renderer;
namespace color = vro::style::color;

constexpr u16 HeaderHeight = 120;

void drawHeader(Renderer* renderer, s32 x, s32 y, s32, s32) {
    renderer->drawString("Gallery", false, x + 20, y + 50, 30, Renderer::a(color::ColorText), 0);
    renderer->drawString("Every element of the toolkit", false, x + 20, y + 80, 15,
                         Renderer::a(color::ColorDescription), 0);
}

class GalleryGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(HeaderHeight);
        frame->setHeader(new vro::elm::CustomDrawer(drawHeader));

        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("Plain item"));

        auto* valued = new vro::elm::ListItem("Item with a value");
        valued->setValue("v1.4.2", true);
        list->addItem(valued);

        list->addItem(new vro::elm::ListItem("An item whose name is far too long to fit into its row"));

        auto* toggle = new vro::elm::ToggleListItem("Toggle", true);
        list->addItem(toggle);

        // U+266A and U+2600 (a note and a sun) stand for volume and brightness.
        list->addItem(new vro::elm::TrackBar("\xE2\x99\xAA"));
        auto* steps = new vro::elm::StepTrackBar("\xE2\x98\x80", 5);
        steps->setProgress(2);
        list->addItem(steps);

        for (int i = 1; i <= 12; i++) {
            auto* item = new vro::elm::ListItem("Entry " + std::to_string(i));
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
