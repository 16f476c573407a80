/*
 * Draws a debugging overlay into an RGBA picture: element outlines and kinds, the areas last
 * redrawn, the focus, the element under the mouse and a text panel. setReport parses a report and
 * places its nodes, and setRedraw stores what the last frame redrew; draw reads both and changes
 * neither. Element rectangles are in framebuffer pixels, the mouse is on the screen grid and the
 * target may have another size, so draw converts between the three. Pixels pass through blend,
 * which clips, so callers may hand over shapes that stick out of the picture. Text comes from
 * glyph bitmaps that are rasterised on first use and then cached.
 */
#include "inspector.hpp"

#include <stb/stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifndef VIREO_INSPECTOR_FONT
// A build can define this to name another font file; it is read when an Inspector is constructed.
#define VIREO_INSPECTOR_FONT "/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf"
#endif

namespace vireo::sim {

namespace {

// Red, green, blue and alpha, each 0 to 255. fill passes the alpha on as the blend weight, so
// RedrawFill with 64 tints what lies below by about a quarter, while the line colours with 255
// cover it.
struct Colour {
    u8 rgba[4];
};
constexpr Colour Outline{{80, 200, 255, 255}};
constexpr Colour LabelInk{{170, 232, 255, 255}};
constexpr Colour LabelBack{{0, 0, 0, 170}};
constexpr Colour RedrawFill{{255, 40, 40, 64}};
constexpr Colour RedrawLine{{255, 70, 70, 255}};
constexpr Colour Focus{{255, 210, 0, 255}};
constexpr Colour HoverFill{{255, 0, 255, 56}};
constexpr Colour HoverLine{{255, 90, 255, 255}};
constexpr Colour BoxBack{{14, 16, 24, 224}};
constexpr Colour Ink{{240, 240, 240, 255}};
constexpr Colour Dim{{150, 156, 170, 255}};

// Mixes one pixel by alpha / 255 and drops points outside the image, which lets glyphs run over an
// edge. The signs are tested before the casts to unsigned.
void blend(Image& img, s32 x, s32 y, const u8 c[4], u32 alpha) {
    if (x < 0 || y < 0 || u32(x) >= img.width || u32(y) >= img.height || alpha == 0) return;
    u8* p = &img.pixels[(size_t(y) * img.width + u32(x)) * 4];
    // Adding 127 rounds to the nearest value instead of down: 255 at alpha 64 over 0 gives (16320
    // + 127) / 255 = 64.
    for (int k = 0; k < 3; ++k) p[k] = u8((c[k] * alpha + p[k] * (255 - alpha) + 127) / 255);
    p[3] = 255;
}

// Covers the half-open area [x0, x1) x [y0, y1) after clipping it to the image; an empty or
// reversed rectangle draws nothing.
void fill(Image& img, s32 x0, s32 y0, s32 x1, s32 y1, const Colour& c) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, s32(img.width));
    y1 = std::min(y1, s32(img.height));
    for (s32 y = y0; y < y1; ++y)
        for (s32 x = x0; x < x1; ++x) blend(img, x, y, c.rgba, c.rgba[3]);
}

/// A frame `t` pixels thick just inside [x0, x1) x [y0, y1).
void frame(Image& img, s32 x0, s32 y0, s32 x1, s32 y1, s32 t, const Colour& c) {
    // At most half of each side, rounded up, so that a thick line never leaves a small rectangle:
    // a width of 1 still gets a line of 1. An empty rectangle gives 0 and is left out.
    t = std::min({t, (x1 - x0 + 1) / 2, (y1 - y0 + 1) / 2});
    if (t <= 0) return;
    fill(img, x0, y0, x1, y0 + t, c);
    fill(img, x0, y1 - t, x1, y1, c);
    // The sides begin below the top bar and end above the bottom one, so the corners are not
    // blended a second time.
    fill(img, x0, y0 + t, x0 + t, y1 - t, c);
    fill(img, x1 - t, y0 + t, x1, y1 - t, c);
}

