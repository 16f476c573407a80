// Whole runs on the host console, driven through the real loop and input dispatch: a track bar
// in a scrolling list moved by held keys and by touch, a step track bar's positions, and lists
// changed from their own entries' click listeners.
#include "console_run.hpp"
#include "elements_support.hpp"

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vireo::test {
namespace {

// Observed in the child and reported through its exit status: the bar's value, plus 128 when
// the list moved at any time.
int g_startValue = 0;
int g_value = 0;
bool g_scrolled = false;
s32 g_firstY = INT_MIN;

class SliderGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        m_list = new vro::elm::List();
        for (int i = 0; i < 2; i++) m_list->addItem(new vro::elm::ListItem("Item " + std::to_string(i)));
        auto* bar = new vro::elm::TrackBar("\xEE\x84\xAC");
        bar->setProgress(static_cast<u8>(g_startValue));
        g_value = g_startValue;
        bar->setValueChangedListener([](u8 value) { g_value = value; });
        m_list->addItem(bar);
        for (int i = 2; i < 10; i++) m_list->addItem(new vro::elm::ListItem("Item " + std::to_string(i)));
        frame->setContent(m_list);
        return frame;
    }

    void update() override {
        const Element* first = m_list->getItemAtIndex(0);
        if (first == nullptr) return;
        if (g_firstY == INT_MIN) g_firstY = first->getY();
        g_scrolled |= first->getY() != g_firstY;
    }

private:
    vro::elm::List* m_list = nullptr;
};

class SliderOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<SliderGui>(); }
};

/// Runs the slider screen with `script` (B at its end closes it) and returns what it observed.
int observe(const std::string& script) {
    host::ConsoleConfig config = host::defaultConfig();
    config.sdRoot = makeTempDir("vireo-elements-sd");
    config.scriptText = script + "press B\nwait 10\n";
    config.maxTimeMs = 20'000;
    const ConsoleRun r = runInChild(
        config,
        [](int argc, char** argv) {
            vro::loop<SliderOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv);
            return g_value + (g_scrolled ? 128 : 0);
        },
        {"slider", "--skipCombo"});
    EXPECT_EQ(r.signal, 0);
    return r.status;
}

// Frame layout: list at (35, 175, 363, 472); the bar is its third row (y 315 to 405), its track
// runs from x 97 to 365 at y 357.

TEST(ElementScenario, HeldRightRaisesTheFocusedBarEveryFrame) {
    const int status = observe("wait 20\npress DDOWN\nwait 3\npress DDOWN\nwait 3\nhold DRIGHT\nwait 30\nrelease\nwait 5\n");
    EXPECT_FALSE(status & 128) << "the list stays";
    EXPECT_GE(status & 127, 25) << "about one unit per frame held";
    EXPECT_LE(status & 127, 35);
}

TEST(ElementScenario, DraggingTheHandleMovesTheBarNotTheList) {
    const int status = observe(
        "wait 20\ntouch 97 357\nwait 2\ntouch 150 330\nwait 2\ntouch 250 280\nwait 2\ntouch 365 200\nwait 2\n"
        "lift\nwait 5\n");
    EXPECT_EQ(status, 100) << "the handle followed the finger up to the end; the list did not scroll";
}

TEST(ElementScenario, OnlyATouchOnTheTrackOrHandleMovesTheBar) {
    // Status: the bar's value (from 50), plus 128 when the list scrolled.
    struct Case {
        const char* what;
        const char* touches;
        int status;
    };
    const Case cases[] = {
        {"a tap on the track", "touch 97 357\nwait 2\nlift\n", 0},
        {"a tap on the icon", "touch 55 350\nwait 2\nlift\n", 50},
        {"a tap on the row below the track", "touch 200 395\nwait 2\nlift\n", 50},
        {"a mostly vertical drag from the track",
         "touch 300 357\nwait 2\ntouch 310 300\nwait 2\ntouch 320 200\nwait 2\nlift\n", 50 + 128},
        {"a mostly vertical drag from the icon", "touch 55 350\nwait 2\ntouch 60 290\nwait 2\nlift\n", 50 + 128},
    };
    g_startValue = 50;
    for (const Case& c : cases) EXPECT_EQ(observe(std::string("wait 20\n") + c.touches + "wait 5\n"), c.status) << c.what;
    g_startValue = 0;
}

