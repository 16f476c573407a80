// The standard entry of a list: a 70-pixel row with a text on the left and an optional value on
// the right. A text too wide for its row is shortened with "…", and scrolls through the row as
// a marquee while the item is focused. A, or a tap (begun and lifted on it), clicks it.
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/renderer.hpp>
#include <vireo/style.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace vro::elm {

class ListItem : public Element {
public:
    /// Frames the marquee stands still (counter 0 to this value) before it moves.
    static constexpr u16 MarqueePause = 90;

    explicit ListItem(const std::string& text, const std::string& value = "") : m_text(text), m_value(value) {}
    ~ListItem() override = default;

    Element* requestFocus(Element*, FocusDirection) override { return this; }

    bool onClick(u64 keys) override {
        if (keys & HidNpadButton_A) {
            triggerClickAnimation();
        } else if (keys & AnyDirection) {
            // A focus move cancels a running flash.
            resetClickAnimation();
        }
        return Element::onClick(keys);
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32, s32, s32 initialX, s32 initialY) override {
        if (event == TouchEvent::Touch) {
            m_touched = inBounds(currX, currY);
            m_touchOrigin = {currX, currY};
            return false;
        }
        // Left from a touch whose release never reached this item: a later touch, begun
        // elsewhere, must neither light it nor click it.
        if (m_touched && !m_touchOrigin.matches(initialX, initialY)) m_touched = false;
        if (event == TouchEvent::Release && m_touched) {
            m_touched = false;
            // A touch that turned into a drag, or that slid off the item before it was lifted
            // (into the header, onto another row), releases without a click.
            if (getInputMode() != InputMode::Touch || !showsPoint(currX, currY)) return false;
            const bool handled = onClick(HidNpadButton_A);
            m_clickAnimationProgress = 0;
            return handled;
        }
        return false;
    }

    void draw(gfx::Renderer* renderer) override {
        const Theme& look = theme();
        const s32 x = getX(), y = getY(), w = getWidth(), h = getHeight();

        if (m_touched && getInputMode() == InputMode::Touch) {
            renderer->drawRect(x, y, w, h, gfx::Renderer::a(look.touched));
        }

        if (m_maxWidth == 0) layoutText(renderer);
        if (ListItem::changedSinceDrawn()) m_drawnLook.take(*this);

        // The separator, drawn twice on purpose: at full opacity the second pass changes nothing,
        // during a fade it blends the line a second time, which is how the row looks then.
        renderer->drawRect(x, y, w, 1, gfx::Renderer::a(look.separator));
        renderer->drawRect(x, y, w, 1, gfx::Renderer::a(look.separator));

        const s32 textX = x + TextMargin, baseline = y + Baseline;
        const TextInk& ink = m_textInk;
        if (!renderer->needsDrawing(s64(x) + ink.x0, s64(y) + ink.y0, s64(x) + ink.x1, s64(y) + ink.y1)) {
            // Nothing the texts mark is redrawn (the focus feedback of an idle row, say): the
            // marquee still moves on.
            if (m_trunctuated && m_focused) advanceMarquee();
            return;
        }
        if (!m_trunctuated) {
            renderer->drawString(m_text.c_str(), false, textX, baseline, TextSize, gfx::Renderer::a(look.text), 0);
        } else if (!m_focused) {
            renderer->drawString(m_cut->ellipsisText.c_str(), false, textX, baseline, TextSize,
                                 gfx::Renderer::a(look.text), 0);
        } else {
            if (m_cut->scrollText.empty()) m_cut->scrollText = m_text + MarqueeGap + m_text;
            // From the item's left edge to one margin past the text area: the text scrolls in under
            // the left margin.
            renderer->enableScissoring(x, y, static_cast<s32>(m_maxWidth) + 2 * TextMargin, h);
            // Left at full opacity: the marquee does not fade with the rest of the item.
            renderer->drawString(m_cut->scrollText.c_str(), false, textX - m_scrollOffset, baseline, TextSize,
                                 look.text, 0);
            renderer->disableScissoring();
            advanceMarquee();
        }

        renderer->drawString(m_value.c_str(), false, textX + static_cast<s32>(m_maxWidth) + ValueMargin, baseline,
                             ValueSize, gfx::Renderer::a(m_faint ? look.description : look.value), 0);
    }

    void layout(u16, u16, u16, u16) override {
        setBoundaries(getX(), getY(), getWidth(), static_cast<s32>(theme().listItemHeight));
    }


    /// The marquee text goes with the focus; it is made again at the next focused draw.
    void setFocused(bool focused) override {
        if (!focused && m_cut) std::string().swap(m_cut->scrollText);
        m_scroll = false;
        m_scrollOffset = 0;
        m_scrollAnimationCounter = 0;
        Element::setFocused(focused);
    }

