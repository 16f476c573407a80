// Colours from 8-bit and from checked 4-bit channels.
#include <vireo.hpp>

#include <gtest/gtest.h>

namespace {

TEST(Color, FromEightBitChannelsRoundsToTheNearestLevel) {
    struct Case {
        u8 v;
        u16 level;
    } cases[] = {{0, 0}, {8, 0}, {9, 1}, {17, 1}, {127, 7}, {128, 8}, {238, 14}, {246, 14}, {247, 15}, {255, 15}};
    for (const Case& c : cases) {
        EXPECT_EQ(vro::Color::fromRgba8(c.v, 0, 0, 0).r, c.level) << int(c.v);
        EXPECT_EQ(vro::Color::fromRgba8(0, 0, 0, c.v).a, c.level) << int(c.v);
    }
    // Each level written as c x 17 (as frames are saved) comes back as itself.
    for (u8 c = 0; c < 16; ++c) EXPECT_EQ(vro::Color::fromRgba8(0, u8(c * 17), 0).g, c);
    static_assert(vro::Color::fromRgba8(128, 0, 0).rgba == 0xF008, "opaque mid red, not black");
    static_assert(vro::Color::fromRgba8(255, 255, 255, 0).rgba == 0x0FFF);
}

TEST(Color, FromFourBitChannelsTakesAnOverflowAsFull) {
    static_assert(vro::Color::fromRgba4(1, 2, 3).rgba == 0xF321);
    volatile u8 tooMuch = 16;  // at run time: not folded into a constant
    EXPECT_EQ(vro::Color::fromRgba4(tooMuch, 0, 0, 15).rgba, 0xF00F);
    EXPECT_EQ(vro::Color::fromRgba4(0, 0, 0, tooMuch).a, 15);
    // The plain constructor keeps the low 4 bits, as the menu's colours rely on.
    EXPECT_EQ(vro::Color(u8(16), 0, 0, 15).rgba, 0xF000);
}

}  // namespace
