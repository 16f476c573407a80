// The process-wide software renderer: the display layer and its two framebuffers, pixels written
// straight into the GPU's block-linear layout, blending, opacity, rectangles, circles, scissoring,
// and text drawn with the console's shared fonts through stb_truetype.
#pragma once

#include <vireo/platform.hpp>

#include <vireo/cfg.hpp>
#include <vireo/color.hpp>
#include <vireo/helpers.hpp>

#include <stb/stb_truetype.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <stack>
#include <string>
#include <unordered_map>
#include <utility>

namespace vro::hlp {

/// Adds `layer` to one of the display's layer stacks (screen, screenshots, recordings, ...):
/// a raw request to the display manager, for which the system library has no wrapper.
inline Result viAddToLayerStack(ViLayer* layer, ViLayerStack stack) {
    struct {
        u32 stack;
        u32 padding;
        u64 layerId;
    } in = {static_cast<u32>(stack), 0, layer->layer_id};
    static_assert(sizeof(in) == 16);
    return serviceDispatchIn(viGetSession_IManagerDisplayService(), 6000, in);
}

}  // namespace vro::hlp

namespace vro::gfx {

/// One scissor rectangle; its right and bottom edges are inside (w + 1 columns, h + 1 rows).
struct ScissoringConfig {
    s32 x, y, w, h;
};

/// A font file that stb_truetype cannot open. The fonts are the system's own, so this only
/// happens with a damaged or wrongly configured font; init treats it like a failed font load.
inline constexpr Result ResultFontUnreadable = MAKERESULT(349, 1);

class Renderer {
public:
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static Renderer& get() {
        static Renderer renderer;
        return renderer;
    }

    // ------------------------------------------------------------ colours and opacity

    /// `c` with its alpha scaled by the global opacity, which is how fades reach every element.
    static Color a(const Color& c) {
        return Color(static_cast<u16>((c.rgba & 0x0FFF) | (static_cast<u16>(static_cast<u8>(c.a * s_opacity)) << 12)));
    }

    /// Values above 1 are stored as 1. Negative and NaN values, which the main loop never passes,
    /// are stored as 0 so that `a` always converts a value in range.
    static void setOpacity(float opacity) {
        if (opacity > 1.0f)
            s_opacity = 1.0f;
        else if (opacity >= 0.0f)
            s_opacity = opacity;
        else
            s_opacity = 0.0f;
    }

    /// One 4-bit channel: `src` is in the framebuffer, `dst` is drawn over it with `alpha`.
    u8 blendColor(u8 src, u8 dst, u8 alpha) {
        const u8 oneMinusAlpha = static_cast<u8>(15 - alpha);
        return static_cast<u8>(static_cast<int>(static_cast<float>(dst * alpha + src * oneMinusAlpha) / 15.0f));
    }

    // ------------------------------------------------------------ pixels

    /// Index of the pixel in the buffer as an array of u16, or 0xFFFFFFFF when the top scissor
    /// rectangle excludes it. Callers have already checked the framebuffer bounds.
    u32 getPixelOffset(s32 x, s32 y) {
        if (!m_scissoringStack.empty()) {
            const ScissoringConfig& s = m_scissoringStack.top();
            if (x < s.x || y < s.y || s64(x) > s64(s.x) + s.w || s64(y) > s64(s.y) + s.h) return 0xFFFFFFFF;
        }
        const u32 ux = static_cast<u32>(x), uy = static_cast<u32>(y);
        const u32 offset = (uy / 128) * (cfg::FramebufferWidth / 32) * 8192 + (ux / 32) * 8192 +
                           ((uy % 128) / 16) * 1024 + ((uy % 16) / 8) * 512 + ((ux % 32) / 16) * 256 +
                           ((uy % 8) / 2) * 64 + ((ux % 16) / 8) * 32 + (uy % 2) * 16 + (ux % 8) * 2;
        return offset / 2;
    }

    void setPixel(s32 x, s32 y, Color color) {
        u16* fb = pixelAt(x, y);
        if (fb != nullptr) *fb = color.rgba;
    }

