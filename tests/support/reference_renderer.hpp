// The renderer's drawing rules written out literally, pixel by pixel: offset formula, scissor
// test and float blend for every pixel. It is the oracle for the renderer's fast paths: tests
// and benchmarks install it in the renderer, which then hands every drawing call to it while
// keeping its own frame, scissor stack, opacity, fonts and text layout.
#pragma once

#include <vireo.hpp>

#include <algorithm>

namespace vireo::test {

// Apart from fillScreen, every write ends in pixelAt, which yields null for a pixel that must stay
// untouched. The shapes reduce to setPixelBlendDst, so the blend rule lives in one place.
class ReferenceRenderer : public vro::gfx::PixelBackend {
public:
    using Color = vro::Color;

    explicit ReferenceRenderer(vro::gfx::Renderer& renderer) : m_renderer(renderer) {}

    /// The word of pixel (x, y) in the block-linear layout.
    static u32 blockLinearIndex(s32 x, s32 y) {
        const u32 ux = static_cast<u32>(x), uy = static_cast<u32>(y);
        // A block is 32 x 128 pixels, 8192 bytes, and the width is rounded up to whole blocks.
        // With a width of 448 (14 blocks a row), pixel (33, 130) lies at 14 * 8192 + 8192 + 64 + 2
        // = 122946 bytes, word 61473.
        const u32 offset = (uy / 128) * ((vro::cfg::FramebufferWidth + 31) / 32) * 8192 + (ux / 32) * 8192 +
                           ((uy % 128) / 16) * 1024 + ((uy % 16) / 8) * 512 + ((ux % 32) / 16) * 256 +
                           ((uy % 8) / 2) * 64 + ((ux % 16) / 8) * 32 + (uy % 2) * 16 + (ux % 8) * 2;
        return offset / 2;
    }

    /// The sentinel when the top scissor rectangle excludes the pixel; callers check the bounds.
    u32 getPixelOffset(s32 x, s32 y) const {
        if (const vro::gfx::ScissoringConfig* s = m_renderer.currentScissor()) {
            // The far edges count as inside: x 10 with w 5 lets columns 10 to 15 through. The sums
            // are 64-bit so that a huge rectangle cannot wrap.
            if (x < s->x || y < s->y || s64(x) > s64(s->x) + s->w || s64(y) > s64(s->y) + s->h) return 0xFFFFFFFF;
        }
        return blockLinearIndex(x, y);
    }

    // alpha weighs dst, the new colour, and src is what lies underneath. It must be 0 to 15, or 15
    // - alpha wraps. The result is truncated: src 3, dst 15, alpha 8 give (120 + 21) / 15 = 9.4,
    // so 9.
    static u8 blendColor(u8 src, u8 dst, u8 alpha) {
        const u8 oneMinusAlpha = static_cast<u8>(15 - alpha);
        return static_cast<u8>(static_cast<int>(static_cast<float>(dst * alpha + src * oneMinusAlpha) / 15.0f));
    }

    // The alphas add up and stop at 15, the largest value of the 4-bit field: 8 over 10 gives 15.
    static u16 blendDst(u16 under, Color color) {
        const Color src(under);
        return Color(blendColor(src.r, color.r, color.a), blendColor(src.g, color.g, color.a),
                     blendColor(src.b, color.b, color.a), static_cast<u8>(std::min(color.a + src.a, 15)))
            .rgba;
    }

    // Unlike blendDst, this keeps the alpha already in the framebuffer.
    static u16 blendSrc(u16 under, Color color) {
        const Color src(under);
        return Color(blendColor(src.r, color.r, color.a), blendColor(src.g, color.g, color.a),
                     blendColor(src.b, color.b, color.a), static_cast<u8>(src.a))
            .rgba;
    }

    void setPixel(s32 x, s32 y, Color color) override {
        if (u16* fb = pixelAt(x, y)) *fb = color.rgba;
    }

    void setPixelBlendDst(s32 x, s32 y, Color color) override {
        if (u16* fb = pixelAt(x, y)) *fb = blendDst(*fb, color);
    }

    void setPixelBlendSrc(s32 x, s32 y, Color color) override {
        if (u16* fb = pixelAt(x, y)) *fb = blendSrc(*fb, color);
    }

    /// Columns outer, rows inner. Columns and rows outside the framebuffer would be dropped by
    /// every pixel write, so the loops skip them; that also keeps huge sizes from overflowing.
    void drawRect(s32 x, s32 y, s32 w, s32 h, Color color) override {
        if (w <= 0 || h <= 0) return;
        // Clipping x -5 with w 10 leaves columns 0 to 4; a rectangle wholly outside leaves an
        // empty range.
        const s64 x0 = std::max<s64>(x, 0), x1 = std::min<s64>(s64(x) + w, vro::cfg::FramebufferWidth);
        const s64 y0 = std::max<s64>(y, 0), y1 = std::min<s64>(s64(y) + h, vro::cfg::FramebufferHeight);
        for (s64 px = x0; px < x1; px++)
            for (s64 py = y0; py < y1; py++) setPixelBlendDst(static_cast<s32>(px), static_cast<s32>(py), color);
    }

