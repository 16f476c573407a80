// A vireo overlay with one screen. vireo-sim runs it on the host console; its test in test/
// runs it headless and compares the frame with test/golden/first_screen.png.
#define VIREO_MAIN  // this file defines the process hooks (__appInit, __appExit)
#include <vireo.hpp>

#include <memory>

namespace {

class MainScreen : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        // The screen's root: a title and a subtitle in the header, the list below them.
        auto* frame = new vro::elm::OverlayFrame("Hello", "A new vireo overlay");

        auto* list = new vro::elm::List();
        auto* greeting = new vro::elm::ToggleListItem("Greeting", true);
        greeting->setStateChangedListener([this](bool on) { m_greeting = on; });
        list->addItem(greeting);

        auto* volume = new vro::elm::TrackBar("\u266B");
        volume->setProgress(40);
        list->addItem(volume);

        list->addItem(new vro::elm::ListItem("Version", "0.1.0"));
        frame->setContent(list);
        return frame;
    }

private:
    bool m_greeting = true;
};

class MyOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<MainScreen>(); }
};

}  // namespace

// CloseOnExit: B on the screen ends the program instead of hiding the overlay.
int main(int argc, char** argv) { return vro::loop<MyOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