    /// `color` over the pixel; the alphas add up (to at most 15).
    void setPixelBlendDst(s32 x, s32 y, Color color) {
        u16* fb = pixelAt(x, y);
        if (fb == nullptr) return;
        const Color src(*fb);
        Color out(blendColor(src.r, color.r, color.a), blendColor(src.g, color.g, color.a),
                  blendColor(src.b, color.b, color.a), static_cast<u8>(std::min(color.a + src.a, 15)));
        *fb = out.rgba;
    }

    /// `color` over the pixel; the pixel keeps its own alpha, so coverage never changes.
    void setPixelBlendSrc(s32 x, s32 y, Color color) {
        u16* fb = pixelAt(x, y);
        if (fb == nullptr) return;
        const Color src(*fb);
        Color out(blendColor(src.r, color.r, color.a), blendColor(src.g, color.g, color.a),
                  blendColor(src.b, color.b, color.a), static_cast<u8>(src.a));
        *fb = out.rgba;
    }

    // ------------------------------------------------------------ shapes

    /// Filled rectangle, blended. Columns and rows outside the framebuffer would be dropped by
    /// every pixel write, so the loops skip them; that also keeps huge sizes from overflowing.
    void drawRect(s32 x, s32 y, s32 w, s32 h, Color color) {
        if (w <= 0 || h <= 0) return;
        const s64 x0 = std::max<s64>(x, 0), x1 = std::min<s64>(s64(x) + w, cfg::FramebufferWidth);
        const s64 y0 = std::max<s64>(y, 0), y1 = std::min<s64>(s64(y) + h, cfg::FramebufferHeight);
        for (s64 px = x0; px < x1; px++)
            for (s64 py = y0; py < y1; py++) setPixelBlendDst(static_cast<s32>(px), static_cast<s32>(py), color);
    }

    /// Midpoint circle, every pixel blended; a filled disc blends rows reached twice twice.
    void drawCircle(s32 centerX, s32 centerY, u16 radius, bool filled, Color color) {
        const s64 cx = centerX, cy = centerY;
        if (filled) {
            s64 x = radius, y = 0;
            s64 radiusError = 0, xChange = 1 - 2 * s64(radius), yChange = 0;
            while (x >= y) {
                for (s64 i = cx - x; i <= cx + x; i++) {
                    blendDstChecked(i, cy + y, color);
                    blendDstChecked(i, cy - y, color);
                }
                for (s64 i = cx - y; i <= cx + y; i++) {
                    blendDstChecked(i, cy + x, color);
                    blendDstChecked(i, cy - x, color);
                }
                y++;
                radiusError += yChange;
                yChange += 2;
                if (2 * radiusError + xChange > 0) {
                    x--;
                    radiusError += xChange;
                    xChange += 2;
                }
            }
        } else {
            s64 x = radius, y = 0, err = 0;
            while (x >= y) {
                blendDstChecked(cx + x, cy + y, color);
                blendDstChecked(cx + y, cy + x, color);
                blendDstChecked(cx - y, cy + x, color);
                blendDstChecked(cx - x, cy + y, color);
                blendDstChecked(cx - x, cy - y, color);
                blendDstChecked(cx - y, cy - x, color);
                blendDstChecked(cx + y, cy - x, color);
                blendDstChecked(cx + x, cy - y, color);
                if (err <= 0) {
                    y++;
                    err += 2 * y + 1;
                } else {
                    x--;
                    err -= 2 * x + 1;
                }
            }
        }
    }

    /// Every word of the buffer, the bytes beyond the visible area included; no scissoring.
    void fillScreen(Color color) {
        if (m_currentFramebuffer == nullptr) return;
        u16* fb = static_cast<u16*>(m_currentFramebuffer);
        const size_t words = getFramebufferSize() / 2;
        for (size_t i = 0; i < words; i++) fb[i] = color.rgba;
    }

    void clearScreen() { fillScreen(Color(0x0000)); }

    // ------------------------------------------------------------ scissoring

