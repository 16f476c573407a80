// One screen made of the elements a settings panel is built from: a titled frame, category
// headers, a choice, labelled and named-step track bars, a wrapped text block, a picture and a
// dialog. Built by the test suite (docs/examples/CMakeLists.txt).
#define VIREO_MAIN
#include <vireo.hpp>

#include <memory>
#include <string>

namespace {

namespace elm = vro::elm;

struct Panel {
    size_t units = 0;  ///< index into the choices below
    u8 fanSpeed = 40;
    u8 profile = 1;
};

class PanelScreen : public vro::Gui {
public:
    elm::Element* createUI() override {
        // A title and a subtitle line in the header; a long one is cut with "…".
        auto* frame = new elm::OverlayFrame("Sensors", "Temperature and fan");
        auto* list = new elm::List();

        // A section title: never focused, the focus passes over it.
        list->addItem(new elm::CategoryHeader("Display"));

        // A wraps from the last choice to the first; Left and Right stop at the ends.
        auto* units = new elm::ChoiceListItem("Units", {"Celsius", "Fahrenheit", "Kelvin"}, m_panel.units);
        units->setChoiceChangedListener([this](size_t index, const std::string& choice) {
            m_panel.units = index;
            vro::log::info("units: %s", choice.c_str());
        });
        list->addItem(units);

        list->addItem(new elm::CategoryHeader("Fan"));

        // The label above the track, the value ("40 %" unless formatted otherwise) at its end.
        auto* speed = new elm::LabelledTrackBar("Fan speed");
        speed->setProgress(m_panel.fanSpeed);
        speed->setValueFormatter([](u8 v) { return std::to_string(v * 50) + " rpm"; });
        speed->setValueChangedListener([this](u8 v) { m_panel.fanSpeed = v; });
        list->addItem(speed);

        // One step per name; the listener hears the step's index.
        auto* profile = new elm::NamedStepTrackBar("Profile", {"Quiet", "Balanced", "Cool"});
        profile->setProgress(m_panel.profile);
        profile->setValueChangedListener([this](u8 step) { m_panel.profile = step; });
        list->addItem(profile);

        // Wrapped to the list's width; its height follows the lines, so the list places what
        // comes after it.
        list->addItem(new elm::TextBlock("A faster fan keeps the console cooler and louder. "
                                         "The profile sets how soon it speeds up."));

        // A picture of the card, made smaller to 60 pixels high where it is taller; a file that
        // is no picture shows a placeholder and logs a warning.
        auto* curve = new elm::Image("/config/sensors/curve.png", 60);
        curve->setCaption("Fan curve");
        list->addItem(curve);

        // A question over the screen: the dialog wraps the frame and is the screen's root.
        auto* dialog = new elm::Dialog(frame);
        auto* reset = new elm::ListItem("Reset the fan");
        reset->setClickListener([this, dialog](u64 keys) {
            if ((keys & HidNpadButton_A) == 0) return false;
            dialog->open("Back to the factory curve?", {"Cancel", "Reset"}, [this](int chosen) {
                if (chosen == 1) m_panel.profile = 1;  // elm::Dialog::Cancelled for B
            });
            return true;
        });
        list->addItem(reset);

        frame->setContent(list);
        return dialog;
    }

private:
    Panel m_panel;
};

class ElementsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<PanelScreen>(); }
};

}  // namespace

int main(int argc, char** argv) { return vro::loop<ElementsOverlay, vro::LaunchFlags::CloseOnExit>(argc, argv); }
