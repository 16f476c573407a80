// The process-wide software renderer: the display layer and its two framebuffers, pixels written
// straight into the GPU's block-linear layout, blending, opacity, rectangles, circles, scissoring,
// and text drawn with the console's shared fonts through stb_truetype.
//
// The drawing calls give exactly the pixels of the per-pixel rules (offset formula, scissor test
// and blend for every pixel), bit for bit, at a fraction of the cost: offsets come from a column
// table plus a row table, bounds and scissor rectangle are intersected once per call, runs of 8
// pixels that lie in consecutive words are drawn together in one vector, the blend is done in
// integers, and a run equal to the one before it takes the result computed for that one. The test
// suite holds the per-pixel rules as a reference and compares the two on whole buffers.
#pragma once

#include <vireo/platform.hpp>

#include <vireo/cfg.hpp>
#include <vireo/color.hpp>
#include <vireo/helpers.hpp>

#include <stb/stb_truetype.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <stack>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

/// Another implementation of the pixel work behind the drawing calls. While one is installed the
/// renderer hands every drawing call to it and keeps the rest (current buffer, scissor stack,
/// opacity, fonts, glyph cache, text layout). The test suite installs its straightforward
/// per-pixel version this way, to draw whole frames through the same elements and compare.
class PixelBackend {
public:
    virtual ~PixelBackend() = default;
    virtual void setPixel(s32 x, s32 y, Color color) = 0;
    virtual void setPixelBlendDst(s32 x, s32 y, Color color) = 0;
    virtual void setPixelBlendSrc(s32 x, s32 y, Color color) = 0;
    virtual void drawRect(s32 x, s32 y, s32 w, s32 h, Color color) = 0;
    virtual void drawCircle(s32 centerX, s32 centerY, u16 radius, bool filled, Color color) = 0;
    virtual void fillScreen(Color color) = 0;
    /// One glyph of drawString: `width` × `height` coverage bytes, row by row, whose first pixel
    /// lands on (x, y). Only called for a visible glyph with a bitmap and an alpha above 0.
    virtual void drawGlyph(const u8* coverage, int width, int height, s64 x, s64 y, Color color) = 0;
};

class Renderer {
public:
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    static Renderer& get() {
        static Renderer renderer;
        return renderer;
    }

    // ------------------------------------------------------------ colours and opacity

    /// `c` with its alpha scaled by the global opacity, which is how fades reach every element:
    /// trunc(alpha × opacity), looked up among the 16 results that setOpacity computes.
    static Color a(const Color& c) {
        return Color(static_cast<u16>((c.rgba & 0x0FFF) | s_scaledAlpha[c.a] << 12));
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
        for (int alpha = 0; alpha < 16; alpha++) s_scaledAlpha[alpha] = static_cast<u8>(alpha * s_opacity);
    }

    /// One 4-bit channel: `src` is in the framebuffer, `dst` is drawn over it with `alpha`. The
    /// weighted sum is below 2^17, so dividing it as an integer truncates exactly like dividing
    /// it as a float.
    u8 blendColor(u8 src, u8 dst, u8 alpha) {
        const u8 oneMinusAlpha = static_cast<u8>(15 - alpha);
        return static_cast<u8>((dst * alpha + src * oneMinusAlpha) / 15);
    }

    // ------------------------------------------------------------ pixels

    /// Index of the pixel in the buffer as an array of u16, or 0xFFFFFFFF when the top scissor
    /// rectangle excludes it or it lies outside the framebuffer.
    u32 getPixelOffset(s32 x, s32 y) {
        const Swizzle& swizzle = currentSwizzle();
        if (!m_clip.contains(x, y)) return NoPixel;
        return swizzle.column[static_cast<u32>(x)] + swizzle.row[static_cast<u32>(y)];
    }

    void setPixel(s32 x, s32 y, Color color) {
        if (m_backend != nullptr) return m_backend->setPixel(x, y, color);
        if (u16* fb = pixelAt(x, y)) *fb = color.rgba;
    }