    /// Only the innermost rectangle is in force; it is not intersected with the outer ones.
    void enableScissoring(s32 x, s32 y, s32 w, s32 h) { m_scissoringStack.push({x, y, w, h}); }

    /// Popping an empty stack is a caller's mistake; it is ignored rather than corrupting memory.
    void disableScissoring() {
        if (!m_scissoringStack.empty()) m_scissoringStack.pop();
    }

    // ------------------------------------------------------------ layer and frames

    void init() {
        cfg::LayerPosX = 0;
        cfg::LayerPosY = 0;
        cfg::FramebufferWidth = 448;
        cfg::FramebufferHeight = 720;
        cfg::LayerWidth = 672;
        cfg::LayerHeight = 1080;

        if (m_initialized) return;

        hlp::doWithSmSession([this] {
            // Without its layer, buffers and fonts the overlay cannot run at all.
            const auto check = [](Result rc) {
                if (R_FAILED(rc)) fatalThrow(rc);
            };
            check(viInitialize(ViServiceType_Manager));
            check(viOpenDisplay("Default", &m_display));
            check(viGetDisplayVsyncEvent(&m_display, &m_vsyncEvent));
            check(viCreateManagedLayer(&m_display, 0, 0, &__nx_vi_layer_id));
            check(viCreateLayer(&m_display, &m_layer));
            check(viSetLayerScalingMode(&m_layer, ViScalingMode_FitToLayer));

            // The highest Z order puts the overlay above the game; without the query the
            // default order is kept.
            s32 z = 0;
            if (R_SUCCEEDED(viGetZOrderCountMax(&m_display, &z)) && z > 0) check(viSetLayerZ(&m_layer, z));

            // Also in screenshots, recordings and every other output, not just the screen.
            for (ViLayerStack stack : {ViLayerStack_Default, ViLayerStack_Screenshot, ViLayerStack_Recording,
                                       ViLayerStack_Arbitrary, ViLayerStack_LastFrame, ViLayerStack_Null,
                                       ViLayerStack_ApplicationForDebug, ViLayerStack_Lcd})
                check(hlp::viAddToLayerStack(&m_layer, stack));

            check(viSetLayerSize(&m_layer, cfg::LayerWidth, cfg::LayerHeight));
            check(viSetLayerPosition(&m_layer, static_cast<float>(cfg::LayerPosX), static_cast<float>(cfg::LayerPosY)));
            check(nwindowCreateFromLayer(&m_window, &m_layer));
            check(framebufferCreate(&m_framebuffer, &m_window, cfg::FramebufferWidth, cfg::FramebufferHeight,
                                    PIXEL_FORMAT_RGBA_4444, 2));
            check(setInitialize());
            check(initFonts());
            setExit();
        });

        m_initialized = true;
    }

    /// Releases what init created; results are ignored. The renderer is not initialised again.
    void exit() {
        if (!m_initialized) return;
        framebufferClose(&m_framebuffer);
        nwindowClose(&m_window);
        viDestroyManagedLayer(&m_layer);
        viCloseDisplay(&m_display);
        eventClose(&m_vsyncEvent);
        viExit();
    }

    /// Buffers are not cleared here: the caller fills or clears them.
    void startFrame() { m_currentFramebuffer = framebufferBegin(&m_framebuffer, nullptr); }

    /// Waiting before queueing ends every frame on a vertical sync, which paces the main loop.
    void endFrame() {
        waitForVSync();
        framebufferEnd(&m_framebuffer);
        m_currentFramebuffer = nullptr;
    }

    void waitForVSync() { eventWait(&m_vsyncEvent, UINT64_MAX); }

    void* getCurrentFramebuffer() { return m_currentFramebuffer; }

    /// Byte size of one buffer.
    size_t getFramebufferSize() { return m_framebuffer.fb_size; }

    // ------------------------------------------------------------ fonts and text

