// The damage region: what it holds is the union of what was added (or, past its capacity, more),
// in rectangles that never overlap, so that a clipped drawing call blends each pixel once.
#include <vireo.hpp>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using vro::gfx::Region;

TEST(Region, HoldsTheUnionOfWhatWasAddedInDisjointRectangles) {
    std::mt19937 random(7);
    for (int round = 0; round < 300; round++) {
        const int count = 1 + round % 30;  // up to past the capacity
        Region region;
        std::vector<bool> added(64 * 64, false);
        for (int i = 0; i < count; i++) {
            const int x = static_cast<int>(random() % 70) - 3, y = static_cast<int>(random() % 70) - 3;
            const int w = static_cast<int>(random() % 20), h = static_cast<int>(random() % 20);
            region.add(x, y, x + w, y + h);
            for (int py = std::max(y, 0); py < std::min(y + h, 64); py++)
                for (int px = std::max(x, 0); px < std::min(x + w, 64); px++) added[py * 64 + px] = true;
        }
        std::vector<int> covered(64 * 64, 0);
        for (const auto& a : region)
            for (int py = a.y0; py < a.y1; py++)
                for (int px = a.x0; px < a.x1; px++)
                    if (px < 64 && py < 64) covered[py * 64 + px]++;
        // Few rectangles stay exact; many may have grown to a bounding box on the way.
        const bool exact = count <= 6;
        for (int p = 0; p < 64 * 64; p++) {
            ASSERT_LE(covered[p], 1) << "round " << round << ": rectangles overlap at " << p % 64 << ", " << p / 64;
            if (added[p]) {
                ASSERT_EQ(covered[p], 1) << "round " << round << ": lost " << p % 64 << ", " << p / 64;
            } else if (exact) {
                ASSERT_EQ(covered[p], 0) << "round " << round << ": gained " << p % 64 << ", " << p / 64;
            }
            ASSERT_EQ(region.intersects(p % 64, p / 64, p % 64 + 1, p / 64 + 1), covered[p] == 1);
        }
    }
}

/// How many of the region's rectangles hold each pixel of the 64 × 64 corner.
std::vector<int> coverage(const Region& region) {
    std::vector<int> covered(64 * 64, 0);
    for (const auto& a : region)
        for (int py = a.y0; py < std::min(a.y1, 64); py++)
            for (int px = a.x0; px < std::min(a.x1, 64); px++) covered[py * 64 + px]++;
    return covered;
}

// A fill owed under the damage relies on both: an opaque rectangle takes exactly its pixels off,
// and a drawing call is handed exactly the rectangles it meets, each pixel once.
TEST(Region, SubtractTakesOutExactlyTheRectangleAndExtractHandsOverWhatItMeets) {
    std::mt19937 random(11);
    const auto randomArea = [&] {
        const int x = static_cast<int>(random() % 60), y = static_cast<int>(random() % 60);
        return vro::gfx::detail::Area{x, y, x + static_cast<int>(random() % 24), y + static_cast<int>(random() % 24)};
    };
    int refused = 0;
    for (int round = 0; round < 300; round++) {
        Region region;
        for (int i = 0; i < 1 + round % 6; i++) {
            const auto a = randomArea();
            region.add(a.x0, a.y0, a.x1, a.y1);
        }
        const std::vector<int> before = coverage(region);
        const auto cut = randomArea();
        const Region unchanged = region;
        if (!region.subtract(cut)) {
            // Refused only when the pieces would pass the capacity; then nothing changed.
            refused++;
            ASSERT_EQ(coverage(region), coverage(unchanged)) << "round " << round;
            continue;
        }
        const std::vector<int> after = coverage(region);
        for (int p = 0; p < 64 * 64; p++) {
            const bool inCut = cut.contains(p % 64, p / 64);
            ASSERT_EQ(after[p], inCut ? 0 : before[p]) << "round " << round << " at " << p % 64 << ", " << p / 64;
            ASSERT_EQ(region.intersects(p % 64, p / 64, p % 64 + 1, p / 64 + 1), after[p] == 1);
        }

        const auto touch = randomArea();
        std::vector<int> handed(64 * 64, 0);
        region.extract(touch, [&](const vro::gfx::detail::Area& a) {
            EXPECT_FALSE(a.intersect(touch.x0, touch.y0, touch.x1, touch.y1).empty()) << "round " << round;
            for (int py = a.y0; py < std::min(a.y1, 64); py++)
                for (int px = a.x0; px < std::min(a.x1, 64); px++) handed[py * 64 + px]++;
        });
        const std::vector<int> left = coverage(region);
        for (int p = 0; p < 64 * 64; p++) {
            ASSERT_EQ(handed[p] + left[p], after[p]) << "round " << round << " at " << p % 64 << ", " << p / 64;
            if (touch.contains(p % 64, p / 64)) {
                ASSERT_EQ(left[p], 0) << "round " << round;
            }
        }
    }
    EXPECT_EQ(refused, 0);  // six rectangles cut into at most 24 pieces

    // A full region whose rectangle would be cut into four refuses, unchanged.
    Region full;
    for (int i = 0; i < static_cast<int>(Region::Capacity); i++) full.add(3 * i, 0, 3 * i + 3, 3);
    const std::vector<int> whole = coverage(full);
    EXPECT_FALSE(full.subtract({1, 1, 2, 2}));
    EXPECT_EQ(coverage(full), whole);
    EXPECT_TRUE(full.subtract({0, 0, 3, 3}));  // a whole rectangle goes without pieces
    EXPECT_EQ(full.size(), Region::Capacity - 1);
}

}  // namespace