TEST(ElementScenario, DraggingAnItemScrollsTheList) {
    const int status = observe("wait 20\ntouch 200 560\nwait 2\ntouch 200 500\nwait 2\ntouch 200 400\nwait 2\nlift\nwait 5\n");
    EXPECT_EQ(status, 128) << "the list scrolled, the bar kept its value";
}


/// What the child of a run writes down, one line a call, read back by the test.
class RunJournal {
public:
    RunJournal() : m_dir(makeTempDir("vireo-elements-journal")) { s_path = m_dir + "/journal"; }
    ~RunJournal() {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    /// In the child.
    static void add(const std::string& line) { std::ofstream(s_path, std::ios::app) << line << "\n"; }

    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::ifstream in(s_path);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

private:
    std::string m_dir;
    static inline std::string s_path;
};

template <typename TOverlay>
ConsoleRun runJournalled(const std::string& script, u64 maxTimeMs = 20'000) {
    host::ConsoleConfig config = host::defaultConfig();
    config.sdRoot = makeTempDir("vireo-elements-sd");
    config.scriptText = script + "press B\nwait 10\n";
    config.maxTimeMs = maxTimeMs;
    return runInChild(
        config,
        [](int argc, char** argv) { return vro::loop<TOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv); },
        {"journalled", "--skipCombo"}, ChildOptions{.frames = false});  // judged by the script, not by frames
}

class StepBar : public vro::elm::StepTrackBar {
public:
    using StepTrackBar::StepTrackBar;
    s16 value() const { return m_value; }
};

class StepBarGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        auto* list = new vro::elm::List();
        auto* bar = new StepBar("", 4);
        bar->setProgress(3);
        bar->setValueChangedListener(
            [bar](u8 index) { RunJournal::add(std::to_string(bar->value()) + " " + std::to_string(index)); });
        list->addItem(bar);
        list->addItem(new vro::elm::ListItem("Below"));
        frame->setContent(list);
        return frame;
    }
};

class StepBarOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<StepBarGui>(); }
};

TEST(ElementScenario, FourStepBarVisitsEachStepOnce) {
    RunJournal journal;
    // The focus starts on the bar, at its last step; Left held to the first step, then Right.
    const ConsoleRun run =
        runJournalled<StepBarOverlay>("wait 20\nhold DLEFT\nwait 60\nrelease\nwait 5\nhold DRIGHT\nwait 60\nrelease\n");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(journal.lines(), (std::vector<std::string>{"66 2", "33 1", "0 0", "33 1", "66 2", "100 3"}))
        << "value and index of each change";
}

/// A screen of one list that its own entries fill again.
class RefilledGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        m_list = new vro::elm::List();
        fill();
        frame->setContent(m_list);
        return frame;
    }

protected:
    virtual void fill() = 0;
    vro::elm::List* m_list = nullptr;
};

/// A "Refresh" entry that rebuilds its list, and "Dismiss" entries that remove themselves; each
/// click and each change of the focused position is written down.
class ChangingGui : public RefilledGui {
public:
    void update() override {
        const s32 focus = m_list->getIndexInList(getFocusedElement());
        if (focus != m_focus) RunJournal::add("focus " + std::to_string(focus));
        m_focus = focus;
    }

private:
    void fill() override {
        auto* refresh = new vro::elm::ListItem("Refresh");
        refresh->setClickListener([this](u64 keys) {
            if (!(keys & HidNpadButton_A)) return false;
            RunJournal::add("refresh");
            m_list->clear();
            fill();
            return true;
        });
        m_list->addItem(refresh);
        for (const char* name : {"a", "b", "c"}) {
            auto* dismiss = new vro::elm::ListItem(std::string("Dismiss ") + name);
            dismiss->setClickListener([this, dismiss, name](u64 keys) {
                if (!(keys & HidNpadButton_A)) return false;
                RunJournal::add(std::string("dismiss ") + name);
                m_list->removeItem(dismiss);
                return true;
            });
            m_list->addItem(dismiss);
        }
    }

    s32 m_focus = -1;
};

class ChangingOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<ChangingGui>(); }
};

TEST(ElementScenario, EntriesThatRebuildOrRemoveTheirListKeepAFocusThatWorks) {
    RunJournal journal;
    const ConsoleRun run = runJournalled<ChangingOverlay>(
        "wait 20\npress A\nwait 5\npress A\nwait 5\npress DDOWN\nwait 5\npress A\nwait 5\npress A\nwait 5\n"
        "press A\nwait 5\npress A\nwait 5\n");
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    // Refreshed twice on the entry that took the first one's place; Dismiss a hands the focus to
    // b below it, b to c; c, the last entry, to the nearest one above, the Refresh entry.
    EXPECT_EQ(journal.lines(),
              (std::vector<std::string>{"focus 0", "refresh", "refresh", "focus 1", "dismiss a", "dismiss b",
                                        "dismiss c", "focus 0", "refresh"}));
}

/// Forty rows with a "Refresh" among the last ones that rebuilds the whole list (clear, then the
/// same rows again), as a screen that reloads what it shows does.
class RebuildGui : public RefilledGui {
    void fill() override {
        for (int i = 0; i < 40; i++) {
            if (i != 33) {
                m_list->addItem(new vro::elm::ListItem("Row " + std::to_string(i)));
                continue;
            }
            auto* refresh = new vro::elm::ListItem("Refresh");
            refresh->setClickListener([this](u64 keys) {
                if (!(keys & HidNpadButton_A)) return false;
                m_list->clear();
                fill();
                return true;
            });
            m_list->addItem(refresh);
        }
    }
};

class RebuildOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<RebuildGui>(); }
};

TEST(ElementScenario, ARebuildFromAListenerKeepsTheFocusedRowInViewFromItsFirstFrame) {
    // The A goes down, and in each frame from then on the focused row is in view; the rebuild
    // comes within the first few of them, whenever the poller passes the key on.
    std::string script = "wait 20\nselect Refresh\nwait 90\nhold A\n";
    for (int i = 0; i < 8; i++) script += "wait 1\nexpect visible Refresh\nexpect focused Refresh\n";
    script += "release A\nwait 60\nexpect visible Refresh\nexpect focused Refresh\n";
    const ConsoleRun run = runJournalled<RebuildOverlay>(script);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 18u);
}

/// Groups of 30 entries, each under a category header and a text block of a few lines; the last
/// group ends with a text block taller than the list.
std::string tallText() {
    std::string tall;
    for (int i = 0; i < 40; i++) tall += "A closing text, taller than the list. ";
    return tall;
}

template <int Groups>
class LongGroupsGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        auto* list = new vro::elm::List();
        for (int group = 0; group < Groups; group++) {
            list->addItem(new vro::elm::CategoryHeader("Group " + std::to_string(group + 1)));
            list->addItem(new vro::elm::TextBlock("The entries of group " + std::to_string(group + 1) +
                                                  ", a text that takes no focus and wraps over more than one line."));
            for (int i = 1; i <= 30; i++) list->addItem(new vro::elm::ListItem("Entry " + std::to_string(group * 30 + i)));
        }
        list->addItem(new vro::elm::TextBlock(tallText()));
        frame->setContent(list);
        return frame;
    }
};

template <int Groups>
class LongGroupsOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<LongGroupsGui<Groups>>(); }
};

/// 300 entries: more than a select's least press limit.
ConsoleRun runLongGroups(const std::string& script) { return runJournalled<LongGroupsOverlay<10>>(script, 0); }

TEST(ElementScenario, SelectReachesAnyEntryAcrossHeadersAndTextBlocks) {
    // Down to the last entry, up and down again across a header; past the last entry Down scrolls
    // on through the tall text, so the first Up only brings the view back (the focus stays).
    const ConsoleRun run = runLongGroups(
        "wait 20\nselect \"Entry 300\"\nexpect focused \"Entry 300\"\nselect \"Entry 241\"\nselect \"Entry 300\"\n"
        "press DDOWN\nwait 10\npress DDOWN\nwait 10\nselect \"Entry 290\"\nexpect focused \"Entry 290\"\n");
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 2u);
}

