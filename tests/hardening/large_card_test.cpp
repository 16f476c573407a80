// A card of 5,000 overlay files: the menu builds its list, is dragged down to the end of it by
// touch, and launches the last overlay with the D-pad and A.
#include "hardening_support.hpp"

#include <cstdio>

using namespace hardening;

namespace {

constexpr int OverlayCount = 5000;

std::string fileName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "ovl-%04d.ovl", i);
    return name;
}

class LargeCard : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_card = new Card();
        for (int i = 0; i < OverlayCount; i++)
            s_card->addOverlay(fileName(i), "Overlay number " + std::to_string(i), "1." + std::to_string(i % 100));
    }
    static void TearDownTestSuite() {
        delete s_card;
        s_card = nullptr;
    }
    static inline Card* s_card = nullptr;
};

TEST_F(LargeCard, ListBuildsScrollsToTheEndAndLaunchesTheLastOverlay) {
    // Each drag starts below the list (the footer) and ends at its top, 543 px of scrolling; the
    // list is 5,000 rows of 70 px in a 472 px area, so 644 drags reach its end.
    std::string script = "wait 10\n";
    for (int i = 0; i < 650; i++) script += "touch 200 719\nwait 2\ntouch 200 176\nwait 2\nlift\nwait 2\n";
    // The first D-pad press puts the focus on the row shown at the top, the others move it down
    // to the last row, where it stays.
    for (int i = 0; i < 12; i++) script += "press DDOWN\nwait 6\n";
    script += "press A\nwait 30\n";

    const ConsoleRun run = runMenu(s_card->root(), script, 120'000);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0);
    EXPECT_GT(run.events("frame").size(), 3000u);
    EXPECT_EQ(run.nextLoadPath(), OverlayDir + fileName(OverlayCount - 1));
}

}  // namespace