    /// `color` over the pixel; the alphas add up (to at most 15).
    void setPixelBlendDst(s32 x, s32 y, Color color) {
        if (m_backend != nullptr) return m_backend->setPixelBlendDst(x, y, color);
        if (color.a == 0) return;  // alpha 0 leaves every channel as it was; 15 gives the colour
        if (u16* fb = pixelAt(x, y)) *fb = color.a == 15 ? color.rgba : Blend(color).overDst(*fb);
    }

    /// `color` over the pixel; the pixel keeps its own alpha, so coverage never changes.
    void setPixelBlendSrc(s32 x, s32 y, Color color) {
        if (m_backend != nullptr) return m_backend->setPixelBlendSrc(x, y, color);
        if (color.a == 0) return;
        if (u16* fb = pixelAt(x, y)) *fb = blendSrc(color.rgba & 0x0FFF, color.a, *fb);
    }

    /// A `width` × `height` image, 4 bytes a pixel in the memory order alpha, blue, green, red
    /// (the upper 4 bits of each used), rows from the top, no padding: every pixel through `a`
    /// and setPixelBlendSrc at (x + column, y + row). The clipping is done once for the whole
    /// image and the opacity comes from its table, so an image costs little more than its stores.
    void drawImageBlendSrc(s32 x, s32 y, s32 width, s32 height, const u8* pixels) {
        if (width <= 0 || height <= 0) return;
        if (m_backend != nullptr) {
            // Pixels whose coordinates pass INT_MAX are far off screen: left out, not wrapped.
            const u8* p = pixels;
            for (s64 py = y; py < s64(y) + height; py++)
                for (s64 px = x; px < s64(x) + width; px++, p += 4)
                    if (px <= INT32_MAX && py <= INT32_MAX)
                        m_backend->setPixelBlendSrc(static_cast<s32>(px), static_cast<s32>(py),
                                                    a(Color(p[3] >> 4, p[2] >> 4, p[1] >> 4, p[0] >> 4)));
            return;
        }
        const Area area = drawableArea().intersect(x, y, s64(x) + width, s64(y) + height);
        if (area.empty()) return;
        const Canvas canvas = currentCanvas();
        // Local copies: the stores into the buffer could otherwise alias them for the compiler.
        u8 scaled[16];
        std::memcpy(scaled, s_scaledAlpha, sizeof scaled);
        const u32* const columns = canvas.column;
        for (s32 py = area.y0; py < area.y1; py++) {
            u16* const words = canvas.fb + canvas.row[py];
            const u8* p = pixels + ((s64(py) - y) * width + (s64(area.x0) - x)) * 4;
            for (s32 px = area.x0; px < area.x1; px++, p += 4) {
                const u8 alpha = scaled[p[0] >> 4];
                if (alpha == 0) continue;
                u16& word = words[columns[px]];
                word = blendSrc(static_cast<u16>(p[3] >> 4 | (p[2] & 0xF0) | (p[1] & 0xF0) << 4), alpha, word);
            }
        }
    }

    // ------------------------------------------------------------ shapes

    /// Filled rectangle, blended into every pixel once.
    void drawRect(s32 x, s32 y, s32 w, s32 h, Color color) {
        if (m_backend != nullptr) return m_backend->drawRect(x, y, w, h, color);
        if (w <= 0 || h <= 0) return;
        const Area area = drawableArea().intersect(x, y, s64(x) + w, s64(y) + h);
        if (area.empty()) return;
        const Canvas canvas = currentCanvas();
        paint(color, [&](auto& runs) { canvas.forEachRun(area, runs); });
    }

