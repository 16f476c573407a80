// Draws a sample frame with Latin, Chinese and Japanese text and every button glyph, and saves it as
// text-sample.png in the build folder for a person to look at. The frame is read back through
// the renderer's own addressing, each 4-bit channel widened to 8 bits (c x 17).
#include "console_run.hpp"
#include "frames.hpp"
#include "picture.hpp"
#include "renderer_support.hpp"

#include <filesystem>
#include <string>

using vireo::test::linearFrame;
using vireo::test::runInChild;
using vro::Color;
using vro::gfx::Renderer;
using vro::style::color::ColorDescription;
using vro::style::color::ColorText;

namespace {

const std::string SamplePath = std::string(VIREO_BINARY_DIR) + "/text-sample.png";

/// Pixels in rows [y0, y1) that differ from the background.
size_t inkInRows(const std::vector<u16>& frame, u16 background, s32 y0, s32 y1) {
    size_t n = 0;
    for (s32 y = y0; y < y1; y++)
        for (s32 x = 0; x < vro::cfg::FramebufferWidth; x++)
            n += frame[static_cast<size_t>(y) * vro::cfg::FramebufferWidth + x] != background;
    return n;
}

int drawSample() {
    Renderer& r = Renderer::get();
    r.init();
    r.startFrame();
    const Color background(0xF321);
    r.fillScreen(background);

    r.drawString("Vireo draws text: Hello, world! 0123", false, 20, 50, 25, ColorText, 0);
    r.drawString("Monospace: iiii WWWW", true, 20, 85, 20, ColorDescription, 0);
    r.drawString("\xE4\xB8\xAD\xE6\x96\x87\xE6\x98\xBE\xE7\xA4\xBA\xEF\xBC\x9A\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C"
                 "\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x81",  // 中文显示：你好，世界！
                 false, 20, 130, 28, ColorText, 0);
    r.drawString("日本語の表示：こんにちは、カタカナ", false, 20, 420, 28, ColorText, 0);
    r.drawString(r.limitStringLength("A rather long list entry that does not fit", false, 22, 300).c_str(), false,
                 20, 170, 22, ColorText, 0);

    // Every pictogram large, then the footer as the root frame draws it.
    const char* glyphs[] = {"\xEE\x81\xB9", "\xEE\x81\xBA", "\xEE\x81\xBB", "\xEE\x81\xBC", "\xEE\x82\x8A",
                            "\xEE\x82\x8B", "\xEE\x82\xA0", "\xEE\x82\xA1", "\xEE\x82\xA2", "\xEE\x82\xA3",
                            "\xEE\x82\xA4", "\xEE\x82\xA5", "\xEE\x82\xA6", "\xEE\x82\xA7", "\xEE\x82\xA8",
                            "\xEE\x82\xA9", "\xEE\x82\xB5", "\xEE\x82\xB6", "\xEE\x83\xA0", "\xEE\x83\xA1"};
    s32 x = 20, y = 250;
    for (const char* g : glyphs) {
        const u32 w = r.drawString(g, false, x, y, 50, ColorText, 0).first;
        x += static_cast<s32>(w) + 12;
        if (x > 380) {
            x = 20;
            y += 60;
        }
    }
    r.drawString("\xEE\x85\x90", false, (vro::cfg::FramebufferWidth - 90) / 2, 560, 90, ColorText, 0);
    r.drawString("No Overlays found!", false, 105, 610, 25, ColorText, 0);
    r.drawRect(15, vro::cfg::FramebufferHeight - 73, vro::cfg::FramebufferWidth - 30, 1, ColorText);
    r.drawString("\xEE\x83\xA1  Back     \xEE\x83\xA0  OK", false, 30, 693, 23, ColorText, 0);

    const std::vector<u16> frame = linearFrame(r);
    r.endFrame();
    // Each line has ink: the text was drawn, not just measured.
    if (inkInRows(frame, background.rgba, 25, 55) < 200) return 1;   // Latin
    if (inkInRows(frame, background.rgba, 100, 140) < 300) return 2;  // Chinese
    if (inkInRows(frame, background.rgba, 390, 430) < 300) return 5;  // Japanese
    if (inkInRows(frame, background.rgba, 670, 700) < 200) return 3;  // footer
    std::string error;
    return vireo::host::writePng(SamplePath, frame, vro::cfg::FramebufferWidth, vro::cfg::FramebufferHeight, error) ? 0 : 4;
}

TEST(SampleFrame, LatinChineseJapaneseAndButtonGlyphsAreDrawnAndSaved) {
    std::filesystem::remove(SamplePath);
    vireo::host::ConsoleConfig config = vireo::host::defaultConfig();
    config.language = "zh-CN";
    const auto run = runInChild(config, [](int, char**) { return drawSample(); });
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.frames.size(), 1u);

    // The saved image is the frame the console presented.
    vireo::sim::Image image;
    std::string error;
    ASSERT_TRUE(vireo::sim::readPng(SamplePath, image, error)) << SamplePath << ": " << error;
    const std::vector<u8>& rgba = image.pixels;
    ASSERT_EQ(image.width, run.width);
    ASSERT_EQ(image.height, run.height);
    size_t differing = 0;
    for (size_t i = 0; i < run.frames[0].size(); i++) {
        const Color c(run.frames[0][i]);
        differing += rgba[i * 4] != c.r * 17 || rgba[i * 4 + 1] != c.g * 17 || rgba[i * 4 + 2] != c.b * 17 ||
                     rgba[i * 4 + 3] != c.a * 17;
    }
    EXPECT_EQ(differing, 0u);
}

}  // namespace