    /// Loads the standard, the language's local and the extension font; 0 or the first failure.
    Result initFonts() {
        static PlFontData stdFontData, localFontData, extFontData;

        Result rc = plGetSharedFontByType(&stdFontData, PlSharedFontType_Standard);
        if (R_FAILED(rc)) return rc;
        if (!openFont(&m_stdFont, stdFontData.address)) return ResultFontUnreadable;

        u64 languageCode = 0;
        if (R_SUCCEEDED(setGetSystemLanguage(&languageCode))) {
            SetLanguage language = SetLanguage_ENUS;
            rc = setMakeLanguage(languageCode, &language);
            if (R_FAILED(rc)) return rc;

            m_hasLocalFont = true;
            switch (language) {
                case SetLanguage_ZHCN:
                case SetLanguage_ZHHANS:
                    rc = plGetSharedFontByType(&localFontData, PlSharedFontType_ChineseSimplified);
                    break;
                case SetLanguage_KO:
                    rc = plGetSharedFontByType(&localFontData, PlSharedFontType_KO);
                    break;
                case SetLanguage_ZHTW:
                case SetLanguage_ZHHANT:
                    rc = plGetSharedFontByType(&localFontData, PlSharedFontType_ChineseTraditional);
                    break;
                default:
                    m_hasLocalFont = false;
                    break;
            }
            if (R_FAILED(rc)) return rc;

            if (m_hasLocalFont && !openFont(&m_localFont, localFontData.address)) return ResultFontUnreadable;
        }

        rc = plGetSharedFontByType(&extFontData, PlSharedFontType_NintendoExt);
        if (R_FAILED(rc)) return rc;
        if (!openFont(&m_extFont, extFontData.address)) return ResultFontUnreadable;
        return 0;
    }

    /// The font that draws `cp`: the extension font whenever it has the character, the local font
    /// for what the standard font lacks, else the standard font (whose missing-glyph box is drawn
    /// for characters that no font has). `local` is null without a local font.
    static stbtt_fontinfo* selectFont(stbtt_fontinfo* ext, stbtt_fontinfo* standard, stbtt_fontinfo* local,
                                      u32 cp) {
        const int codepoint = static_cast<int>(cp);
        if (stbtt_FindGlyphIndex(ext, codepoint) != 0) return ext;
        if (local != nullptr && stbtt_FindGlyphIndex(standard, codepoint) == 0) return local;
        return standard;
    }

    /// Draws UTF-8 `string` with its first baseline at y, lines `fontSize` apart, and returns the
    /// widest line's pen movement and the distance from the first to the last baseline. A colour
    /// with alpha 0 only measures. With `maxWidth` > 0 drawing stops before the first character
    /// that starts more than `maxWidth` pixels right of x. Invalid UTF-8 ends the text.
    std::pair<u32, u32> drawString(const char* string, bool monospace, s32 x, s32 y, float fontSize, Color color,
                                   ssize_t maxWidth) {
        // Sizes that are not a positive finite number (or absurdly large ones) would feed
        // stb_truetype negative or overflowing bitmap sizes; at size 0 the text measures (0, 0).
        if (string == nullptr || !usableFontSize(fontSize) || !fontsLoaded()) return {0, 0};

        const s64 startX = x, startY = y;
        s64 currX = startX, currY = startY, maxX = startX;
        const u8* pos = reinterpret_cast<const u8*>(string);

        while (true) {
            if (maxWidth > 0 && maxWidth < currX - startX) break;

            u32 cp = 0;
            const ssize_t length = decode_utf8(&cp, pos);
            if (length <= 0 || cp == 0) break;
            pos += length;

            if (cp == '\n') {
                maxX = std::max(maxX, currX);
                currX = startX;
                currY = static_cast<s64>(static_cast<float>(currY) + fontSize);
            } else {
                const Glyph& glyph = findGlyph(cp, fontSize, monospace);
                if (glyph.glyphBmp != nullptr && !std::iswspace(static_cast<wint_t>(cp)) && fontSize > 0 &&
                    color.a != 0)
                    drawGlyph(glyph, currX, currY, color);
                currX += static_cast<s64>(static_cast<float>(glyph.xAdvance) * glyph.currFontSize);
            }

            if (*pos == '\0') break;
        }

        return {static_cast<u32>(std::max(maxX, currX) - startX), static_cast<u32>(currY - startY)};
    }