    /// Midpoint circle, every pixel blended; a filled disc blends rows reached twice twice, so its
    /// spans are drawn in the order of the per-pixel rule.
    void drawCircle(s32 centerX, s32 centerY, u16 radius, bool filled, Color color) {
        if (m_backend != nullptr) return m_backend->drawCircle(centerX, centerY, radius, filled, color);
        const Area area = drawableArea();
        if (area.empty()) return;
        const Canvas canvas = currentCanvas();
        const s64 cx = centerX, cy = centerY;
        paint(color, [&](auto& runs) {
            // The inclusive span from x0 to x1 of row y, clipped.
            const auto span = [&](s64 x0, s64 x1, s64 y) {
                if (y < area.y0 || y >= area.y1) return;
                const s64 from = std::max<s64>(x0, area.x0), to = std::min<s64>(x1 + 1, area.x1);
                if (from < to)
                    canvas.forEachRun(Area{static_cast<s32>(from), static_cast<s32>(y), static_cast<s32>(to),
                                           static_cast<s32>(y + 1)},
                                      runs);
            };
            const auto point = [&](s64 x, s64 y) {
                if (area.contains(x, y)) runs.word(canvas.word(static_cast<s32>(x), static_cast<s32>(y)));
            };
            if (filled) {
                s64 x = radius, y = 0;
                s64 radiusError = 0, xChange = 1 - 2 * s64(radius), yChange = 0;
                while (x >= y) {
                    span(cx - x, cx + x, cy + y);
                    span(cx - x, cx + x, cy - y);
                    span(cx - y, cx + y, cy + x);
                    span(cx - y, cx + y, cy - x);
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
                    point(cx + x, cy + y);
                    point(cx + y, cy + x);
                    point(cx - y, cy + x);
                    point(cx - x, cy + y);
                    point(cx - x, cy - y);
                    point(cx - y, cy - x);
                    point(cx + y, cy - x);
                    point(cx + x, cy - y);
                    if (err <= 0) {
                        y++;
                        err += 2 * y + 1;
                    } else {
                        x--;
                        err -= 2 * x + 1;
                    }
                }
            }
        });
    }

    /// Every word of the buffer, the bytes beyond the visible area included; no scissoring.
    void fillScreen(Color color) {
        if (m_backend != nullptr) return m_backend->fillScreen(color);
        if (m_currentFramebuffer == nullptr) return;
        u16* const fb = static_cast<u16*>(m_currentFramebuffer);
        const size_t words = getFramebufferSize() / 2;
        const Words8 eight = Words8{} + color.rgba;
        size_t i = 0;
        for (; i + 32 <= words; i += 32) {
            store8(fb + i, eight);
            store8(fb + i + 8, eight);
            store8(fb + i + 16, eight);
            store8(fb + i + 24, eight);
        }
        for (; i < words; i++) fb[i] = color.rgba;
    }

    void clearScreen() { fillScreen(Color(0x0000)); }

    // ------------------------------------------------------------ scissoring

    /// Only the innermost rectangle is in force; it is not intersected with the outer ones.
    void enableScissoring(s32 x, s32 y, s32 w, s32 h) {
        m_scissoringStack.push({x, y, w, h});
        updateClip();
    }

    /// Popping an empty stack is a caller's mistake; it is ignored rather than corrupting memory.
    void disableScissoring() {
        if (!m_scissoringStack.empty()) m_scissoringStack.pop();
        updateClip();
    }

    /// The rectangle in force, null when the stack is empty.
    const ScissoringConfig* currentScissor() const {
        return m_scissoringStack.empty() ? nullptr : &m_scissoringStack.top();
    }

    /// Hands the drawing calls to `backend` until it is set back to null (framework-internal).
    void setPixelBackend(PixelBackend* backend) { m_backend = backend; }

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
    static constexpr u32 NoPixel = 0xFFFFFFFF;

    /// The block-linear byte offset is a sum of terms in x alone and terms in y alone, so a pixel's
    /// word index is column[x] + row[y]. Rebuilt when the framebuffer size changes.
    struct Swizzle {
        u16 width = 0, height = 0;
        std::vector<u32> column, row;
    };