    // Both forms blend some pixels more than once, which shows with a translucent colour, so the
    // repeats are part of the result. A filled circle of radius 1 covers 3 x 3 pixels and blends
    // its centre twice.
    void drawCircle(s32 centerX, s32 centerY, u16 radius, bool filled, Color color) override {
        const s64 cx = centerX, cy = centerY;
        if (filled) {
            s64 x = radius, y = 0;
            s64 radiusError = 0, xChange = 1 - 2 * s64(radius), yChange = 0;
            while (x >= y) {
                for (s64 i = cx - x; i <= cx + x; i++) {
                    blendChecked(i, cy + y, color);
                    blendChecked(i, cy - y, color);
                }
                for (s64 i = cx - y; i <= cx + y; i++) {
                    blendChecked(i, cy + x, color);
                    blendChecked(i, cy - x, color);
                }
                y++;
                radiusError += yChange;
                yChange += 2;
                // radiusError is x * x - radius * radius + y * (y - 1) here, kept up by adding
                // differences instead of multiplying. With radius 2, x stays at 2 for y 1 (0 - 3)
                // and drops to 1 at y 2 (4 - 3 > 0).
                if (2 * radiusError + xChange > 0) {
                    x--;
                    radiusError += xChange;
                    xChange += 2;
                }
            }
        } else {
            s64 x = radius, y = 0, err = 0;
            while (x >= y) {
                blendChecked(cx + x, cy + y, color);
                blendChecked(cx + y, cy + x, color);
                blendChecked(cx - y, cy + x, color);
                blendChecked(cx - x, cy + y, color);
                blendChecked(cx - x, cy - y, color);
                blendChecked(cx - y, cy - x, color);
                blendChecked(cx + y, cy - x, color);
                blendChecked(cx + x, cy - y, color);
                // Each pass takes one step, either y outwards or x inwards. Where y is 0 or equals
                // x, the eight mirrored points fall on four, each blended twice.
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

    void fillScreen(Color color) override {
        auto* fb = static_cast<u16*>(m_renderer.getCurrentFramebuffer());
        if (fb == nullptr) return;
        // The size is in bytes, two to a pixel. Every word gets the same value, so the block
        // layout does not matter, and the scissor is not consulted.
        const size_t words = m_renderer.getFramebufferSize() / 2;
        for (size_t i = 0; i < words; i++) fb[i] = color.rgba;
    }

    void drawGlyph(const u8* coverage, int width, int height, s64 left, s64 top, Color color) override {
        for (int bmpY = 0; bmpY < height; bmpY++) {
            for (int bmpX = 0; bmpX < width; bmpX++) {
                // Coverage drops from 8 bits to 4, so values below 16 draw nothing and values from
                // 240 up count as full.
                const u8 v = static_cast<u8>(coverage[bmpY * width + bmpX] >> 4);
                if (v == 0) continue;
                const s64 px = left + bmpX, py = top + bmpY;
                if (!onScreen(px, py)) continue;
                // Full coverage stores the colour with its own alpha, without blending, even when
                // that colour is translucent.
                if (v == 15) {
                    setPixel(static_cast<s32>(px), static_cast<s32>(py), color);
                } else {
                    Color edge = color;
                    // The edge's alpha shrinks with the coverage and is truncated: alpha 8 at
                    // coverage 7 gives 3.73, so 3.
                    edge.a = static_cast<u16>(static_cast<u8>((color.a / 15.0f) * v));
                    setPixelBlendDst(static_cast<s32>(px), static_cast<s32>(py), edge);
                }
            }
        }
    }

private:
    static bool onScreen(s64 x, s64 y) {
        return x >= 0 && y >= 0 && x < vro::cfg::FramebufferWidth && y < vro::cfg::FramebufferHeight;
    }

    u16* pixelAt(s32 x, s32 y) const {
        // The bounds come first because blockLinearIndex casts to unsigned, where a negative
        // coordinate would become a huge offset.
        if (!onScreen(x, y)) return nullptr;
        auto* fb = static_cast<u16*>(m_renderer.getCurrentFramebuffer());
        if (fb == nullptr) return nullptr;
        const u32 offset = getPixelOffset(x, y);
        if (offset == 0xFFFFFFFF) return nullptr;
        return fb + offset;
    }

    void blendChecked(s64 x, s64 y, Color color) {
        // The test is made on 64-bit values, since narrowing first could wrap a far-off point back
        // onto the screen.
        if (onScreen(x, y)) setPixelBlendDst(static_cast<s32>(x), static_cast<s32>(y), color);
    }

    vro::gfx::Renderer& m_renderer;
};

/// Draws through the reference for as long as it lives.
class ReferenceDrawing {
public:
    explicit ReferenceDrawing(vro::gfx::Renderer& renderer) : m_renderer(renderer), m_reference(renderer) {
        // The renderer holds a pointer into this object, so the renderer must outlive it for the
        // destructor to unhook it.
        m_renderer.setPixelBackend(&m_reference);
    }
    // This clears the backend instead of restoring an earlier one, so with two nested objects the
    // end of the inner one also ends the outer one's effect.
    ~ReferenceDrawing() { m_renderer.setPixelBackend(nullptr); }
    // A copy would unhook the backend on its destruction while the original still counts on it.
    ReferenceDrawing(const ReferenceDrawing&) = delete;
    ReferenceDrawing& operator=(const ReferenceDrawing&) = delete;

    ReferenceRenderer& reference() { return m_reference; }

private:
    vro::gfx::Renderer& m_renderer;
    ReferenceRenderer m_reference;
};

}  // namespace vireo::test