    /// Replaces the value; the text is measured again at the next draw.
    void setValue(const std::string& value, bool faint = false) {
        markChanged();
        m_value = value;
        m_faint = faint;
        m_maxWidth = 0;
    }

    void describe(Description& out) override {
        out.kind = "list-item";
        out.text = m_text;
        if (!m_value.empty()) out.value = m_value;
    }

protected:
    static constexpr float TextSize = 23;
    static constexpr float ValueSize = 20;
    /// The shortened text is measured one size smaller than it is drawn, so it comes out a little
    /// wider than its area; kept, as the row has always looked so.
    static constexpr float EllipsisMeasureSize = 22;
    /// The text's margin at the left (and, without a value, at the right)...
    static constexpr s32 TextMargin = 20;
    /// ...and the gaps between the text area and the value, and after the value.
    static constexpr s32 ValueMargin = 25;
    /// Baseline of the text and the value, from the item's top.
    static constexpr s32 Baseline = 45;

    /// The spaces between the end of the text and its next turn in the marquee.
    static constexpr const char* MarqueeGap = "        ";

    // The fields are ordered by alignment, the small ones first, in what the element leaves
    // free: a long list holds thousands of items.
    /// Cleared on every focus change and read nowhere: kept for items derived from this one.
    bool m_scroll = false;
    bool m_trunctuated = false;
    bool m_faint = false;
    bool m_touched = false;
    /// Not used by any operation; kept for items derived from this one.
    u16 m_maxScroll = 0;
    u16 m_scrollOffset = 0;
    u16 m_scrollAnimationCounter = 0;
    u32 m_maxWidth = 0;
    u32 m_textWidth = 0;
    TouchOrigin m_touchOrigin;

private:
    /// What the row's look depends on, beyond the focus feedback, the rectangle and what the
    /// setters mark: a plain item's texts change only through them, and its measures only in
    /// draw, before this is taken. A derived item may write any of them: its texts and text
    /// width as drawn are kept beside the cut texts (see keepsTexts).
    struct Look {
        u16 scrollOffset = 0;
        bool drawn : 1 = false;
        bool derived : 1 = false;
        bool faint : 1 = false;
        bool truncated : 1 = false;
        bool touchShown : 1 = false;

        bool matches(const ListItem& i) const {
            return drawn && i.m_scrollOffset == scrollOffset && i.m_faint == faint && i.m_trunctuated == truncated &&
                   i.touchShown() == touchShown &&
                   (!derived || (i.m_cut && i.m_maxWidth == i.m_cut->drawnMaxWidth &&
                                 impl::sameText(i.m_text, i.m_cut->drawnText) &&
                                 impl::sameText(i.m_value, i.m_cut->drawnValue)));
        }
        void take(ListItem& i) {
            drawn = true;
            derived = keepsTexts(i);
            faint = i.m_faint;
            truncated = i.m_trunctuated;
            touchShown = i.touchShown();
            scrollOffset = i.m_scrollOffset;
            if (derived) {
                if (!i.m_cut) i.m_cut = std::make_unique<CutTexts>();
                i.m_cut->drawnText = i.m_text;
                i.m_cut->drawnValue = i.m_value;
                i.m_cut->drawnMaxWidth = i.m_maxWidth;
            }
        }
    };
    Look m_drawnLook;
    /// What the texts mark, from the item's corner, in 16 bits: 8 bytes less for every row. A box
    /// reaching past ±32,767 pixels from the corner is cut there, where no framebuffer reaches.
    struct TextInk {
        s16 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        static s16 cut(s32 v) { return static_cast<s16>(std::clamp<s32>(v, INT16_MIN, INT16_MAX)); }
        TextInk() = default;
        explicit TextInk(const gfx::detail::Area& a) : x0(cut(a.x0)), y0(cut(a.y0)), x1(cut(a.x1)), y1(cut(a.y1)) {}
    };
    TextInk m_textInk;

protected:
    std::string m_text;
    std::string m_value;
    /// What only a row whose text is too wide for it draws: the shortened text ending in "…",
    /// and, while the row is focused, the marquee text (the text, the gap, the text again). Made
    /// for such rows alone, so that a long list of rows that fit holds neither; an item of a
    /// derived class keeps its texts as last drawn here too.
    struct CutTexts {
        std::string scrollText;
        std::string ellipsisText;
        std::string drawnText, drawnValue;
        u32 drawnMaxWidth = 0;
    };
    std::unique_ptr<CutTexts> m_cut;