    const Swizzle& currentSwizzle() {
        if (m_swizzle.width != cfg::FramebufferWidth || m_swizzle.height != cfg::FramebufferHeight) [[unlikely]]
            buildSwizzle();
        return m_swizzle;
    }

    void buildSwizzle() {
        updateClip();
        m_swizzle.width = cfg::FramebufferWidth;
        m_swizzle.height = cfg::FramebufferHeight;
        m_swizzle.column.resize(m_swizzle.width);
        m_swizzle.row.resize(m_swizzle.height);
        for (u32 x = 0; x < m_swizzle.width; x++)
            m_swizzle.column[x] = ((x / 32) * 8192 + ((x % 32) / 16) * 256 + ((x % 16) / 8) * 32 + (x % 8) * 2) / 2;
        for (u32 y = 0; y < m_swizzle.height; y++)
            m_swizzle.row[y] = ((y / 128) * (m_swizzle.width / 32u) * 8192 + ((y % 128) / 16) * 1024 +
                                ((y % 16) / 8) * 512 + ((y % 8) / 2) * 64 + (y % 2) * 16) /
                               2;
    }

    /// Half-open pixel ranges [x0, x1) × [y0, y1).
    struct Area {
        s32 x0, y0, x1, y1;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
        bool contains(s64 x, s64 y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
        Area intersect(s64 left, s64 top, s64 right, s64 bottom) const {
            const s64 l = std::max<s64>(left, x0), t = std::max<s64>(top, y0);
            const s64 r = std::max<s64>(std::min<s64>(right, x1), l), b = std::max<s64>(std::min<s64>(bottom, y1), t);
            return {static_cast<s32>(l), static_cast<s32>(t), static_cast<s32>(r), static_cast<s32>(b)};
        }
    };

    /// What a drawing call may touch: the framebuffer intersected with the top scissor rectangle,
    /// whose far edges are inside. Nothing outside a frame.
    Area drawableArea() {
        if (m_currentFramebuffer == nullptr) return {0, 0, 0, 0};
        currentSwizzle();
        return m_clip;
    }

    /// m_clip after a change of the scissor stack or of the framebuffer size.
    void updateClip() {
        const Area screen{0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight};
        const ScissoringConfig* s = currentScissor();
        m_clip = s == nullptr ? screen : screen.intersect(s->x, s->y, s64(s->x) + s->w + 1, s64(s->y) + s->h + 1);
    }

    /// The current buffer and its offset tables, fetched once per drawing call.
    struct Canvas {
        u16* fb;
        const u32* column;
        const u32* row;

        u16* word(s32 x, s32 y) const { return fb + column[x] + row[y]; }

        /// Hands each stretch of the area's rows that lies in consecutive words to runs.whole
        /// (eight words) or runs.part (fewer), with the stretch's first x, after runs.row(y) for
        /// its row: the layout keeps 8 horizontally adjacent pixels, starting at a multiple of 8, in
        /// 8 consecutive words. The runs work on a copy local to the loop, which the compiler can
        /// keep in registers across the stores into the buffer.
        template <typename Runs>
        void forEachRun(const Area& area, Runs& runs) const {
            Runs local = runs;
            u16* const buffer = fb;
            const u32* const columns = column;
            const s32 x0 = area.x0, x1 = area.x1;
            const s32 aligned = std::min((x0 + 7) & ~7, x1);
            for (s32 y = area.y0; y < area.y1; y++) {
                u16* const words = buffer + row[y];
                local.row(y);
                s32 x = x0;
                if (x < aligned) {
                    local.part(words + columns[x], x, aligned - x);
                    x = aligned;
                }
                for (; x + 8 <= x1; x += 8) local.whole(words + columns[x], x);
                if (x < x1) local.part(words + columns[x], x, x1 - x);
            }
            runs = local;
        }
    };

    Canvas currentCanvas() {
        const Swizzle& swizzle = currentSwizzle();
        return {static_cast<u16*>(m_currentFramebuffer), swizzle.column.data(), swizzle.row.data()};
    }

