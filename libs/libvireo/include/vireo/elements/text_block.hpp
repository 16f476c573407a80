// A block of text wrapped to its width: lines break at spaces, between any two characters of
// scripts written without spaces (Chinese, Japanese, Korean), and inside a word only when that
// word alone is wider than the line. A newline starts a new line. Its height follows its lines,
// so that a list places what comes after it. Never focused; touches pass through to the list.
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/gfx/text.hpp>
#include <vireo/style.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vro::impl {

/// Whether a line may break before or after code point `cp` without a space: ideographs, kana,
/// Hangul syllables, full-width forms and CJK punctuation.
constexpr bool breaksAnywhere(u32 cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x20000 && cp <= 0x3FFFF);
}

/// `text` broken into lines at most `width` pixels wide at `size` (a line of one character may be
/// wider). The spaces where a line breaks are dropped; text from the first invalid UTF-8
/// sequence on is left out, as drawString would.
inline std::vector<std::string> wrapText(gfx::Renderer& renderer, const std::string& text, float size, s32 width) {
    // The pieces a line is made of: runs of spaces, words, characters that break anywhere (each
    // alone) and newlines; every piece holds whole characters.
    enum class Kind { Space, Word, Newline };
    struct Piece {
        Kind kind;
        std::string bytes;
    };
    std::vector<Piece> pieces;
    bool lastBreaksAnywhere = false;
    for (size_t at = 0; at < text.size() && text[at] != '\0';) {
        u32 cp = static_cast<u8>(text[at]);
        ssize_t length = 1;
        if (cp >= 0x80) {
            length = decode_utf8(&cp, reinterpret_cast<const u8*>(text.c_str()) + at);
            if (length <= 0) break;
        }
        const Kind kind = cp == '\n' ? Kind::Newline : (cp == ' ' ? Kind::Space : Kind::Word);
        const bool anywhere = breaksAnywhere(cp);
        const bool continues = !pieces.empty() && pieces.back().kind == kind && kind != Kind::Newline &&
                               !anywhere && !lastBreaksAnywhere;
        if (!continues) pieces.push_back({kind, {}});
        pieces.back().bytes.append(text, at, static_cast<size_t>(length));
        lastBreaksAnywhere = anywhere;
        at += static_cast<size_t>(length);
    }

    const u32 room = width > 0 ? static_cast<u32>(width) : 0;
    const auto fits = [&](const std::string& s) { return renderer.measureString(s.c_str(), false, size).first <= room; };
    std::vector<std::string> lines;
    std::string line;
    bool wrapped = false;  // the line began at a break made for width: its leading spaces go
    const auto endLine = [&](bool forWidth) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
        wrapped = forWidth;
    };
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
            case Kind::Newline: endLine(false); break;
            case Kind::Space:
                if (!(line.empty() && wrapped)) line += piece.bytes;
                break;
            case Kind::Word: {
                if (fits(line + piece.bytes)) {
                    line += piece.bytes;
                    break;
                }
                if (line.find_first_not_of(' ') != std::string::npos) endLine(true);
                line.clear();
                if (fits(piece.bytes)) {
                    line = piece.bytes;
                    break;
                }
                // A word wider than the line alone: cut between its characters, at least one a line.
                for (size_t at = 0; at < piece.bytes.size();) {
                    u32 cp = 0;
                    const ssize_t length = decode_utf8(&cp, reinterpret_cast<const u8*>(piece.bytes.c_str()) + at);
                    const std::string character = piece.bytes.substr(at, static_cast<size_t>(length > 0 ? length : 1));
                    if (!line.empty() && !fits(line + character)) endLine(true);
                    line += character;
                    at += character.size();
                }
                break;
            }
        }
    }
    if (!line.empty()) endLine(false);
    return lines;
}

}  // namespace vro::impl

namespace vro::elm {

class TextBlock : public Element {
public:
    /// `color` is the text's colour, by default the theme's faint description colour; `align`
    /// places each line across the block.
    explicit TextBlock(std::string text, std::optional<Color> color = std::nullopt,
                       gfx::Align align = gfx::Align::Left)
        : m_text(std::move(text)), m_color(color), m_align(align) {}
    ~TextBlock() override = default;

    void draw(gfx::Renderer* renderer) override {
        using namespace style;
        const s32 x = getX() + TextBlockMarginX, w = getWidth() - 2 * TextBlockMarginX;
        s32 baseline = getY() + TextBlockBaseline;
        for (const std::string& line : m_lines) {
            renderer->drawStringAligned(line.c_str(), false, x, baseline, w, TextBlockSize, gfx::Renderer::a(m_color.value_or(theme().description)),
                                        m_align);
            baseline += TextBlockLineHeight;
        }
    }

    /// Wraps to the width the container gave, or before it gave one, to the container's width
    /// (a list gives its children its own), and takes the height of the lines.
    void layout(u16, u16, u16 parentWidth, u16) override {
        const s32 w = getWidth() > 0 ? getWidth() : parentWidth;
        wrap(w);
        setBoundaries(getX(), getY(), getWidth(), heightOfLines());
    }

    /// Replaces the text; a new height lays the container out again, so that what follows the
    /// block in a list moves with it.
    void setText(std::string text) {
        m_text = std::move(text);
        markChanged();
        m_wrappedWidth = -1;
        const s32 before = getHeight();
        invalidate();
        if (getHeight() != before && getParent() != nullptr) getParent()->invalidate();
    }

    const std::string& getText() const { return m_text; }
    /// The lines of the last layout.
    const std::vector<std::string>& getLines() const { return m_lines; }

    void describe(Description& out) override {
        out.kind = "text-block";
        out.text = m_text;
    }

protected:
    /// Its lines change only through setText (which marks the change) and a new width.
    bool changedSinceDrawn() const override { return false; }

private:
    std::string m_text;
    std::optional<Color> m_color;  // empty: the theme's description colour
    gfx::Align m_align;
    std::vector<std::string> m_lines;
    s32 m_wrappedWidth = -1;

    void wrap(s32 width) {
        if (width == m_wrappedWidth) return;
        m_wrappedWidth = width;
        m_lines = impl::wrapText(gfx::Renderer::get(), m_text, style::TextBlockSize, width - 2 * style::TextBlockMarginX);
    }

    s32 heightOfLines() const {
        using namespace style;
        if (m_lines.empty()) return TextBlockMarginBottom;
        return TextBlockBaseline + static_cast<s32>(m_lines.size() - 1) * TextBlockLineHeight + TextBlockMarginBottom;
    }
};

}  // namespace vro::elm