// The same walk to the last of 2,010 entries (67 groups), in one select. About 13,000 frames: 5 s
// in the plain suite, beyond the run's alarm under ThreadSanitizer, so CI runs it plain only.
TEST(ElementScenario, SelectWalksToTheLastOfTwoThousandEntries) {
    const ConsoleRun run = runJournalled<LongGroupsOverlay<67>>(
        "wait 20\nselect \"Entry 2010\"\nexpect focused \"Entry 2010\"\nexpect visible \"Entry 2010\"\n", 0);
    EXPECT_EQ(run.status, 0) << run.stderrText;
    EXPECT_TRUE(run.events("expect_failed").empty()) << run.stderrText;
    EXPECT_EQ(run.events("expect_passed").size(), 2u);
}

TEST(ElementScenario, SelectSaysWhetherTheFocusWasStuckOrPassedItsElementBy) {
    struct Case {
        const char* what;
        std::string script;
        std::string found;
    };
    const std::string text = "The entries of group 2, a text that takes no focus and wraps over more than one line.";
    const Case cases[] = {
        {"a category header", "select \"Group 2\"\n",
         "found the focus passing it by, from \"Entry 30\" to \"Entry 31\" after 30 presses (it takes no focus)"},
        {"a text block", "select \"" + text + "\"\n", "found the focus passing it by"},
        // Past the tall text's end, Down neither moves the focus nor the view.
        {"a press that moves nothing",
         "select \"Entry 300\"\nhold DDOWN\nwait 300\nrelease\nwait 60\nselect \"" + tallText() + "\"\n",
         "found focus stuck on \"Entry 300\" after 1 presses (the last one moved neither the focus nor the view)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConsoleRun run = runLongGroups("wait 20\n" + c.script);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.stderrText.find(c.found), std::string::npos) << run.stderrText;
    }
}

/// A screen of entries that write down every click and every change of the focused entry (by
/// its text, "-" for none).
class EntriesGui : public vro::Gui {
public:
    void update() override {
        std::string focus = "-";
        for (const auto& [item, text] : m_texts)
            if (item == getFocusedElement()) focus = text;
        if (focus != m_focus) RunJournal::add("focus " + focus);
        m_focus = focus;
    }

protected:
    vro::elm::ListItem* entry(const std::string& text, std::function<void()> action) {
        auto* item = new vro::elm::ListItem(text);
        item->setClickListener([text, action](u64 keys) {
            if (!(keys & HidNpadButton_A)) return false;
            RunJournal::add("click " + text);
            action();
            return true;
        });
        m_texts.emplace_back(item, text);
        return item;
    }

    std::vector<std::pair<const vro::elm::Element*, std::string>> m_texts;

private:
    std::string m_focus = "-";
};

/// Frame content and header replaced from the click listeners of the screen's own entries:
/// "Open" shows a details list, whose "Back" shows a new main list; "Rename" replaces the header;
/// "Settings" opens a second screen whose "Done" goes back. Each header's first drawing is
/// written down too.
class PanelGui : public EntriesGui {
public:
    vro::elm::Element* createUI() override {
        m_frame = new vro::elm::HeaderOverlayFrame(175);
        m_frame->setHeader(header("main"));
        showMain();
        return m_frame;
    }

private:
    static vro::elm::CustomDrawer* header(const std::string& name) {
        return new vro::elm::CustomDrawer([name, drawn = false](vro::gfx::Renderer*, s32, s32, s32, s32) mutable {
            if (!drawn) RunJournal::add("header " + name);
            drawn = true;
        });
    }

    void showMain() {
        m_texts.clear();
        auto* list = new vro::elm::List();
        list->addItem(entry("Open", [this] { showDetails(); }));
        list->addItem(entry("Rename", [this] { m_frame->setHeader(header("renamed")); }));
        list->addItem(entry("Settings", [] { vro::Overlay::get()->changeTo(std::make_unique<DoneGui>()); }));
        m_frame->setContent(list);
    }

    void showDetails() {
        m_texts.clear();
        auto* list = new vro::elm::List();
        list->addItem(entry("Back", [this] { showMain(); }));
        list->addItem(entry("Detail", [] {}));
        m_frame->setContent(list);
    }

    /// One entry, "Done", that goes back.
    class DoneGui : public vro::Gui {
    public:
        vro::elm::Element* createUI() override {
            auto* frame = new vro::elm::HeaderOverlayFrame(175);
            auto* list = new vro::elm::List();
            auto* done = new vro::elm::ListItem("Done");
            done->setClickListener([](u64 keys) {
                if (!(keys & HidNpadButton_A)) return false;
                RunJournal::add("click Done");
                vro::Overlay::get()->goBack();
                return true;
            });
            list->addItem(done);
            frame->setContent(list);
            return frame;
        }
    };

    vro::elm::HeaderOverlayFrame* m_frame = nullptr;
};

class PanelOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<PanelGui>(); }
};

