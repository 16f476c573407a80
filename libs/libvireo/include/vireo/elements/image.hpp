// A picture in a list: a PNG or JPEG of the card or from memory, centred in its row and made
// smaller (never larger) to fit the row's width and an optional height. A picture that failed
// to load shows an outlined placeholder of the given size. It never takes the focus.
#pragma once

#include <vireo/element.hpp>
#include <vireo/image.hpp>

#include <string>
#include <utility>

namespace vro::elm {

class Image : public Element {
public:
    static constexpr s32 MarginY = 10;
    static constexpr s32 MarginX = 20;
    /// The placeholder's side when no size was asked for.
    static constexpr s32 PlaceholderSide = 64;

    /// The card file `path`, at most `maxHeight` pixels high (0: its own height).
    explicit Image(const char* path, s32 maxHeight = 0, const ImageLimits& limits = {})
        : m_source(Bitmap::load(path, limits)), m_maxHeight(maxHeight) {}
    /// `size` bytes of a PNG or JPEG file in memory; `origin` names it in a warning.
    Image(const void* data, std::size_t size, const char* origin, s32 maxHeight = 0, const ImageLimits& limits = {})
        : m_source(Bitmap::decode(data, size, origin, limits)), m_maxHeight(maxHeight) {}
    explicit Image(Bitmap bitmap, s32 maxHeight = 0) : m_source(std::move(bitmap)), m_maxHeight(maxHeight) {}
    ~Image() override = default;

    /// Shows another picture (a failed one shows the placeholder); the row is laid out again.
    void setBitmap(Bitmap bitmap) {
        m_source = std::move(bitmap);
        m_shown = Bitmap();
        m_shownFor = -1;
        markChanged();
        const s32 before = getHeight();
        invalidate();
        if (getHeight() != before && getParent() != nullptr) getParent()->invalidate();
    }
    void load(const char* path, const ImageLimits& limits = {}) { setBitmap(Bitmap::load(path, limits)); }

    /// A short text for tools and tests (the screen report's text), such as what the picture shows.
    void setCaption(std::string caption) { m_caption = std::move(caption); }

    bool loaded() const { return !m_source.empty(); }
    ImageError error() const { return m_source.error(); }
    /// The picture as loaded, and as drawn at the current width.
    const Bitmap& bitmap() const { return m_source; }
    const Bitmap& shown() const { return m_shown.empty() ? m_source : m_shown; }

    void draw(gfx::Renderer* renderer) override {
        const Bitmap& b = shown();
        if (b.empty()) {
            const Size box = placeholder();
            const s32 x = getX() + (getWidth() - box.w) / 2, y = getY() + MarginY;
            const Color edge = gfx::Renderer::a(theme().separator);
            renderer->drawRect(x, y, box.w, 2, edge);
            renderer->drawRect(x, y + box.h - 2, box.w, 2, edge);
            renderer->drawRect(x, y + 2, 2, box.h - 4, edge);
            renderer->drawRect(x + box.w - 2, y + 2, 2, box.h - 4, edge);
            return;
        }
        b.draw(*renderer, getX() + (getWidth() - b.width()) / 2, getY() + MarginY);
    }

    void layout(u16, u16, u16, u16) override {
        fit();
        const Bitmap& b = shown();
        const s32 h = b.empty() ? placeholder().h : b.height();
        setBoundaries(getX(), getY(), getWidth(), h + 2 * MarginY);
    }

    void describe(Description& out) override {
        out.kind = "image";
        if (!m_caption.empty()) out.text = m_caption;
        const Bitmap& b = shown();
        out.value = b.empty() ? std::string(imageErrorText(m_source.error()))
                              : std::to_string(b.width()) + " x " + std::to_string(b.height());
    }

protected:
    /// What it shows changes only through setBitmap, which marks it.
    bool changedSinceDrawn() const override { return false; }

private:
    struct Size {
        s32 w, h;
    };
    Size placeholder() const {
        const s32 side = m_maxHeight > 0 ? std::min(m_maxHeight, PlaceholderSide) : PlaceholderSide;
        return {std::max<s32>(4, std::min(side, getWidth() - 2 * MarginX)), std::max<s32>(4, side)};
    }

    /// Scales the picture down once for the row's width (and the height asked for).
    void fit() {
        const s32 room = getWidth() - 2 * MarginX;
        if (room == m_shownFor || m_source.empty()) return;
        m_shownFor = room;
        const s32 maxH = m_maxHeight > 0 ? m_maxHeight : m_source.height();
        m_shown = (m_source.width() > room || m_source.height() > maxH) && room > 0
                      ? m_source.fittedInto(room, maxH)
                      : Bitmap();
        markChanged();
    }

    Bitmap m_source, m_shown;  // m_shown: m_source made smaller, when it had to be
    s32 m_shownFor = -1;       // the width m_shown was made for
    s32 m_maxHeight = 0;
    std::string m_caption;
};

}  // namespace vro::elm