    /// A copy of `string` cut to the longest prefix narrower than `maxLength`, followed by "…".
    /// Meant for texts already known to be too wide: it always drops at least the last character.
    std::string limitStringLength(std::string string, bool monospace, float fontSize, s32 maxLength) {
        if (string.size() < 2) return string;

        s64 currX = 0;
        size_t strPos = 0;
        ssize_t codepointWidth = 0;
        do {
            u32 cp = 0;
            codepointWidth = decode_utf8(&cp, reinterpret_cast<const u8*>(string.c_str()) + strPos);
            if (codepointWidth <= 0) break;
            strPos += static_cast<size_t>(codepointWidth);

            if (usableFontSize(fontSize) && fontsLoaded()) {
                stbtt_fontinfo* font = fontFor(cp);
                int advance = 0;
                stbtt_GetCodepointHMetrics(font, monospace ? 'W' : static_cast<int>(cp), &advance, nullptr);
                currX += static_cast<s64>(stbtt_ScaleForPixelHeight(font, fontSize) * static_cast<float>(advance));
            }
        } while (string[strPos] != '\0' && string[strPos] != '\n' && currX < maxLength);

        return string.substr(0, static_cast<size_t>(static_cast<ssize_t>(strPos) - codepointWidth)) + "\xE2\x80\xA6";
    }

    /// How many glyphs have been rasterised so far in this process (framework-internal).
    static size_t cachedGlyphCount() { return glyphCache().glyphs.size(); }

    /// Empties the glyph cache (framework-internal): lets a fuzzer start every input from the same
    /// state without the cache growing for the whole run. No glyph may be in use.
    static void clearGlyphCache() {
        auto& glyphs = glyphCache().glyphs;
        for (auto& [key, glyph] : glyphs) stbtt_FreeBitmap(glyph.glyphBmp, nullptr);
        glyphs.clear();
    }

private:
    /// One rasterised glyph. `bounds` is left, top, right, bottom relative to the pen on the
    /// baseline; `xAdvance` is in font units and `currFontSize` is the scale that converts them.
    struct Glyph {
        stbtt_fontinfo* currFont;
        float currFontSize;
        int bounds[4];
        int xAdvance;
        u8* glyphBmp;
        int width;
        int height;
    };

    /// Grows with every new (character, size, monospace) combination; nothing is evicted.
    struct GlyphCache {
        std::unordered_map<u64, Glyph> glyphs;
        GlyphCache() = default;
        GlyphCache(const GlyphCache&) = delete;
        GlyphCache& operator=(const GlyphCache&) = delete;
        ~GlyphCache() {
            for (auto& [key, glyph] : glyphs) stbtt_FreeBitmap(glyph.glyphBmp, nullptr);
        }
    };

    Renderer() = default;

    static GlyphCache& glyphCache() {
        static GlyphCache s_glyphCache;
        return s_glyphCache;
    }

    /// The framebuffer word of an on-screen, unscissored pixel of the current frame, else null.
    u16* pixelAt(s32 x, s32 y) {
        if (x < 0 || y < 0 || x >= cfg::FramebufferWidth || y >= cfg::FramebufferHeight) return nullptr;
        if (m_currentFramebuffer == nullptr) return nullptr;
        const u32 offset = getPixelOffset(x, y);
        if (offset == 0xFFFFFFFF) return nullptr;
        return static_cast<u16*>(m_currentFramebuffer) + offset;
    }

    /// setPixelBlendDst for coordinates computed in 64 bits; off-screen ones are dropped anyway.
    void blendDstChecked(s64 x, s64 y, Color color) {
        if (x < 0 || y < 0 || x >= cfg::FramebufferWidth || y >= cfg::FramebufferHeight) return;
        setPixelBlendDst(static_cast<s32>(x), static_cast<s32>(y), color);
    }

    static bool usableFontSize(float fontSize) { return fontSize > 0.0f && fontSize <= MaxFontSize; }

