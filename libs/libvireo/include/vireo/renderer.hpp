// The process-wide software renderer, the one facade of drawing: opacity, scissoring, the drawing
// calls and drawing by damage, over the parts in gfx/: the display (layer and framebuffers), the
// frame history (what each buffer lacks), the owed background fill, the surface and its offset
// tables, the vectors and their variants, the blend kernels, the shapes, the fonts and glyph
// cache, and the text layout.
//
// The drawing calls give exactly the pixels of the per-pixel rules (offset formula, scissor test
// and blend for every pixel), bit for bit, at a fraction of the cost: offsets come from a column
// table plus a row table, bounds and scissor rectangle are intersected once per call, runs of 8
// pixels that lie in consecutive words are drawn together in one vector, the blend is done in
// integers, and a run equal to the one before it takes the result computed for that one. Fills
// use the widest stores the processor has, a whole GOB at a time where a rectangle covers one; a
// text line is drawn in one pass over the runs its glyphs cover, two rows at once; images go a run
// at a time. The test suite holds the per-pixel rules as a reference and compares the two on
// whole buffers.
#pragma once

#include <vireo/platform.hpp>

#include <vireo/cfg.hpp>
#include <vireo/color.hpp>
#include <vireo/gfx/blend.hpp>
#include <vireo/gfx/damage.hpp>
#include <vireo/gfx/display.hpp>
#include <vireo/gfx/fonts.hpp>
#include <vireo/gfx/history.hpp>
#include <vireo/gfx/owed_fill.hpp>
#include <vireo/gfx/shapes.hpp>
#include <vireo/gfx/surface.hpp>
#include <vireo/gfx/text.hpp>
#include <vireo/helpers.hpp>
#include <vireo/hud.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stack>
#include <vector>
#include <string>
#include <utility>