    /// The framebuffer word of an on-screen, unscissored pixel of the current frame, else null.
    u16* pixelAt(s32 x, s32 y) {
        if (m_currentFramebuffer == nullptr) return nullptr;
        const u32 offset = getPixelOffset(x, y);
        if (offset == NoPixel) return nullptr;
        return static_cast<u16*>(m_currentFramebuffer) + offset;
    }

    /// Eight framebuffer words in one 16-byte vector (SSE2 on the host, NEON on the console): the
    /// compiler applies each operator to all eight at once.
    typedef u16 Words8 __attribute__((vector_size(16)));

    static Words8 load8(const u16* words) {
        Words8 v;
        std::memcpy(&v, words, sizeof v);
        return v;
    }
    static void store8(u16* words, Words8 v) { std::memcpy(words, &v, sizeof v); }

    /// Four words as one 64-bit integer: eight words are compared as two of them, in integer
    /// registers, one after the other.
    static u64 load4(const u16* words) {
        u64 v;
        std::memcpy(&v, words, sizeof v);
        return v;
    }

    /// The integer form of blendColor for all channels of one word (u16) or eight (Words8). After a
    /// mask the even channels (red, blue) and the odd ones (green, alpha) sit one per byte, where
    /// c × a + s × (15 − a) ≤ 225 cannot carry into the next byte, and n / 15 = (n + n / 16 + 1) / 16
    /// for every n ≤ 225 stays inside the byte as well.
    struct Mix {
        template <typename W>
        static W divide15(W n) {
            return ((n + ((n >> 4) & 0x0F0F) + 0x0101) >> 4) & 0x0F0F;
        }
        /// n ≤ 30 to min(n, 15) in the low 4 bits: from 16 on, n is OR-ed with all ones.
        template <typename W>
        static W saturate15(W n) {
            return n | W(W{} - (n >> 4));
        }
        /// Red, green and blue of `s` blended with alpha a, alpha bits clear: `inverse` is 15 − a,
        /// `redBlue` (r | b << 8) × a and `green` g × a, either fixed (P = u16) or per word (P = W).
        template <typename W, typename P>
        static W channels(W s, P inverse, P redBlue, P green) {
            return divide15(W((s & 0x0F0F) * inverse + redBlue)) | divide15(W(((s >> 4) & 0x000F) * inverse + green)) << 4;
        }
        /// setPixelBlendDst: the alphas add up to at most 15.
        template <typename W, typename P>
        static W overDst(W s, P alpha, P inverse, P redBlue, P green) {
            return channels(s, inverse, redBlue, green) | saturate15(W((s >> 12) + alpha)) << 12;
        }
    };

    /// Blending one fixed colour.
    struct Blend {
        u16 inverse = 15, redBlue = 0, green = 0, alpha = 0;  // alpha 0: every pixel stays as it was

        Blend() = default;
        explicit Blend(Color c)
            : inverse(static_cast<u16>(15 - c.a)),
              redBlue(static_cast<u16>((c.r | c.b << 8) * c.a)),
              green(static_cast<u16>(c.g * c.a)),
              alpha(c.a) {}

        template <typename W>
        W overDst(W s) const {
            return Mix::overDst(s, alpha, inverse, redBlue, green);
        }
        /// setPixelBlendSrc: the pixel keeps its alpha.
        template <typename W>
        W overSrc(W s) const {
            return Mix::channels(s, inverse, redBlue, green) | (s & 0xF000);
        }
    };

    /// setPixelBlendSrc's result for one word, the colour given as its red, green and blue bits
    /// and an alpha of 1 to 15: an opaque colour is stored under the pixel's own alpha, a
    /// translucent one blended.
    static u16 blendSrc(u16 rgb, u8 alpha, u16 word) {
        return alpha == 15 ? static_cast<u16>(rgb | (word & 0xF000))
                           : Blend(Color(static_cast<u16>(rgb | alpha << 12))).overSrc(word);
    }

