// Glyphs drawn by the renderer's fast path leave exactly the buffer of the per-pixel rule:
// at every alignment, clipped by the framebuffer and by scissor rectangles, in every alpha,
// and in random strings.
#include "fast_support.hpp"

#include <string>

namespace {

using vireo::test::Backdrop;
using vireo::test::FastVsReference;
using vro::Color;

using FastText = FastVsReference;

// A glyph at each of the 16 positions relative to the runs of 8 and 32 pixels, and cut by each
// edge of the framebuffer and of a scissor rectangle.
TEST_F(FastText, GlyphsAtEveryAlignmentAndCutByEveryEdge) {
    paint(Backdrop::Noise);
    struct Case {
        s32 x, y;
        bool scissor;
    };
    std::vector<Case> cases;
    for (s32 x = 0; x < 16; x++) cases.push_back({100 + x, 200 + x, false});
    for (s32 x : {-30, -9, -3, 430, 437, 446}) cases.push_back({x, 300, false});
    for (s32 y : {-5, 3, 10, 712, 725, 740}) cases.push_back({200, y, false});
    for (s32 x : {140, 146, 151, 158}) cases.push_back({x, 110, true});
    for (s32 y : {96, 104, 133}) cases.push_back({150, y, true});
    for (const Case& c : cases) {
        if (c.scissor) r.enableScissoring(150, 100, 13, 20);
        expectSameAsReference([&] { r.drawString("W@g\xEE\x83\xA0", false, c.x, c.y, 27, Color(15, 12, 3, 15), 0); },
                              "text at " + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                  (c.scissor ? " scissored" : ""));
        if (c.scissor) r.disableScissoring();
    }
}

TEST_F(FastText, TextInEveryAlphaOverEveryBackdrop) {
    for (Backdrop backdrop : {Backdrop::Clear, Backdrop::Noise, Backdrop::Uniform, Backdrop::Stripes}) {
        paint(backdrop);
        for (u8 alpha = 0; alpha < 16; alpha++)
            expectSameAsReference(
                [&] { r.drawString("Quick brown fox, 1.2.0", false, 7, 40 + alpha * 40, 23, Color(9, 4, 15, alpha), 0); },
                "alpha " + std::to_string(alpha));
    }
}

TEST_F(FastText, RandomStringsSizesPlacesColoursAndScissors) {
    const std::vector<std::string> pieces = {"a", "W", "i", "g", "Q", "@", " ", "  ", "\n", "\t", "0", "9", "-", "_",
                                             "\xC3\xA9",          // é
                                             "\xC3\x9F",          // ß
                                             "\xE7\x94\xB5",      // a character no font of en-US has
                                             "\xEE\x83\xA0",      // button glyphs of the extension font
                                             "\xEE\x83\xA1", "\xEE\x85\x90", "\xE2\x80\xA6"};
    for (int i = 0; i < 150; i++) {
        paint(i % 3 == 0 ? Backdrop::Noise : i % 3 == 1 ? Backdrop::Stripes : Backdrop::Uniform);
        pushRandomScissors();
        std::string text;
        for (int n = uniform(1, 30); n > 0; n--) text += pieces[static_cast<size_t>(uniform(0, int(pieces.size()) - 1))];
        const bool monospace = uniform(0, 3) == 0;
        const s32 x = uniform(-200, 460), y = uniform(-60, 800);
        const float size = static_cast<float>(uniform(40, 900)) / 10.0f;
        const ssize_t maxWidth = uniform(0, 2) == 0 ? uniform(1, 300) : 0;
        const Color c = randomColor();
        expectSameAsReference([&] { r.drawString(text.c_str(), monospace, x, y, size, c, maxWidth); },
                              "case " + std::to_string(i) + ": \"" + text + "\" at " + std::to_string(x) + ", " +
                                  std::to_string(y) + " size " + std::to_string(size));
        while (r.currentScissor() != nullptr) r.disableScissoring();
        if (HasFailure()) return;
    }
}

}  // namespace