namespace vro::gfx {

/// One scissor rectangle; its right and bottom edges are inside (w + 1 columns, h + 1 rows).
struct ScissoringConfig {
    s32 x, y, w, h;
};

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
        const detail::Swizzle& swizzle = currentSwizzle();
        if (!m_clip.contains(x, y)) return NoPixel;
        return swizzle.column[static_cast<u32>(x)] + swizzle.row[static_cast<u32>(y)];
    }

    void setPixel(s32 x, s32 y, Color color) {
        if (m_backend != nullptr) return m_backend->setPixel(x, y, color);
        forPixel(x, y, [&](u16* fb) { *fb = color.rgba; });
    }

    /// `color` over the pixel; the alphas add up (to at most 15).
    void setPixelBlendDst(s32 x, s32 y, Color color) {
        if (m_backend != nullptr) return m_backend->setPixelBlendDst(x, y, color);
        if (color.a == 0) return;  // alpha 0 leaves every channel as it was; 15 gives the colour
        forPixel(x, y, [&](u16* fb) { *fb = color.a == 15 ? color.rgba : detail::Blend(color).overDst(*fb); });
    }

    /// `color` over the pixel; the pixel keeps its own alpha, so coverage never changes.
    void setPixelBlendSrc(s32 x, s32 y, Color color) {
        if (m_backend != nullptr) return m_backend->setPixelBlendSrc(x, y, color);
        if (color.a == 0) return;
        forPixel(x, y, [&](u16* fb) { *fb = detail::blendSrc(color.rgba & 0x0FFF, color.a, *fb); });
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
        forEachArea(drawableArea().intersect(x, y, s64(x) + width, s64(y) + height),
                    [&](const detail::Canvas& canvas, const detail::Area& area) {
                        detail::blendImage(canvas, area, x, y, width, pixels, s_scaledAlpha);
                    });
    }

    // ------------------------------------------------------------ shapes

    /// Filled rectangle, blended into every pixel once.
    void drawRect(s32 x, s32 y, s32 w, s32 h, Color color) {
        if (m_backend != nullptr) return m_backend->drawRect(x, y, w, h, color);
        if (w <= 0 || h <= 0) return;
        const detail::Area area = drawableArea().intersect(x, y, s64(x) + w, s64(y) + h);
        // An opaque rectangle stores its colour whatever was there: the fill it covers is not owed.
        if (color.a == 15) m_owed.cover(area);
        forEachArea(area, [&](const detail::Canvas& canvas, const detail::Area& part) { detail::fillRect(canvas, part, color); });
    }

    /// Midpoint circle, every pixel blended; a filled disc blends rows reached twice twice.
    void drawCircle(s32 centerX, s32 centerY, u16 radius, bool filled, Color color) {
        if (m_backend != nullptr) return m_backend->drawCircle(centerX, centerY, radius, filled, color);
        // Every pixel of the circle lies in its box: the parts of the frame outside it are skipped.
        const detail::Area box = drawableArea().intersect(s64(centerX) - radius, s64(centerY) - radius,
                                                          s64(centerX) + radius + 1, s64(centerY) + radius + 1);
        forEachArea(box, [&](const detail::Canvas& canvas, const detail::Area& area) {
            detail::drawCircle(canvas, area, centerX, centerY, radius, filled, color);
        });
    }

    /// Every word of the buffer, the bytes beyond the visible area included; no scissoring.
    void fillScreen(Color color) {
        if (m_backend != nullptr) return m_backend->fillScreen(color);
        if (m_currentFramebuffer == nullptr) return;
        noteExtent({0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight});
        if (m_check) [[unlikely]]
            m_check->fill(getFramebufferSize() / 2, color.rgba);
        if (m_damageActive) {
            // Only what the buffer lacks, scissor or not; the rest holds this colour already. It
            // is owed rather than stored: each later drawing call stores the owed pieces it meets,
            // an opaque rectangle takes what it covers off, and the rest is stored at the end.
            m_owed.owe(m_damage, color.rgba);
            return;
        }
        m_owed.forgive();  // covered, and owed no longer
        detail::fillWords(static_cast<u16*>(m_currentFramebuffer), getFramebufferSize() / 2, color.rgba);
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
    void setPixelBackend(PixelBackend* backend) {
        settleFill();
        m_backend = backend;
    }

    // ------------------------------------------------------------ damage (framework-internal)

    /// Starts drawing a frame of the screen `owner` that differs from the frame before only in
    /// `changed`. Until endDamage every drawing call (fillScreen too) is clipped to what the
    /// current buffer lacks: what changed since this buffer was last drawn, which with two buffers
    /// alternating is this frame's change and the one before. Everything is drawn instead in the
    /// first frame of a screen, after an opacity or framebuffer size change, after a frame that no
    /// screen drew (a cleared one), in a second screen draw within one frame, and while a pixel
    /// backend is installed.
    void beginDamage(u64 owner, const Region& changed) {
        settleFill();  // what an earlier draw of this frame still owes goes in before this one
        m_damageActive =
            m_history.beginScreen(owner, changed, !m_damageTracking || m_backend != nullptr, frameTarget(), m_damage);
        if (m_damageActive) currentSwizzle();
        // Checked, a frame by damage is drawn whole beside it: nothing is skipped.
        if (m_damageActive && m_checkDamage) startCheck();
        m_skipOutside = m_damageActive && !m_check;
    }

    /// Back to drawing everything; the fill still owed is stored.
    void endDamage() {
        settleFill();
        m_damageActive = false;
        m_skipOutside = false;
    }

    /// With false, every frame is drawn whole; lets tests compare both ways.
    void setDamageTracking(bool on) { m_damageTracking = on; }

    /// Whether the current frame draws any pixel of [x0, x1) × [y0, y1): an element wholly outside
    /// it is skipped.
    bool needsDrawing(s64 x0, s64 y0, s64 x1, s64 y1) const {
        return !m_skipOutside || m_damage.intersects(x0, y0, x1, y1);
    }

    /// What the current frame redraws; null while it draws everything.
    const Region* damage() const { return m_damageActive ? &m_damage : nullptr; }

    // ------------------------------------------------------------ paint extents

    /// Starts measuring what the drawing calls cover: from here to endExtent, the box of every
    /// pixel they draw or would draw in a frame drawn whole (after the scissor, whatever the
    /// damage). Measurements nest: returns the one running, which endExtent takes back.
    detail::Area beginExtent() {
        const detail::Area outer = m_extent;
        m_extent = {0, 0, 0, 0};
        return outer;
    }

    /// The box measured since beginExtent returned `outer`, which then goes on, widened by it.
    detail::Area endExtent(const detail::Area& outer) {
        const detail::Area inner = m_extent;
        m_extent = outer;
        noteExtentBox(inner);
        return inner;
    }

    // ------------------------------------------------------------ damage check

    /// With true, each frame drawn by damage is also drawn whole into a second buffer (every
    /// drawing call twice, nothing skipped) and the two are compared at its end: the first
    /// difference, the proof that some element reported less change than it showed, goes to
    /// `onMismatch` (by default the debug output, where the simulator fails the run on it) with
    /// the pixel, the box of the differing pixels and who drew there. Off, it costs a branch per
    /// drawing call.
    void setDamageCheck(bool on, std::function<void(const std::string& message)> onMismatch = {}) {
        m_checkDamage = on;
        m_onMismatch = std::move(onMismatch);
        m_mismatchReported = false;
        if (on) return;
        // Off inside a checked frame: the rest of it is not checked, and nothing draws into the
        // shadows freed here.
        m_check = nullptr;
        m_skipOutside = m_damageActive;
        for (Shadow& s : m_shadows) s = Shadow{};
    }
    bool damageCheck() const { return m_checkDamage; }

    /// Whether the frame being drawn is checked: then what draws says so with setDrawer.
    bool checkingFrame() const { return m_check != nullptr; }

    /// Names what the drawing calls draw from now on ("list-item \"Count 4\"") for the check's
    /// message; returns the drawer before, which the caller sets back when done.
    u32 setDrawer(std::string name) {
        if (m_check == nullptr) return 0;
        const u32 before = m_check->drawer;
        m_check->drawers.push_back(std::move(name));
        m_check->drawer = static_cast<u32>(m_check->drawers.size() - 1);
        return before;
    }
    void restoreDrawer(u32 drawer) {
        if (m_check != nullptr) m_check->drawer = drawer;
    }

    // ------------------------------------------------------------ layer and frames

    void init() {
        m_checkDamage = checkRequested() || m_checkDamage;
        m_display.open([this]() -> Result {
            if (const Result rc = setInitialize(); R_FAILED(rc)) return rc;
            if (const Result rc = m_fonts.load(); R_FAILED(rc)) return rc;
            setExit();
            return 0;
        });
    }

    /// The layer's box on the screen grid: the panel's, or the HUD's the main loop last set.
    const HudGeometry& geometry() const { return m_display.geometry(); }

    /// Moves the layer to `box` (fitted to the screen) and gives it framebuffers of the box's size
    /// when that changed (framework-internal: the main loop calls it between frames as the current
    /// screen changes between panel and HUD). Without the layer, no frame can be shown: a failure
    /// is fatal, as in init.
    void setGeometry(const HudGeometry& requested) {
        if (m_display.setGeometry(requested)) m_history.forgetBuffers();
    }

    /// Releases what init created; results are ignored. The renderer is not initialised again.
    void exit() { m_display.close(); }

    /// Buffers are not cleared here: the caller fills or clears them.
    void startFrame() {
        m_currentFramebuffer = m_display.beginFrame();
        m_history.startFrame();
    }

    /// Waiting before queueing ends every frame on a vertical sync, which paces the main loop.
    void endFrame() {
        recordFrame();
        m_display.endFrame();
        m_currentFramebuffer = nullptr;
    }

    void waitForVSync() { m_display.waitForVSync(); }

    /// Whoever gets the buffer may read or write it: the fill still owed is stored first.
    void* getCurrentFramebuffer() {
        settleFill();
        return m_currentFramebuffer;
    }

    /// Byte size of one buffer.
    size_t getFramebufferSize() const { return m_display.bufferSize(); }

    // ------------------------------------------------------------ fonts and text

    /// Loads the standard, the language's local and the extension font; 0 or the first failure.
    Result initFonts() { return m_fonts.load(); }

    /// The font that draws `cp`: the extension font whenever it has the character, the local font
    /// for what the standard font lacks, else the standard font (whose missing-glyph box is drawn
    /// for characters that no font has). `local` is null without a local font.
    static stbtt_fontinfo* selectFont(stbtt_fontinfo* ext, stbtt_fontinfo* standard, stbtt_fontinfo* local,
                                      u32 cp) {
        return detail::selectFont(ext, standard, local, cp);
    }

    /// Draws UTF-8 `string` with its first baseline at y, lines `fontSize` apart, and returns the
    /// widest line's pen movement and the distance from the first to the last baseline. A colour
    /// with alpha 0 only measures. With `maxWidth` > 0 drawing stops before the first character
    /// that starts more than `maxWidth` pixels right of x. Invalid UTF-8 ends the text.
    std::pair<u32, u32> drawString(const char* string, bool monospace, s32 x, s32 y, float fontSize, Color color,
                                   ssize_t maxWidth) {
        if (color.a == 0 || m_backend != nullptr || m_currentFramebuffer == nullptr)
            return detail::layoutText(m_fonts, string, monospace, x, y, fontSize, maxWidth,
                                      [&](const detail::Glyph& glyph, s64 penX, s64 penY) {
                                          if (m_backend != nullptr && color.a != 0 && glyph.marks)
                                              backendGlyph(glyph, penX + glyph.left, penY + glyph.top, color);
                                      });
        // The glyphs of a line are drawn together, one pass over the runs they cover.
        detail::GlyphLine line;
        s64 lineY = 0;
        const auto result = detail::layoutText(
            m_fonts, string, monospace, x, y, fontSize, maxWidth,
            [&](const detail::Glyph& glyph, s64 penX, s64 penY) __attribute__((always_inline)) {
                if (!glyph.marks) return;
                const s64 left = penX + glyph.left, top = penY + glyph.top;
                if (!needsDrawing(left, top, left + glyph.width, top + glyph.height)) {
                    // Skipped, but still where the text lies.
                    noteExtent(m_clip.intersect(left, top, left + glyph.width, top + glyph.height));
                    return;
                }
                if (!line.empty() && (penY != lineY || line.full())) {
                    drawLine(line, color);
                    line.clear();
                }
                lineY = penY;
                line.add(glyph, left, top);
            });
        drawLine(line, color);
        return result;
    }

    /// What drawString would return for `string`, drawing nothing: the widest line's pen movement
    /// and the distance from the first baseline to the last.
    std::pair<u32, u32> measureString(const char* string, bool monospace, float fontSize, ssize_t maxWidth = 0) {
        return detail::layoutText(m_fonts, string, monospace, 0, 0, fontSize, maxWidth,
                                  [](const detail::Glyph&, s64, s64) {});
    }

    /// The pixels that drawString(string, monospace, x, y, fontSize, colour, maxWidth) may mark, as
    /// the box around its glyphs (empty when it marks none), whatever the colour, the scissor and
    /// the damage: lets an element skip a text that lies outside what a frame redraws.
    detail::Area textInk(const char* string, bool monospace, s32 x, s32 y, float fontSize, ssize_t maxWidth = 0) {
        s64 x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        detail::layoutText(m_fonts, string, monospace, x, y, fontSize, maxWidth,
                           [&](const detail::Glyph& glyph, s64 penX, s64 penY) {
                               if (!glyph.marks) return;
                               const s64 left = penX + glyph.left, top = penY + glyph.top;
                               x0 = std::min(x0, left);
                               y0 = std::min(y0, top);
                               x1 = std::max(x1, left + glyph.width);
                               y1 = std::max(y1, top + glyph.height);
                           });
        if (x0 >= x1 || y0 >= y1) return {0, 0, 0, 0};
        const detail::Area all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        return all.intersect(x0, y0, x1, y1);
    }

    /// Draws `string` with its first baseline at y, placed across the box [x, x + boxWidth) by
    /// `align` (its widest line is what is aligned; a text wider than the box starts at x), and
    /// returns its size as drawString does.
    std::pair<u32, u32> drawStringAligned(const char* string, bool monospace, s32 x, s32 y, s32 boxWidth,
                                          float fontSize, Color color, Align align) {
        const u32 textWidth = align == Align::Left ? 0 : measureString(string, monospace, fontSize).first;
        return drawString(string, monospace, alignedX(align, x, boxWidth, textWidth), y, fontSize, color, 0);
    }

    /// A copy of `string` cut to the longest prefix narrower than `maxLength`, followed by "…".
    /// Meant for texts already known to be too wide: it always drops at least the last character.
    std::string limitStringLength(std::string string, bool monospace, float fontSize, s32 maxLength) {
        return detail::limitStringLength(m_fonts, std::move(string), monospace, fontSize, maxLength);
    }

    /// How many glyphs have been rasterised so far in this process (framework-internal).
    static size_t cachedGlyphCount() { return detail::GlyphCache::get().size(); }

    /// The glyph cache's heap bytes per pixel of the glyphs it holds (framework-internal).
    static double glyphCacheBytesPerPixel() {
        const detail::GlyphCache& cache = detail::GlyphCache::get();
        return cache.pixels() == 0 ? 0.0 : static_cast<double>(cache.bytes()) / static_cast<double>(cache.pixels());
    }

    /// Empties the glyph cache (framework-internal): lets a fuzzer start every input from the same
    /// state without the cache growing for the whole run. No glyph may be in use.
    static void clearGlyphCache() { detail::GlyphCache::get().clear(); }

private:
    static constexpr u32 NoPixel = 0xFFFFFFFF;

    /// The damage check starts on where the environment asks for it (VIREO_CHECK_DAMAGE=1, which
    /// the host console sets for `vireo-sim --check-damage`), and damage tracking off where it
    /// says VIREO_DAMAGE_TRACKING=0 (tests that compare whole runs drawn both ways); the console's
    /// has no such variables.
    Renderer() : m_damageTracking(!environmentIs("VIREO_DAMAGE_TRACKING", '0')), m_checkDamage(checkRequested()) {}

    static bool environmentIs(const char* name, char value) {
        const char* v = std::getenv(name);
        return v != nullptr && v[0] == value;
    }
    static bool checkRequested() { return environmentIs("VIREO_CHECK_DAMAGE", '1'); }

    /// Inlined into every drawing call; the rebuild after a size change is not.
    [[gnu::always_inline]] const detail::Swizzle& currentSwizzle() {
        if (m_swizzle.width != cfg::FramebufferWidth || m_swizzle.height != cfg::FramebufferHeight) [[unlikely]]
            resize();
        return m_swizzle;
    }

    [[gnu::noinline]] void resize() {
        updateClip();
        m_swizzle.build(cfg::FramebufferWidth, cfg::FramebufferHeight);
    }

    /// What a drawing call may touch: the framebuffer intersected with the top scissor rectangle,
    /// whose far edges are inside. Nothing outside a frame.
    detail::Area drawableArea() {
        if (m_currentFramebuffer == nullptr) return {0, 0, 0, 0};
        currentSwizzle();
        return m_clip;
    }

    /// m_clip after a change of the scissor stack or of the framebuffer size.
    void updateClip() {
        const detail::Area screen{0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight};
        const ScissoringConfig* s = currentScissor();
        m_clip = s == nullptr ? screen : screen.intersect(s->x, s->y, s64(s->x) + s->w + 1, s64(s->y) + s->h + 1);
    }

    /// The current buffer as the drawing calls reach it, the fill owed where `touched` meets it
    /// stored first (see OwedFill): no drawing call can draw under a fill still to come.
    detail::Canvas canvas(const detail::Area& touched = detail::OwedFill::Everywhere) {
        return m_owed.settled(detail::canvasOf(static_cast<u16*>(m_currentFramebuffer), currentSwizzle()), touched);
    }

    /// Stores all the fill still owed.
    void settleFill() {
        if (!m_owed.empty()) canvas();
    }

    /// How the current frame is drawn, for the frame history.
    detail::FrameHistory::Target frameTarget() const {
        return {m_currentFramebuffer, s_opacity, cfg::FramebufferWidth, cfg::FramebufferHeight};
    }

    /// f(word) for the framebuffer word of an on-screen, unscissored pixel of the current frame.
    template <typename F>
    void forPixel(s32 x, s32 y, F&& f) {
        if (m_currentFramebuffer == nullptr) return;
        const u32 offset = getPixelOffset(x, y);
        if (offset == NoPixel) return;
        noteExtent({x, y, x + 1, y + 1});
        if (m_check) [[unlikely]]
            f(m_check->shadow + offset);
        if (m_damageActive && !m_damage.intersects(x, y, s64(x) + 1, s64(y) + 1)) return;
        f(canvas({x, y, x + 1, y + 1}).fb + offset);
    }

    /// The glyph for the pixel backend, as coverage bytes whose upper 4 bits are the levels.
    void backendGlyph(const detail::Glyph& glyph, s64 left, s64 top, Color color) {
        std::vector<u8> coverage(glyph.levels.get(), glyph.levels.get() + glyph.pixels());
        for (u8& c : coverage) c = static_cast<u8>(c << 4);
        m_backend->drawGlyph(coverage.data(), glyph.width, glyph.height, left, top, color);
    }

    /// f(canvas, part) for each non-empty part of `area` that the frame draws, once the fill owed
    /// where f may change pixels (`touched`, by default the area) is stored; checked, also
    /// f(shadow, area) for the frame drawn whole.
    template <typename F>
    [[gnu::always_inline]] void forEachArea(const detail::Area& area, F&& f) {
        if (area.empty()) return;
        noteExtent(area);
        forEachPart(area, area, f);
    }
    template <typename F>
    [[gnu::always_inline]] void forEachArea(const detail::Area& area, const detail::Area& touched, F&& f) {
        if (area.empty()) return;
        noteExtent(area.intersect(touched.x0, touched.y0, touched.x1, touched.y1));
        forEachPart(area, touched, f);
    }
    template <typename F>
    [[gnu::always_inline]] void forEachPart(const detail::Area& area, const detail::Area& touched, F&& f) {
        if (m_check) [[unlikely]] {
            f(detail::canvasOf(m_check->shadow, currentSwizzle()), area);
        }
        if (!m_damageActive) return f(canvas(touched), area);
        // Most calls of a frame that redraws a little lie wholly outside it.
        const detail::Area& b = m_damage.bounds();
        if (m_damage.empty() || area.x1 <= b.x0 || b.x1 <= area.x0 || area.y1 <= b.y0 || b.y1 <= area.y0) return;
        const detail::Canvas drawn = canvas(touched);
        for (const detail::Area& d : m_damage) {
            const detail::Area part = area.intersect(d.x0, d.y0, d.x1, d.y1);
            if (!part.empty()) f(drawn, part);
        }
    }

    /// Widens the box of the current paint extent by `a` (see beginExtent).
    [[gnu::always_inline]] void noteExtent(const detail::Area& a) {
        if (a.empty()) return;
        if (m_check) [[unlikely]]
            m_check->calls.push_back({m_check->drawer, a});
        noteExtentBox(a);
    }

    /// At the end of a frame: the fill still owed is stored, the check done, the frame recorded.
    void recordFrame() {
        settleFill();
        m_damageActive = false;
        m_skipOutside = false;
        if (m_checkDamage) [[unlikely]]
            finishCheck();
        m_history.recordFrame(frameTarget());
    }

    void noteExtentBox(const detail::Area& a) {
        if (a.empty()) return;
        detail::Area& e = m_extent;
        e = e.empty() ? a : detail::Area{std::min(e.x0, a.x0), std::min(e.y0, a.y0), std::max(e.x1, a.x1), std::max(e.y1, a.y1)};
    }

    /// The damage check's state for the frame being checked.
    struct DamageCheck {
        u16* shadow = nullptr;  // the current buffer as drawn whole
        u32 drawer = 0;         // index into drawers
        std::vector<std::string> drawers{"the screen"};
        struct Call {
            u32 drawer;
            detail::Area area;
        };
        std::vector<Call> calls;
        void fill(size_t words, u16 word) { detail::fillWords(shadow, words, word); }
    };

    /// What a buffer would hold had every frame been drawn whole.
    struct Shadow {
        const void* buffer = nullptr;
        std::vector<u16> words;
    };

    Shadow* shadowOf(const void* buffer) {
        for (Shadow& s : m_shadows)
            if (s.buffer == buffer && s.words.size() == getFramebufferSize() / 2) return &s;
        return nullptr;
    }

    /// A frame by damage starts: its whole drawing goes into the buffer's shadow as well. Without
    /// one (the check turned on since the buffer was last drawn whole) the frame is not checked.
    void startCheck() {
        Shadow* s = shadowOf(m_currentFramebuffer);
        if (s == nullptr) return;
        m_checkState.shadow = s->words.data();
        m_checkState.drawer = 0;
        m_checkState.drawers.resize(1);
        m_checkState.calls.clear();
        m_check = &m_checkState;
    }

    /// At a frame's end: a checked one is compared with its shadow; one drawn whole is its
    /// buffer's shadow from now on.
    void finishCheck() {
        if (m_currentFramebuffer == nullptr) return;
        const u16* real = static_cast<const u16*>(m_currentFramebuffer);
        if (m_check == nullptr) {
            Shadow* s = shadowOf(m_currentFramebuffer);
            if (s == nullptr) {
                s = &m_shadows[m_shadowNext++ % m_shadows.size()];
                s->buffer = m_currentFramebuffer;
                s->words.resize(getFramebufferSize() / 2);
            }
            std::copy_n(real, s->words.size(), s->words.data());
            return;
        }
        DamageCheck& c = *m_check;
        m_check = nullptr;
        if (m_mismatchReported || std::equal(real, real + getFramebufferSize() / 2, c.shadow)) return;
        const detail::Swizzle& swizzle = currentSwizzle();
        s32 firstX = -1, firstY = -1;
        detail::Area box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        s64 count = 0;
        for (s32 y = 0; y < cfg::FramebufferHeight; y++)
            for (s32 x = 0; x < cfg::FramebufferWidth; x++) {
                const u32 o = swizzle.column[x] + swizzle.row[y];
                if (real[o] == c.shadow[o]) continue;
                if (count++ == 0) firstX = x, firstY = y;
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
            }
        if (count == 0) return;  // only bytes beyond the visible area
        m_mismatchReported = true;
        const u32 o = swizzle.column[firstX] + swizzle.row[firstY];
        // Who drew the pixel last in the frame drawn whole.
        std::string drawer = "nothing drawn in this frame";
        for (auto it = c.calls.rbegin(); it != c.calls.rend(); ++it)
            if (it->area.contains(firstX, firstY)) {
                drawer = c.drawers[it->drawer];
                break;
            }
        char text[256];
        std::snprintf(text, sizeof text,
                      "drawn by damage, pixel (%d, %d) is #%04x where the frame drawn whole has #%04x; %lld pixels "
                      "differ, within x %d to %d, y %d to %d; drawn there: ",
                      firstX, firstY, real[o], c.shadow[o], static_cast<long long>(count), box.x0, box.x1 - 1, box.y0,
                      box.y1 - 1);
        const std::string message = text + drawer;
        if (m_onMismatch) {
            m_onMismatch(message);
        } else {
            const std::string line = "vireo-damage " + message;
            svcOutputDebugString(line.data(), line.size());
        }
    }

    void drawLine(const detail::GlyphLine& line, Color color) {
        if (line.empty()) return;
        m_lineRuns.prepare(cfg::FramebufferWidth);
        const detail::Area all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
        forEachArea(drawableArea(), all.intersect(line.x0(), line.y0(), line.x1(), line.y1()),
                    [&](const detail::Canvas& canvas, const detail::Area& area) {
                        detail::drawLine(canvas, area, line, color, m_lineRuns);
                    });
    }

    detail::Display m_display;
    detail::FrameHistory m_history;
    detail::OwedFill m_owed;  // what fillScreen has not stored yet, inside m_damage
    void* m_currentFramebuffer = nullptr;
    std::stack<ScissoringConfig> m_scissoringStack;
    detail::Area m_clip{0, 0, 0, 0};  // the framebuffer and the top scissor rectangle intersected, for every pixel
    detail::Fonts m_fonts;
    detail::Swizzle m_swizzle;
    detail::LineRuns m_lineRuns;
    PixelBackend* m_backend = nullptr;

    // Damage: what the current frame redraws.
    bool m_damageActive = false;
    bool m_skipOutside = false;  // the frame is by damage and unchecked: what lies outside is skipped
    bool m_damageTracking = true;
    detail::Area m_extent{0, 0, 0, 0};  // see beginExtent

    // The damage check (setDamageCheck); m_check is set while a frame is checked.
    bool m_checkDamage = false;
    bool m_mismatchReported = false;
    std::function<void(const std::string&)> m_onMismatch;
    DamageCheck* m_check = nullptr;
    DamageCheck m_checkState;
    std::array<Shadow, 4> m_shadows;
    u32 m_shadowNext = 0;
    Region m_damage;

    static inline float s_opacity = 1.0f;
    static inline u8 s_scaledAlpha[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};  // at opacity 1
};

}  // namespace vro::gfx