    /// setPixelBlendDst of an opaque colour: the colour itself whatever the pixel was.
    struct StoreRuns {
        u16 color;
        void row(s32) const {}
        void word(u16* w) const { *w = color; }
        void whole(u16* words, s32) const { store8(words, Words8{} + color); }
        void part(u16* words, s32, s32 count) const { std::fill_n(words, count, color); }
    };

    /// setPixelBlendDst of a translucent colour. After a fill most runs hold the same eight words
    /// as the run before them, so the last result is kept for them.
    class BlendRuns {
    public:
        explicit BlendRuns(Color c) : m_blend(c), m_lastResult(m_blend.overDst(Words8{})) {}

        void row(s32) const {}
        void word(u16* w) const { *w = m_blend.overDst(*w); }
        void whole(u16* words, s32) {
            if (load4(words) != m_lastLow || load4(words + 4) != m_lastHigh) {
                m_lastLow = load4(words);
                m_lastHigh = load4(words + 4);
                m_lastResult = m_blend.overDst(load8(words));
            }
            store8(words, m_lastResult);
        }
        void part(u16* words, s32, s32 count) const {
            for (s32 i = 0; i < count; i++) word(words + i);
        }

    private:
        Blend m_blend;
        u64 m_lastLow = 0, m_lastHigh = 0;  // the last run blended, initially all zero
        Words8 m_lastResult;
    };

    /// Calls draw(runs) with the runs that draw `color` as setPixelBlendDst does; alpha 0 leaves
    /// every pixel as it was, so nothing is called.
    template <typename Draw>
    static void paint(Color color, Draw&& draw) {
        if (color.a == 15) {
            StoreRuns runs{color.rgba};
            draw(runs);
        } else if (color.a != 0) {
            BlendRuns runs(color);
            draw(runs);
        }
    }

    /// One rasterised glyph. `bounds` is left, top, right, bottom relative to the pen on the
    /// baseline; `xAdvance` is in font units and `currFontSize` is the scale that converts them.
    /// `levels` holds the coverage reduced to 4 bits, one word per pixel, each row padded with
    /// LevelPadding zeros on both sides so that eight words can be read from anywhere in a row.
    struct Glyph {
        stbtt_fontinfo* currFont;
        float currFontSize;
        int bounds[4];
        int xAdvance;
        u8* glyphBmp;
        int width;
        int height;
        std::vector<u16> levels;

        size_t levelStride() const { return static_cast<size_t>(width) + 2 * LevelPadding; }
    };
    static constexpr int LevelPadding = 8;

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

    /// How glyphs draw a text colour. Per pixel of 4-bit coverage v: v = 15 takes the colour as it
    /// is, any other v blends the colour with its alpha scaled to trunc(a / 15 × v), which equals
    /// a × v / 15 = (17 × a × v + 17) / 256 in integers for all 4-bit a and v; v = 0 thus leaves the
    /// pixel as it was. For an opaque colour the scaled alpha is v itself and v = 15 blends to the
    /// colour anyway, so two steps drop out. The factors are held as W, one word (u16) or eight
    /// (Words8), so that eight-word runs find them ready in vector registers.
    template <typename W, bool Opaque>
    struct Ink {
        W word, alpha17, redBlue, green;

        explicit Ink(Color c)
            : word(W{} + c.rgba),
              alpha17(W{} + static_cast<u16>(17 * c.a)),
              redBlue(W{} + static_cast<u16>(c.r | c.b << 8)),
              green(W{} + static_cast<u16>(c.g)) {}

        /// The words `s` with the glyph pixels of coverage `level` drawn over them.
        W over(W s, W level) const {
            if constexpr (Opaque) {
                return Mix::overDst(s, level, W(15 - level), W(level * redBlue), W(level * green));
            } else {
                const W a = W((level * alpha17 + 17) >> 8);
                const W blended = Mix::overDst(s, a, W(15 - a), W(a * redBlue), W(a * green));
                return level == 15 ? word : blended;
            }
        }
    };