TEST(ElementScenario, EntriesThatReplaceTheirFrameContentOrHeaderOrLeaveTheScreen) {
    // Entries are 70 pixels high from y 175: the first one is tapped at y 210, the second at 280.
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::string> journal;
    };
    const Case cases[] = {
        {"A on Open, Down, Up, A on Back: each new content gets a first focus of its own",
         "press A\nwait 5\npress DDOWN\nwait 5\npress DUP\nwait 5\npress A\nwait 5\n",
         {"header main", "focus Open", "click Open", "focus -", "focus Back", "focus Detail", "focus Back",
          "click Back", "focus -", "focus Open"}},
        {"a tap on Open, then on Back: the touch leaves no focus until a direction is pressed",
         "touch 200 210\nwait 2\nlift\nwait 5\ntouch 200 210\nwait 2\nlift\nwait 5\npress DDOWN\nwait 5\n",
         {"header main", "focus Open", "focus -", "click Open", "click Back", "focus Open"}},
        {"A on Rename: the new header is drawn, the focus stays",
         "press DDOWN\nwait 5\npress A\nwait 5\npress DDOWN\nwait 5\n",
         {"header main", "focus Open", "focus Rename", "click Rename", "header renamed", "focus Settings"}},
        {"A on Settings, a tap on Done: back on the main screen with its focus",
         "press DDOWN\nwait 5\npress DDOWN\nwait 5\npress A\nwait 5\ntouch 200 210\nwait 2\nlift\nwait 5\n",
         {"header main", "focus Open", "focus Rename", "focus Settings", "click Settings", "click Done"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunJournal journal;
        const ConsoleRun run = runJournalled<PanelOverlay>(std::string("wait 20\n") + c.script);
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(journal.lines(), c.journal);
    }
}

/// Five entries; "Pair", the third, removes itself and the first one in one frame (itself first
/// when g_selfFirst is set).
bool g_selfFirst = true;

class PairGui : public EntriesGui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        m_list = new vro::elm::List();
        m_list->addItem(m_first = entry("Keep 0", [] {}));
        m_list->addItem(entry("Keep 1", [] {}));
        m_list->addItem(m_pair = entry("Pair", [this] {
                            m_list->removeItem(g_selfFirst ? m_pair : m_first);
                            m_list->removeItem(g_selfFirst ? m_first : m_pair);
                        }));
        m_list->addItem(entry("Keep 3", [] {}));
        m_list->addItem(entry("Keep 4", [] {}));
        frame->setContent(m_list);
        return frame;
    }

private:
    vro::elm::List* m_list = nullptr;
    vro::elm::ListItem* m_first = nullptr;
    vro::elm::ListItem* m_pair = nullptr;
};

class PairOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<PairGui>(); }
};

TEST(ElementScenario, AFocusedEntryRemovedWithAnEarlierOneHandsTheFocusToTheOneInItsPlace) {
    for (const bool selfFirst : {true, false}) {
        SCOPED_TRACE(selfFirst ? "itself first" : "the earlier one first");
        g_selfFirst = selfFirst;
        RunJournal journal;
        const ConsoleRun run =
            runJournalled<PairOverlay>("wait 20\npress DDOWN\nwait 5\npress DDOWN\nwait 5\npress A\nwait 5\n");
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(journal.lines(),
                  (std::vector<std::string>{"focus Keep 0", "focus Keep 1", "focus Pair", "click Pair", "focus Keep 3"}));
    }
    g_selfFirst = true;
}

}  // namespace
}  // namespace vireo::test