/// One code point of UTF-8 at `i`, which moves past it; a stray byte is U+FFFD.
u32 nextCodePoint(std::string_view s, size_t& i) {
    // The caller must ensure i < s.size(). At least this byte is consumed, so loops over a text
    // always end.
    const u8 b = u8(s[i++]);
    if (b < 0x80) return b;
    const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    // The mask keeps the payload bits of the first byte. For E2 80 A6, more is 2 and the mask
    // 0x0F, so cp goes 0x2, 0x80, 0x2026.
    u32 cp = b & (0x3F >> more);
    for (int k = 0; k < more; ++k) {
        // The byte that breaks the sequence is not consumed; the next call decodes it as a start
        // of its own.
        if (i >= s.size() || (u8(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = cp << 6 | (u8(s[i++]) & 0x3F);
    }
    return cp;
}

std::string quoted(const std::string& text) { return "\u201C" + text + "\u201D"; }

std::string describeRect(const host::Rect& r) {
    return "x " + std::to_string(r.x) + ", y " + std::to_string(r.y) + ", " + std::to_string(r.w) + " \u00D7 " +
           std::to_string(r.h);
}

}  // namespace

Inspector::Inspector() {
    std::ifstream in(VIREO_INSPECTOR_FONT, std::ios::binary);
    // stb_truetype keeps a pointer to these bytes instead of copying them, so m_font must stay
    // unchanged as long as m_fontInfo is used.
    m_font.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto* info = new stbtt_fontinfo;
    // A file that cannot be opened leaves m_font empty, and the -1 then keeps stb_truetype from
    // reading it.
    const int offset = m_font.empty() ? -1 : stbtt_GetFontOffsetForIndex(m_font.data(), 0);
    if (offset >= 0 && stbtt_InitFont(info, m_font.data(), offset)) {
        m_fontInfo = info;
    } else {
        delete info;
        std::fprintf(stderr, "vireo-sim: the inspector has no font ('%s' is unreadable): it shows no text\n",
                     VIREO_INSPECTOR_FONT);
    }
}

// The cast restores the type that the constructor allocated, since a void pointer cannot be
// deleted. Without a font it is null, and deleting null does nothing.
Inspector::~Inspector() { delete static_cast<stbtt_fontinfo*>(m_fontInfo); }

void Inspector::setReport(std::string_view report, u64 tooLarge) {
    m_tooLarge = tooLarge;
    m_haveScreen = !report.empty() && host::parseScreenReport(report, m_screen);
    // Drops whatever a failed parse may have left, so that the placement below starts from an
    // empty screen.
    if (!m_haveScreen) m_screen = {};
    // The placements carry node pointers, so they are rebuilt each time m_screen changes. Pointers
    // taken from elementAt should not be kept across this call.
    m_placed = host::placeNodes(m_screen);
}

void Inspector::clear() {
    setReport({});
    m_redraw = {};
}

const host::ScreenNode* Inspector::elementAt(s32 x, s32 y) const {
    for (auto it = m_placed.rbegin(); it != m_placed.rend(); ++it) {
        const host::Rect& v = it->visible;
        // Right and bottom edges are outside: x 10 with width 5 holds 10 to 14, so neighbours that
        // touch never both match.
        if (!v.empty() && x >= v.x && x < v.x + v.w && y >= v.y && y < v.y + v.h) return it->node;
    }
    return nullptr;
}

std::string Inspector::summary() const {
    // Tested first, because an oversized report comes without its text and would otherwise read as
    // no report at all.
    if (m_tooLarge) return "inspector: screen report too large";
    if (!m_haveScreen) return "inspector: no screen report";
    if (!m_screen.shown) return "inspector: hidden";
    return "inspector: " + std::to_string(m_placed.size()) + (m_placed.size() == 1 ? " element" : " elements");
}

const Inspector::Glyph& Inspector::glyph(u32 codePoint, int pixelHeight) const {
    // The entry is made even without a font and then stays blank. References into a std::map
    // survive later insertions, which drawText needs when it holds one glyph and asks for another.
    auto [it, added] = m_glyphs.try_emplace({codePoint, pixelHeight});
    Glyph& g = it->second;
    if (!added || m_fontInfo == nullptr) return g;
    const auto* info = static_cast<const stbtt_fontinfo*>(m_fontInfo);
    const float scale = stbtt_ScaleForPixelHeight(info, float(pixelHeight));
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(info, int(codePoint), &advance, &bearing);
    g.advance = int(advance * scale + 0.5f);
    unsigned char* bitmap = stbtt_GetCodepointBitmap(info, 0, scale, int(codePoint), &g.width, &g.height, &g.left, &g.top);
    // Characters without ink, such as the space, have no bitmap. They keep their advance and get a
    // size of 0, so the drawing loops skip them.
    if (bitmap != nullptr) {
        g.coverage.assign(bitmap, bitmap + size_t(g.width) * size_t(g.height));
        stbtt_FreeBitmap(bitmap, nullptr);
    } else {
        g.width = g.height = 0;
    }
    return g;
}

// Adds the same rounded advances that drawText moves its pen by, so measured and drawn widths
// agree.
int Inspector::textWidth(std::string_view text, int pixelHeight) const {
    int w = 0;
    for (size_t i = 0; i < text.size();) w += glyph(nextCodePoint(text, i), pixelHeight).advance;
    return w;
}

int Inspector::drawText(Image& image, s32 x, s32 y, std::string_view text, int pixelHeight, int maxWidth,
                        const u8 rgba[4]) const {
    if (m_fontInfo == nullptr) return 0;
    const auto* info = static_cast<const stbtt_fontinfo*>(m_fontInfo);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(info, &ascent, &descent, &gap);
    // Glyph offsets count from the baseline, so the scaled ascent moves it down from the top edge
    // y.
    const s32 baseline = y + s32(ascent * stbtt_ScaleForPixelHeight(info, float(pixelHeight)) + 0.5f);
    const int ellipsis = textWidth("\u2026", pixelHeight);
    const bool cut = textWidth(text, pixelHeight) > maxWidth;
    s32 pen = x;
    for (size_t i = 0; i < text.size();) {
        const u32 cp = nextCodePoint(text, i);
        const Glyph& g = glyph(cp, pixelHeight);
        // In a text that is too wide, the first glyph that would leave no room for the ellipsis is
        // replaced by it. With advances of 10, a limit of 50 and six glyphs, four are drawn, and
        // at pen 40 the sum 40 + 10 + 10 exceeds 50.
        const bool last = cut && pen - x + g.advance + ellipsis > maxWidth;
        const Glyph& shown = last ? glyph(0x2026, pixelHeight) : g;
        for (int gy = 0; gy < shown.height; ++gy)
            for (int gx = 0; gx < shown.width; ++gx)
                blend(image, pen + shown.left + gx, baseline + shown.top + gy, rgba,
                      shown.coverage[size_t(gy) * size_t(shown.width) + size_t(gx)] * rgba[3] / 255u);
        pen += shown.advance;
        if (last) break;
    }
    return pen - x;
}

void Inspector::draw(Image& screen, const LayerFrame& f, std::optional<std::pair<s32, s32>> mouse) const {
    if (screen.width == 0 || screen.height == 0) return;
    const double sx = double(screen.width) / ScreenWidth, sy = double(screen.height) / ScreenHeight;
    // At least 1, because the conversions below divide by these even when there is no frame.
    const u32 fbw = std::max<u32>(f.width, 1), fbh = std::max<u32>(f.height, 1);
    // Framebuffer pixels to the image's, through the layer's place on the screen.
    auto toX = [&](s64 x) { return s32((f.layer.x + double(x) * f.layer.width / fbw) * sx + 0.5); };
    // Callers convert both edges instead of a size, so rectangles that touch in the framebuffer
    // still touch after rounding. The s64 parameter leaves room for sums such as r.y + r.h.
    auto toY = [&](s64 y) { return s32((f.layer.y + double(y) * f.layer.height / fbh) * sy + 0.5); };
    // Line and text sizes follow the picture: a height of 1080 gives lines of 2 and text of 27
    // pixels.
    const s32 line = std::max<s32>(1, s32(screen.height / 540));
    const int textHeight = std::clamp<int>(int(screen.height / 40), 11, 40);
    const bool shown = m_haveScreen && m_screen.shown && f.width > 0;

    const host::ScreenNode* hovered = nullptr;
    if (shown && mouse)
        if (auto p = screenToFramebuffer(mouse->first, mouse->second, f.layer, f.width, f.height);
            p && p->first < f.width && p->second < f.height)
            hovered = elementAt(s32(p->first), s32(p->second));

    const host::PlacedNode* focused = nullptr;
    const host::PlacedNode* hoveredPlace = nullptr;
    if (shown) {
        // Redrawn areas go first so that the element outlines stay visible on top. Redraw::Unknown
        // draws nothing here.
        if (m_redraw.kind == Redraw::Parts)
            for (const host::Rect& r : m_redraw.parts) {
                fill(screen, toX(r.x), toY(r.y), toX(s64(r.x) + r.w), toY(s64(r.y) + r.h), RedrawFill);
                frame(screen, toX(r.x), toY(r.y), toX(s64(r.x) + r.w), toY(s64(r.y) + r.h), line, RedrawLine);
            }
        else if (m_redraw.kind == Redraw::Whole)
            frame(screen, toX(0), toY(0), toX(f.width), toY(f.height), 2 * line, RedrawLine);
        for (const host::PlacedNode& p : m_placed) {
            const host::Rect& v = p.visible;
            if (v.empty()) continue;
            if (p.node->focused) focused = &p;
            if (p.node == hovered) hoveredPlace = &p;
            const s32 x0 = toX(v.x), y0 = toY(v.y), x1 = toX(s64(v.x) + v.w), y1 = toY(s64(v.y) + v.h);
            frame(screen, x0, y0, x1, y1, line, Outline);
            // The kind inside the top left corner, where it fits.
            const int small = std::max(9, textHeight * 3 / 4);
            const s32 room = x1 - x0 - 2 * line;
            if (m_fontInfo != nullptr && y1 - y0 >= small + 2 * line && room >= small * 2) {
                const int w = std::min(textWidth(p.node->kind, small), room);
                fill(screen, x0 + line, y0 + line, x0 + line + w + 2, y0 + line + small + 1, LabelBack);
                drawText(screen, x0 + line + 1, y0 + line, p.node->kind, small, room - 2, LabelInk.rgba);
            }
        }
        // A second pass, so that outlines of later elements cannot cover these two. The hovered
        // one comes last, and its colours win when it also has the focus.
        for (const host::PlacedNode* p : {focused, hoveredPlace}) {
            if (p == nullptr) continue;
            const host::Rect& v = p->visible;
            const s32 x0 = toX(v.x), y0 = toY(v.y), x1 = toX(s64(v.x) + v.w), y1 = toY(s64(v.y) + v.h);
            if (p == hoveredPlace) fill(screen, x0, y0, x1, y1, HoverFill);
            frame(screen, x0, y0, x1, y1, 2 * line, p == hoveredPlace ? HoverLine : Focus);
        }
    }

    // The panel of what it shows, on the side away from the mouse.
    struct Row {
        std::string text;
        const Colour* ink;
    };
    std::vector<Row> rows;
    rows.push_back({"Inspector (F2 hides it)", &Ink});
    if (m_tooLarge)
        rows.push_back({"the screen report is too large to show (" + std::to_string(m_tooLarge) + " bytes)", &Dim});
    else if (!m_haveScreen)
        rows.push_back({"no screen report yet", &Dim});
    else if (!m_screen.shown)
        rows.push_back({"the overlay is hidden", &Dim});
    else {
        rows.push_back({std::to_string(m_placed.size()) + (m_placed.size() == 1 ? " element" : " elements"), &Outline});
        if (focused)
            rows.push_back({"focus: " + focused->node->kind + (focused->node->text ? " " + quoted(*focused->node->text) : ""), &Focus});
        else
            rows.push_back({"focus: none", &Focus});
        std::string redrawn = "redrawn: ";
        // Unknown means that nobody reported the redraw, while Parts with an empty list means that
        // the frame redrew nothing.
        if (m_redraw.kind == Redraw::Unknown)
            redrawn += "not told";
        else if (m_redraw.kind == Redraw::Whole)
            redrawn += "the whole frame";
        else if (m_redraw.parts.empty())
            redrawn += "nothing";
        else
            redrawn += std::to_string(m_redraw.parts.size()) + (m_redraw.parts.size() == 1 ? " rectangle" : " rectangles");
        rows.push_back({redrawn, &RedrawLine});
        rows.push_back({"", &Ink});
        if (hovered) {
            rows.push_back({"under the mouse: " + hovered->kind, &HoverLine});
            rows.push_back({"text: " + (hovered->text ? quoted(*hovered->text) : std::string("none")), &Ink});
            rows.push_back({"value: " + (hovered->value ? quoted(*hovered->value) : std::string("none")), &Ink});
            rows.push_back({describeRect(hovered->rect) + (hovered->focused ? ", focused" : ""), &Ink});
        } else {
            rows.push_back({"under the mouse: nothing (point at an element)", &Dim});
        }
    }
    const s32 pad = textHeight / 2;
    const s32 boxWidth = s32(screen.width * 2 / 5);
    const s32 rowHeight = textHeight + textHeight / 4;
    const s32 boxHeight = s32(rows.size()) * rowHeight + 2 * pad;
    // The mouse is on the screen grid, so it is compared with ScreenWidth and not with the
    // picture's width. Without a mouse the panel goes to the right.
    const bool mouseLeft = !mouse || mouse->first < s32(ScreenWidth / 2);
    const s32 bx = mouseLeft ? s32(screen.width) - boxWidth - pad : pad, by = pad;
    fill(screen, bx, by, bx + boxWidth, by + boxHeight, BoxBack);
    for (size_t i = 0; i < rows.size(); ++i)
        drawText(screen, bx + pad, by + pad + s32(i) * rowHeight, rows[i].text, textHeight, boxWidth - 2 * pad,
                 rows[i].ink->rgba);
}

}  // namespace vireo::sim