    Renderer() = default;

    static GlyphCache& glyphCache() {
        static GlyphCache s_glyphCache;
        return s_glyphCache;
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
            makeLevels(glyph);
        }
        return glyph;
    }

    static void makeLevels(Glyph& glyph) {
        if (glyph.glyphBmp == nullptr || glyph.width <= 0 || glyph.height <= 0) return;
        const size_t stride = glyph.levelStride();
        glyph.levels.assign(stride * static_cast<size_t>(glyph.height), 0);
        for (int y = 0; y < glyph.height; y++)
            for (int x = 0; x < glyph.width; x++)
                glyph.levels[static_cast<size_t>(y) * stride + LevelPadding + static_cast<size_t>(x)] =
                    glyph.glyphBmp[y * glyph.width + x] >> 4;
    }

    /// A glyph drawn into runs: framebuffer pixel (x, y) takes the level of bitmap pixel
    /// (x - left, y - top).
    template <bool Opaque>
    struct GlyphRuns {
        Ink<u16, Opaque> one;
        Ink<Words8, Opaque> eight;
        const u16* levels;
        size_t stride;
        s64 left, top;
        const u16* rowLevels = nullptr;

        void row(s32 y) { rowLevels = levels + static_cast<size_t>(y - top) * stride + LevelPadding; }
        void whole(u16* words, s32 x) const {
            const u16* const level = rowLevels + (x - left);
            if ((load4(level) | load4(level + 4)) == 0) return;
            store8(words, eight.over(load8(words), load8(level)));
        }
        void part(u16* words, s32 x, s32 count) const {
            for (s32 i = 0; i < count; i++) words[i] = one.over(words[i], rowLevels[x + i - left]);
        }
    };

    /// Coverage reduced to 4 bits: full pixels take the colour, empty ones stay, edges are blended.
    /// Rows the glyph covers entirely in x are widened to whole runs, whose extra pixels read
    /// coverage 0 and keep their value.
    void drawGlyph(const Glyph& glyph, s64 penX, s64 penY, Color color) {
        const s64 left = penX + glyph.bounds[0], top = penY + glyph.bounds[1];
        if (m_backend != nullptr)
            return m_backend->drawGlyph(glyph.glyphBmp, glyph.width, glyph.height, left, top, color);

        const Area area = drawableArea();
        const Area box = area.intersect(left, top, left + glyph.width, top + glyph.height);
        if (box.empty() || glyph.levels.empty()) return;

        // Widening reaches at most 7 pixels left of the bitmap and 7 right of it, into the padding.
        Area span = box;
        if (box.x0 == left && box.x1 == left + glyph.width) {
            span.x0 &= ~7;
            span.x1 = std::min<s32>((span.x1 + 7) & ~7, cfg::FramebufferWidth);
        }
        const auto draw = [&](auto runs) { currentCanvas().forEachRun(span, runs); };
        if (color.a == 15)
            draw(GlyphRuns<true>{Ink<u16, true>(color), Ink<Words8, true>(color), glyph.levels.data(),
                                 glyph.levelStride(), left, top});
        else
            draw(GlyphRuns<false>{Ink<u16, false>(color), Ink<Words8, false>(color), glyph.levels.data(),
                                  glyph.levelStride(), left, top});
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
    Area m_clip{0, 0, 0, 0};  // the framebuffer and the top scissor rectangle intersected, for every pixel
    stbtt_fontinfo m_stdFont{};
    stbtt_fontinfo m_localFont{};
    stbtt_fontinfo m_extFont{};
    bool m_hasLocalFont = false;
    Swizzle m_swizzle;
    PixelBackend* m_backend = nullptr;

    static inline float s_opacity = 1.0f;
    static inline u8 s_scaledAlpha[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // at opacity 1
};

}  // namespace vro::gfx
