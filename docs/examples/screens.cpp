// Two screens, a list with a toggle whose state is kept in the overlay's settings, and a log
// line when it changes. Built by the test suite (docs/examples/CMakeLists.txt).
#define VIREO_MAIN
#include <vireo.hpp>

#include <memory>

namespace {

class DetailScreen : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Details");
        auto* list = new vro::elm::List();
        list->addItem(new vro::elm::ListItem("B goes back", ""));
        frame->setContent(list);
        return frame;  // the screen owns the tree from here on
    }
};

class MainScreen : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::OverlayFrame("Example", "Two screens and a setting");
        auto* list = new vro::elm::List();  // the frame owns the list, the list its items

        auto* seconds = new vro::elm::ToggleListItem("Show seconds", m_settings.getBool("clock", "seconds", true));
        seconds->setStateChangedListener([this](bool on) {
            m_settings.setBool("clock", "seconds", on);
            if (!m_settings.save()) vro::log::warning("could not save %s", m_settings.path().c_str());
        });
        list->addItem(seconds);

        auto* details = new vro::elm::ListItem("Details", "\u203A");
        details->setClickListener([](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;  // not taken: it bubbles up
            vro::Overlay::get()->changeTo(vro::Overlay::initially<DetailScreen>());
            return true;
        });
        list->addItem(details);

        frame->setContent(list);
        return frame;
    }

private:
    vro::Settings m_settings{"example"};
};

class ExampleOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<MainScreen>(); }
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<ExampleOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
