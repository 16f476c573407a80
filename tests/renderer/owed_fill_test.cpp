// Under damage the background fill is owed rather than stored: each drawing call stores the owed
// part it touches first, an opaque rectangle takes what it covers off, and the rest is stored when
// the screen's draw ends. Whatever is drawn over it, the frame must be the one drawn whole, inside
// the damage, and the buffer's last frame outside it.
#include "renderer_support.hpp"

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using vro::Color;
using vro::gfx::Region;
using vro::gfx::Renderer;

constexpr u64 Owner = 0x0F111ED;  // a screen of its own for the renderer's damage bookkeeping

/// What the buffers held before: a fill and a few stripes.
void background(Renderer& r) {
    r.fillScreen(Color(0xF123));
    for (s32 y = 0; y < 720; y += 37) r.drawRect(0, y, 448, 9, Color(0xF8C4));
}

TEST(OwedFill, FramesDrawnByDamageMatchTheWholeFrameInsideTheDamage) {
    Renderer& r = Renderer::get();
    Renderer::setOpacity(1.0f);
    // The frames say less changed than they draw on purpose: not a case for the damage check.
    const bool checking = r.damageCheck();
    r.setDamageCheck(false);
    // 24 narrow rectangles, the damage region's capacity: cutting one more piece out is refused.
    Region changed;
    for (s32 i = 0; i < 24; i++) changed.add(10 + 18 * i, 40 + 11 * i, 24 + 18 * i, 300 + 13 * i);

    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"nothing over the fill", [] {}},
        {"an opaque rectangle cutting through all of it", [&] { r.drawRect(30, 100, 380, 40, Color(0xF0F0)); }},
        {"an opaque rectangle inside one piece", [&] { r.drawRect(12, 200, 3, 3, Color(0xF00F)); }},
        {"a translucent rectangle", [&] { r.drawRect(0, 150, 448, 200, Color(0x70F0)); }},
        {"opaque, then translucent over it",
         [&] {
             r.drawRect(20, 60, 200, 300, Color(0xFFFF));
             r.drawRect(100, 100, 200, 300, Color(0x8F00));
         }},
        {"text and a circle", [&] {
             r.drawString("Owed fill under text", false, 20, 120, 30, Color(0xFFFF), 0);
             r.drawCircle(200, 250, 40, true, Color(0xA0FF));
         }},
        {"pixels and a second fill",
         [&] {
             r.setPixelBlendDst(15, 45, Color(0x8888));
             r.fillScreen(Color(0xF444));
             r.drawRect(0, 0, 448, 720, Color(0x3F0F));
         }},
    };
    for (const auto& drawCase : cases) {
        const auto& name = drawCase.first;
        const auto& draw = drawCase.second;
        // Both buffers hold the background drawn by this screen; the third frame draws into the first
        // one again, which lacks only `changed`.
        for (int frame = 0; frame < 2; frame++) {
            r.startFrame();
            r.beginDamage(Owner, Region{});
            background(r);
            r.endDamage();
            r.endFrame();
        }
        // One frame of the case over the fill, by damage (`partly`) or whole; the buffer it drew.
        std::vector<u16> before;
        const auto frame = [&](bool partly) {
            r.setDamageTracking(partly);
            r.startFrame();
            before = vireo::test::linearFrame(r);
            r.beginDamage(Owner, partly ? changed : Region{});
            EXPECT_EQ(r.damage() != nullptr, partly) << name;
            r.fillScreen(Color(0xF246));
            draw();
            r.endDamage();
            std::vector<u16> drawn = vireo::test::linearFrame(r);
            r.endFrame();
            r.setDamageTracking(true);
            return drawn;
        };
        const std::vector<u16> damaged = frame(true);
        const std::vector<u16> last = before;
        const std::vector<u16> whole = frame(false);

        for (s32 y = 0; y < 720; y++)
            for (s32 x = 0; x < 448; x++) {
                const size_t i = static_cast<size_t>(y) * 448 + x;
                const u16 expected = changed.intersects(x, y, x + 1, y + 1) ? whole[i] : last[i];
                ASSERT_EQ(damaged[i], expected) << name << " at (" << x << ", " << y << ")";
            }
    }
    r.setDamageCheck(checking);
}

TEST(OwedFill, TheCheckTurnedOffInsideACheckedFrameLeavesTheRestUnchecked) {
    Renderer& r = Renderer::get();
    Renderer::setOpacity(1.0f);
    const bool checking = r.damageCheck();
    std::vector<std::string> mismatches;
    r.setDamageCheck(true, [&](const std::string& m) { mismatches.push_back(m); });
    for (int frame = 0; frame < 2; frame++) {  // both buffers drawn whole: each has its shadow
        r.startFrame();
        r.beginDamage(Owner, Region{});
        background(r);
        r.endDamage();
        r.endFrame();
    }
    Region changed;
    changed.add(0, 0, 100, 100);
    r.startFrame();
    r.beginDamage(Owner, changed);
    ASSERT_TRUE(r.checkingFrame());
    r.setDamageCheck(false);
    EXPECT_FALSE(r.checkingFrame());
    // Drawn after it (into the buffer alone: the shadows are gone), and skipped outside the damage.
    r.fillScreen(Color(0xF246));
    EXPECT_FALSE(r.needsDrawing(200, 200, 210, 210));
    r.endDamage();
    r.endFrame();
    EXPECT_TRUE(mismatches.empty());
    r.setDamageCheck(checking);
}

}  // namespace