    /// What draw read when it last drew, compared with the fields themselves: a derived item that
    /// writes m_text or m_value (and resets m_maxWidth to have them measured again) is redrawn.
    /// Only a derived item can write the texts other than through setValue, so only a derived
    /// item's are compared.
    bool changedSinceDrawn() const override { return !m_drawnLook.matches(*this); }

private:
    /// A plain item's texts change only through its setters, which mark it; a derived class may
    /// write them directly, so its texts are kept and compared. The virtual table tells which an
    /// item is, with RTTI or without (the console's build): an object of another class has
    /// another one, whose address the object holds first in the ABIs of every target.
    static bool keepsTexts(const ListItem& i) {
        const auto table = [](const ListItem& item) {
            const void* p;
            std::memcpy(&p, static_cast<const void*>(&item), sizeof p);
            return p;
        };
        static const void* const plain = [&table] {
            const ListItem probe("");
            return table(probe);
        }();
        return table(i) != plain;
    }
    bool touchShown() const { return m_touched && getInputMode() == InputMode::Touch; }

    void layoutText(gfx::Renderer* renderer) {
        using style::color::ColorTransparent;
        const s32 w = getWidth();
        if (!m_value.empty()) {
            const u32 valueWidth = renderer->drawString(m_value.c_str(), false, 0, 0, ValueSize, ColorTransparent, 0).first;
            // A value wider than the row wraps around to a huge width: the text is then never shortened.
            m_maxWidth = static_cast<u32>(w) - valueWidth - static_cast<u32>(TextMargin + 2 * ValueMargin);
        } else {
            m_maxWidth = static_cast<u32>(w - 2 * TextMargin);
        }

        const u32 textWidth = renderer->drawString(m_text.c_str(), false, 0, 0, TextSize, ColorTransparent, 0).first;
        m_trunctuated = m_maxWidth < textWidth;
        if (m_trunctuated) {
            if (!m_cut) m_cut = std::make_unique<CutTexts>();
            m_textWidth = renderer->drawString((m_text + MarqueeGap).c_str(), false, 0, 0, TextSize, ColorTransparent, 0)
                              .first;
            m_cut->scrollText.clear();
            m_cut->ellipsisText =
                renderer->limitStringLength(m_text, false, EllipsisMeasureSize, static_cast<s32>(m_maxWidth));
        } else {
            // A derived item's block also holds its texts as drawn.
            if (m_cut && m_drawnLook.derived) {
                std::string().swap(m_cut->scrollText);
                std::string().swap(m_cut->ellipsisText);
            } else {
                m_cut.reset();
            }
            m_textWidth = textWidth;
        }
        m_textInk = TextInk(textInk(renderer));
    }

    /// Where draw's texts may mark pixels, relative to the item's corner (glyphs are placed by
    /// whole pixels from the pen, so the box moves with the item): the text or its shortened
    /// form, the marquee within its scissor, and the value.
    gfx::detail::Area textInk(gfx::Renderer* renderer) const {
        using gfx::detail::Area;
        Area box{0, 0, 0, 0};
        const auto unite = [&box](const Area& a) {
            if (a.empty()) return;
            box = box.empty() ? a
                              : Area{std::min(box.x0, a.x0), std::min(box.y0, a.y0), std::max(box.x1, a.x1),
                                     std::max(box.y1, a.y1)};
        };
        if (!m_trunctuated) {
            unite(renderer->textInk(m_text.c_str(), false, TextMargin, Baseline, TextSize));
        } else {
            unite(renderer->textInk(m_cut->ellipsisText.c_str(), false, TextMargin, Baseline, TextSize));
            // The marquee's rows, anywhere across its scissor (whose right edge is inside): those of
            // the text, which the marquee shows twice.
            const Area rows = renderer->textInk(m_text.c_str(), false, TextMargin, Baseline, TextSize);
            const s64 scissorRight = s64(static_cast<s32>(m_maxWidth)) + 2 * TextMargin + 1;
            if (!rows.empty())
                unite(Area{0, rows.y0, static_cast<s32>(std::clamp<s64>(scissorRight, 0, INT32_MAX)), rows.y1});
        }
        unite(renderer->textInk(m_value.c_str(), false, TextMargin + static_cast<s32>(m_maxWidth) + ValueMargin,
                                Baseline, ValueSize));
        return box;
    }

    void advanceMarquee() {
        if (m_scrollAnimationCounter == MarqueePause) {
            if (m_scrollOffset == m_textWidth) {
                m_scrollOffset = 0;
                m_scrollAnimationCounter = 0;
            } else {
                m_scrollOffset++;
            }
        } else {
            m_scrollAnimationCounter++;
        }
    }
};

}  // namespace vro::elm
