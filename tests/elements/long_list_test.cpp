// Lists of any length behave alike: the same run (a held D-pad with key repeat, the marquee of
// the focused entry, a touch drag, a focus after it, a tap) on lists of 50, 5,000 and 20,000
// entries draws the same frames but for the scroll bar, drawn whole and by damage alike, and taps
// the same entry. A list moves only the entries in view as it scrolls; the same run with every
// entry placed in every frame (as a description of the screen does) draws the same frames.
#include "console_run.hpp"
#include "elements_support.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vireo::test {
namespace {

int g_entries = 0;
bool g_placeAll = false;

class LongListGui : public vro::Gui {
public:
    vro::elm::Element* createUI() override {
        auto* frame = new vro::elm::HeaderOverlayFrame(175);
        auto* list = new vro::elm::List();
        for (int i = 0; i < g_entries; i++) {
            // Every third name is too long for its row: shortened, and a marquee while focused.
            const std::string name = "Entry " + std::to_string(i) + (i % 3 == 0 ? " whose name runs far past its row" : "");
            auto* item = new vro::elm::ListItem(name, "1." + std::to_string(i % 10));
            item->setClickListener([i](u64 keys) {
                if ((keys & HidNpadButton_A) == 0) return false;
                vro::Overlay::get()->close();
                s_tapped = i;
                return true;
            });
            list->addItem(item);
        }
        frame->setContent(list);
        m_list = list;
        return frame;
    }

    void update() override {
        vro::elm::Description everyEntry;
        if (g_placeAll) m_list->describe(everyEntry);
    }

    static inline int s_tapped = -1;

private:
    vro::elm::List* m_list = nullptr;
};

class LongListOverlay : public vro::Overlay {
public:
    std::unique_ptr<vro::Gui> loadInitialGui() override { return initially<LongListGui>(); }
};

// The list's scroll bar, right of the list (x 35 to 398): its column with the caps' reach.
constexpr u32 BarLeft = 404, BarRight = 418;

/// A frame's pixels, all of them or but for the scroll bar's column, hashed (FNV-1a).
std::uint64_t hashFrame(const std::vector<u16>& frame, u32 width, bool besideTheBar) {
    std::uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < frame.size(); i++) {
        const u32 x = static_cast<u32>(i % width);
        if (besideTheBar && x >= BarLeft && x <= BarRight) continue;
        h = (h ^ frame[i]) * 1099511628211ull;
    }
    return h;
}

struct LongListRun {
    int tapped = -1;
    std::vector<std::uint64_t> frames;      // hashed beside the bar
    std::vector<std::uint64_t> allPixels;   // hashed whole
};

/// The run on a list of `entries`, drawn whole and by damage; both must present the same frames.
/// With `placeAll`, every entry is placed before each frame.
LongListRun run(int entries, bool placeAll = false) {
    g_entries = entries;
    g_placeAll = placeAll;
    host::ConsoleConfig config = host::defaultConfig();
    config.sdRoot = makeTempDir("vireo-long-list-sd");
    config.maxTimeMs = 30'000;
    config.scriptText =
        "wait 5\nhold DDOWN\nwait 70\nrelease\n"     // key repeat down the list
        "wait 110\n"                                 // the focused entry's marquee starts moving
        "touch 200 600\nwait 2\ntouch 200 450\nwait 2\ntouch 200 260\nwait 2\nlift\nwait 10\n"  // a drag
        "press DDOWN\nwait 10\npress DDOWN\nwait 10\n"  // the focus placed after the drag, and moved
        "touch 200 400\nwait 3\nlift\nwait 10\n";    // a tap
    const auto once = [&](bool tracking) {
        return runInChild(
            config,
            [tracking](int argc, char** argv) {
                vro::gfx::Renderer::get().setDamageTracking(tracking);
                vro::loop<LongListOverlay, vro::impl::LaunchFlags::CloseOnExit>(argc, argv);
                return LongListGui::s_tapped;
            },
            {"long-list", "--skipCombo"});
    };
    LongListRun out;
    const ConsoleRun whole = once(false);
    {
        const ConsoleRun damaged = once(true);
        EXPECT_EQ(whole.signal, 0);
        EXPECT_EQ(damaged.signal, 0);
        EXPECT_EQ(whole.status, damaged.status) << entries << " entries";
        EXPECT_EQ(whole.frames.size(), damaged.frames.size()) << entries << " entries";
        for (size_t f = 0; f < std::min(whole.frames.size(), damaged.frames.size()); f++) {
            if (whole.frames[f] == damaged.frames[f]) continue;
            ADD_FAILURE() << entries << " entries: frame " << f + 1 << " differs drawn whole and by damage";
            break;
        }
    }
    out.tapped = whole.status;
    for (const auto& frame : whole.frames) {
        out.frames.push_back(hashFrame(frame, whole.width, true));
        out.allPixels.push_back(hashFrame(frame, whole.width, false));
    }
    return out;
}

TEST(LongList, ListsOfAnyLengthRunAlike) {
    const LongListRun short50 = run(50);
    EXPECT_GT(short50.tapped, 15) << "the keys and the drag moved down the list";
    EXPECT_GT(short50.frames.size(), 200u);
    for (const int entries : {5000, 20000}) {
        const LongListRun longer = run(entries);
        EXPECT_EQ(longer.tapped, short50.tapped) << entries << " entries";
        ASSERT_EQ(longer.frames.size(), short50.frames.size()) << entries << " entries";
        for (size_t f = 0; f < longer.frames.size(); f++) {
            if (longer.frames[f] == short50.frames[f]) continue;
            ADD_FAILURE() << entries << " entries: frame " << f + 1 << " differs from the list of 50 beside the scroll bar";
            break;
        }
        if (entries != 5000) continue;
        const LongListRun placed = run(entries, true);
        EXPECT_EQ(placed.tapped, longer.tapped);
        EXPECT_TRUE(placed.allPixels == longer.allPixels) << "every entry placed in every frame draws otherwise";
    }
}

}  // namespace
}  // namespace vireo::test
