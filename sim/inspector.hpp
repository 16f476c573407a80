// The window's inspector (F2): the program's element tree drawn over the screen as the window
// shows it — outlines, kinds, the focus, what the last frame redrew — and the element under the
// mouse with its kind, text, value and rectangle. It draws into the window's picture, never into
// the program's frame. Plain code without SDL, so that tests draw exactly what the window shows.
#pragma once

#include "picture.hpp"
#include "screen.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vireo::sim {

/// What a frame redrew, as the console tells it with the frame.
struct Redraw {
    enum Kind { Unknown, Whole, Parts } kind = Unknown;
    std::vector<host::Rect> parts;  ///< Parts: framebuffer rectangles (none: nothing was redrawn)
};

class Inspector {
public:
    /// Reads its font (the console's standard font) once; without it the inspector draws no text.
    Inspector();
    ~Inspector();
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    /// The program's latest screen report (the text after its tag); empty: none. `size` is the
    /// report's size when it was too large to be handed over, else 0.
    void setReport(std::string_view report, u64 tooLarge = 0);
    void setRedraw(Redraw redraw) { m_redraw = std::move(redraw); }
    /// Forgets the program's screen (it ended).
    void clear();

    /// The element under framebuffer point (x, y): the last one in tree order (the one drawn
    /// over the others) whose visible part holds it; null when none does.
    const host::ScreenNode* elementAt(s32 x, s32 y) const;
    /// Elements in the tree; 0 without a shown screen.
    size_t elementCount() const { return m_placed.size(); }
    /// What the window's title says of it: "inspector: 12 elements", "inspector: hidden", ...
    std::string summary() const;

    /// Draws over `screen`, an image of the whole screen at any size (the window's view or the
    /// 1920 x 1080 screenshot), for the frame `frame` of the layer; `mouse` is the mouse on the
    /// screen's 1920 x 1080 grid, nullopt when it is off the screen.
    void draw(Image& screen, const LayerFrame& frame, std::optional<std::pair<s32, s32>> mouse) const;

private:
    struct Glyph {
        int width = 0, height = 0, left = 0, top = 0, advance = 0;
        std::vector<u8> coverage;
    };
    std::vector<unsigned char> m_font;
    void* m_fontInfo = nullptr;  // stbtt_fontinfo, kept out of this header
    mutable std::map<std::pair<u32, int>, Glyph> m_glyphs;  // by code point and pixel height

    host::Screen m_screen;
    bool m_haveScreen = false;
    u64 m_tooLarge = 0;
    std::vector<host::PlacedNode> m_placed;
    Redraw m_redraw;

    const Glyph& glyph(u32 codePoint, int pixelHeight) const;
    /// Draws `text` with its top left at (x, y), cut with "…" at `maxWidth`; its width.
    int drawText(Image& image, s32 x, s32 y, std::string_view text, int pixelHeight, int maxWidth, const u8 rgba[4]) const;
    int textWidth(std::string_view text, int pixelHeight) const;
};

}  // namespace vireo::sim
