// drawString and limitStringLength against a second, literal reading of their rules written here
// straight over stb_truetype: pen moves, line breaks, the width limit, monospace, font choice and
// the glyph pixels, on seeded random strings. The other text tests compare glyphs the renderer
// has placed; this one also catches a placement fault that the renderer and its reference share.
#include "fast_support.hpp"
#include "text_support.hpp"

#include <bit>
#include <cwctype>
#include <string>
#include <unordered_map>

namespace {

using vireo::test::Backdrop;
using vireo::test::FastVsReference;
using vireo::test::ReferenceRenderer;
using vro::Color;

using TextRule = FastVsReference;

/// The standard and extension fonts (system language en-US: no local font).
struct Fonts {
    stbtt_fontinfo standard = vireo::test::sharedFont(PlSharedFontType_Standard);
    stbtt_fontinfo extension = vireo::test::sharedFont(PlSharedFontType_NintendoExt);

    /// The extension font wherever it has the character.
    stbtt_fontinfo* fontFor(u32 codepoint) {
        return stbtt_FindGlyphIndex(&extension, static_cast<int>(codepoint)) != 0 ? &extension : &standard;
    }
    /// trunc(advance × scale), monospace taking the advance of "W" from the same font.
    s64 advance(u32 codepoint, float size, bool monospace) {
        stbtt_fontinfo* font = fontFor(codepoint);
        int advance = 0;
        stbtt_GetCodepointHMetrics(font, monospace ? 'W' : static_cast<int>(codepoint), &advance, nullptr);
        return static_cast<s64>(static_cast<float>(advance) * stbtt_ScaleForPixelHeight(font, size));
    }
};

struct RuleGlyph {
    int left = 0, top = 0, width = 0, height = 0;
    unsigned char* bitmap = nullptr;
};

/// Rasterised glyphs by the renderer's cache key, for the whole test like the renderer's cache.
struct RuleGlyphs : std::unordered_map<u64, RuleGlyph> {
    ~RuleGlyphs() {
        for (auto& entry : *this) stbtt_FreeBitmap(entry.second.bitmap, nullptr);
    }
};

/// drawString as its rule reads, every pixel through the reference renderer.
std::pair<u32, u32> drawByRule(Fonts& fonts, RuleGlyphs& glyphs, ReferenceRenderer& ref, const char* text,
                               bool monospace, s32 x, s32 y, float size, Color color, ssize_t maxWidth) {
    s64 penX = x, penY = y, widest = x;
    const u8* p = reinterpret_cast<const u8*>(text);
    while (true) {
        if (maxWidth > 0 && maxWidth < penX - x) break;
        u32 codepoint = 0;
        const ssize_t length = decode_utf8(&codepoint, p);
        if (length < 0 || codepoint == 0) break;
        p += length;
        if (codepoint == '\n') {
            widest = std::max(widest, penX);
            penX = x;
            penY = static_cast<s64>(static_cast<float>(penY) + size);
        } else {
            const u64 key = u64(codepoint) << 32 | std::bit_cast<u32>(size) | (monospace ? 1u << 31 : 0u);
            auto found = glyphs.find(key);
            if (found == glyphs.end()) {
                stbtt_fontinfo* font = fonts.fontFor(codepoint);
                const float scale = stbtt_ScaleForPixelHeight(font, size);
                RuleGlyph g;
                int box[4];
                stbtt_GetCodepointBitmapBoxSubpixel(font, static_cast<int>(codepoint), scale, scale, 0, 0, &box[0],
                                                    &box[1], &box[2], &box[3]);
                g.left = box[0];
                g.top = box[1];
                g.bitmap = stbtt_GetCodepointBitmap(font, scale, scale, static_cast<int>(codepoint), &g.width,
                                                    &g.height, nullptr, nullptr);
                found = glyphs.emplace(key, g).first;
            }
            const RuleGlyph& g = found->second;
            if (g.bitmap != nullptr && !std::iswspace(static_cast<wint_t>(codepoint)) && color.a != 0) {
                for (int by = 0; by < g.height; by++)
                    for (int bx = 0; bx < g.width; bx++) {
                        const u8 level = g.bitmap[by * g.width + bx] >> 4;
                        const s64 px = penX + g.left + bx, py = penY + g.top + by;
                        if (level == 0 || px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) continue;
                        if (level == 15) {
                            ref.setPixel(static_cast<s32>(px), static_cast<s32>(py), color);
                        } else {
                            Color edge = color;
                            edge.a = static_cast<u8>((color.a / 15.0f) * level);
                            ref.setPixelBlendDst(static_cast<s32>(px), static_cast<s32>(py), edge);
                        }
                    }
            }
            penX += fonts.advance(codepoint, size, monospace);
        }
        if (*p == 0) break;
    }
    return {static_cast<u32>(std::max(widest, penX) - x), static_cast<u32>(penY - y)};
}

/// limitStringLength as its rule reads.
std::string limitByRule(Fonts& fonts, const std::string& text, bool monospace, float size, s32 maxLength) {
    if (text.size() < 2) return text;
    s64 width = 0;
    size_t position = 0;
    ssize_t length = 0;
    do {
        u32 codepoint = 0;
        length = decode_utf8(&codepoint, reinterpret_cast<const u8*>(text.c_str()) + position);
        if (length == -1) break;
        position += static_cast<size_t>(length);
        width += fonts.advance(codepoint, size, monospace);
    } while (text[position] != 0 && text[position] != '\n' && width < maxLength);
    return text.substr(0, position - static_cast<size_t>(length)) + "\xE2\x80\xA6";
}

TEST_F(TextRule, DrawStringPlacesAndMeasuresAsItsRule) {
    Fonts fonts;
    RuleGlyphs glyphs;
    ReferenceRenderer ref(r);
    // Letters of several widths and depths, spaces and a tab, a line break, accented Latin, a
    // character no font has, two pictograms, an ellipsis and an ideographic space.
    const std::vector<std::string> pieces = {"a", "W", "i", "g", "Q", "@", " ", "\n", "\t", "\xC3\xA9", "\xE7\x94\xB5",
                                             "\xEE\x83\xA0", "\xEE\x83\xA1", "\xE2\x80\xA6", "j", "|", "\xE3\x80\x80"};
    for (int i = 0; i < 400; i++) {
        paint(i % 2 ? Backdrop::Noise : Backdrop::Stripes);
        pushRandomScissors();
        std::string text;
        for (int n = uniform(1, 12); n > 0; n--) text += pieces[static_cast<size_t>(uniform(0, int(pieces.size()) - 1))];
        const bool monospace = uniform(0, 3) == 0;
        const s32 x = uniform(-300, 460), y = uniform(-100, 900);
        const float size = uniform(0, 4) == 0 ? static_cast<float>(uniform(100, 400)) : uniform(40, 900) / 10.0f;
        const ssize_t maxWidth = uniform(0, 2) == 0 ? uniform(1, 300) : 0;
        const Color color = randomColor();
        const std::vector<u16> start = snapshot();
        const std::pair<u32, u32> measured = r.drawString(text.c_str(), monospace, x, y, size, color, maxWidth);
        const std::vector<u16> drawn = snapshot();
        restore(start);
        const std::pair<u32, u32> expected =
            drawByRule(fonts, glyphs, ref, text.c_str(), monospace, x, y, size, color, maxWidth);
        const std::string what = "case " + std::to_string(i) + " '" + text + "' size " + std::to_string(size) + " at " +
                                 std::to_string(x) + ", " + std::to_string(y) + " limit " + std::to_string(maxWidth);
        ASSERT_EQ(measured, expected) << what;
        ASSERT_TRUE(drawn == snapshot()) << what;
        while (r.currentScissor() != nullptr) r.disableScissoring();
    }
}

TEST_F(TextRule, LimitStringLengthCutsAsItsRule) {
    Fonts fonts;
    // Two bytes of a three-byte sequence, and a lone continuation byte, among whole characters.
    const std::vector<std::string> pieces = {"a", "W", "i", "\n", "\xC3\xA9", "\xEE\x83\xA0", "\x80", "\xE2\x80", " "};
    for (int i = 0; i < 3000; i++) {
        std::string text;
        for (int n = uniform(0, 10); n > 0; n--) text += pieces[static_cast<size_t>(uniform(0, int(pieces.size()) - 1))];
        const bool monospace = uniform(0, 1) == 1;
        const float size = uniform(10, 400) / 10.0f;
        const s32 maxLength = uniform(-5, 200);
        ASSERT_EQ(r.limitStringLength(text, monospace, size, maxLength), limitByRule(fonts, text, monospace, size, maxLength))
            << "case " << i << " '" << text << "' size " << size << " limit " << maxLength;
    }
}

}  // namespace
