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

}  // namespace