    /// Text before init (or after a failed font load) measures as nothing instead of crashing.
    bool fontsLoaded() const { return m_stdFont.data != nullptr && m_extFont.data != nullptr; }

    static bool openFont(stbtt_fontinfo* font, const void* address) {
        if (address == nullptr) return false;
        const auto* data = static_cast<const unsigned char*>(address);
        const int offset = stbtt_GetFontOffsetForIndex(data, 0);
        return offset >= 0 && stbtt_InitFont(font, data, offset) != 0;
    }

    stbtt_fontinfo* fontFor(u32 cp) {
        return selectFont(&m_extFont, &m_stdFont, m_hasLocalFont ? &m_localFont : nullptr, cp);
    }

    /// The cached glyph, rasterised on the first request. The key holds the code point in the high
    /// half and the size's float bits in the low half, with the monospace flag in the sign bit.
    const Glyph& findGlyph(u32 cp, float fontSize, bool monospace) {
        const u64 key = (static_cast<u64>(cp) << 32) | std::bit_cast<u32>(fontSize) | (monospace ? 1u << 31 : 0u);
        auto [it, inserted] = glyphCache().glyphs.try_emplace(key, Glyph{});
        Glyph& glyph = it->second;
        if (inserted) {
            const int codepoint = static_cast<int>(cp);
            glyph.currFont = fontFor(cp);
            glyph.currFontSize = stbtt_ScaleForPixelHeight(glyph.currFont, fontSize);
            stbtt_GetCodepointBitmapBoxSubpixel(glyph.currFont, codepoint, glyph.currFontSize, glyph.currFontSize, 0,
                                                0, &glyph.bounds[0], &glyph.bounds[1], &glyph.bounds[2],
                                                &glyph.bounds[3]);
            stbtt_GetCodepointHMetrics(glyph.currFont, monospace ? 'W' : codepoint, &glyph.xAdvance, nullptr);
            glyph.glyphBmp = stbtt_GetCodepointBitmap(glyph.currFont, glyph.currFontSize, glyph.currFontSize,
                                                      codepoint, &glyph.width, &glyph.height, nullptr, nullptr);
        }
        return glyph;
    }

    /// Coverage reduced to 4 bits: full pixels are written, empty ones skipped, edges blended.
    void drawGlyph(const Glyph& glyph, s64 penX, s64 penY, Color color) {
        for (int bmpY = 0; bmpY < glyph.height; bmpY++) {
            for (int bmpX = 0; bmpX < glyph.width; bmpX++) {
                const u8 coverage = static_cast<u8>(glyph.glyphBmp[bmpY * glyph.width + bmpX] >> 4);
                if (coverage == 0) continue;
                const s64 px = penX + glyph.bounds[0] + bmpX, py = penY + glyph.bounds[1] + bmpY;
                if (px < 0 || py < 0 || px >= cfg::FramebufferWidth || py >= cfg::FramebufferHeight) continue;
                if (coverage == 15) {
                    setPixel(static_cast<s32>(px), static_cast<s32>(py), color);
                } else {
                    Color edge = color;
                    edge.a = static_cast<u16>(static_cast<u8>((color.a / 15.0f) * coverage));
                    setPixelBlendDst(static_cast<s32>(px), static_cast<s32>(py), edge);
                }
            }
        }
    }

    /// Far beyond any text the framebuffer can show; keeps glyph bitmaps and pen sums in range.
    static constexpr float MaxFontSize = 2048.0f;

    bool m_initialized = false;
    ViDisplay m_display{};
    ViLayer m_layer{};
    Event m_vsyncEvent{};
    NWindow m_window{};
    Framebuffer m_framebuffer{};
    void* m_currentFramebuffer = nullptr;
    std::stack<ScissoringConfig> m_scissoringStack;
    stbtt_fontinfo m_stdFont{};
    stbtt_fontinfo m_localFont{};
    stbtt_fontinfo m_extFont{};
    bool m_hasLocalFont = false;

    static inline float s_opacity = 1.0f;
};

}  // namespace vro::gfx
