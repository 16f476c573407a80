// The root element of a screen (background, footer with the Back and OK hints, a header strip
// drawn by a callback, one content element) and the element whose look is a callback.
#pragma once

#include <vireo/element.hpp>
#include <vireo/renderer.hpp>
#include <vireo/style.hpp>
#include <vireo/cfg.hpp>
#include <vireo/translate.hpp>
#include <vireo/ini.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vro::elm {

/// An element drawn by a callback, clipped to its own rectangle. Never focused; its container
/// gives it its rectangle.
///
/// The callback may draw anything, so the drawer counts as changed in every frame and is redrawn
/// whenever the screen is. An owner whose callback draws the same pixels from frame to frame says
/// so with setAnimated(false), and then calls markChanged() whenever what it draws changes.
///
/// What it draws is pixels only; setDescription tells the screen report (the simulator's scripts,
/// --log-tree) its text and value, so that `expect visible "57 %"` finds a HUD's text.
class CustomDrawer : public Element {
public:
    using RenderFunc = std::function<void(gfx::Renderer* renderer, s32 x, s32 y, s32 w, s32 h)>;
    /// Fills in the text and value (and, for a drawer that holds elements, the children).
    using DescribeFunc = std::function<void(Description& out)>;

    explicit CustomDrawer(RenderFunc renderFunc) : m_renderFunc(std::move(renderFunc)) {}
    ~CustomDrawer() override = default;

    void draw(gfx::Renderer* renderer) override {
        const s32 x = getX(), y = getY(), w = getWidth(), h = getHeight();
        renderer->enableScissoring(x, y, w, h);
        if (m_renderFunc) m_renderFunc(renderer, x, y, w, h);
        renderer->disableScissoring();
    }

    void layout(u16, u16, u16, u16) override {}

    /// Whether the callback's drawing may change in any frame (the default) or only when the
    /// owner calls markChanged (the callback will draw something else in the next frame).
    void setAnimated(bool animated) { m_animated = animated; }

    void describe(Description& out) override {
        out.kind = "custom-drawer";
        if (m_describe) m_describe(out);
    }

    /// What the drawer shows, asked for each screen report; empty: nothing but its kind.
    void setDescription(DescribeFunc describe) { m_describe = std::move(describe); }

protected:
    RenderFunc m_renderFunc;

    bool changedSinceDrawn() const override { return m_animated; }

private:
    bool m_animated = true;
    DescribeFunc m_describe;
};

/// One of the footer's further hints given as an action: the button it stands for and what it
/// does, drawn after that button's glyph ("\uE0A3 Favourite" for {HidNpadButton_Y, "Favourite"}).
/// A tap on it presses the button.
struct FooterAction {
    u64 button;
    std::string label;
};

/// Where a footer action is drawn, for the screen report only: never drawn, never focused, its
/// text its label, its rectangle the footer strip across the action's width.
class FooterHint : public Element {
public:
    FooterHint(u64 button, std::string label, std::size_t from, std::size_t to)
        : m_button(button), m_label(std::move(label)), m_from(from), m_to(to) {}
    u64 button() const { return m_button; }
    /// Its bytes in the drawn text: [from, to).
    std::size_t from() const { return m_from; }
    std::size_t to() const { return m_to; }
    void draw(gfx::Renderer*) override {}
    void layout(u16, u16, u16, u16) override {}
    void describe(Description& out) override {
        out.kind = "footer-hint";
        out.text = m_label;
    }

private:
    u64 m_button;
    std::string m_label;
    std::size_t m_from, m_to;
};

/// The root of a screen: fills the whole framebuffer, reserves a header strip of
/// `headerHeight` pixels on top and the footer strip below, and lays its content between.
class HeaderOverlayFrame : public Element {
public:
    /// The content starts this far right of the frame's left edge...
    static constexpr s32 ContentLeft = 35;
    /// ...and is this much narrower than the frame: the list's scroll bar lives in the 50 pixels
    /// to its right.
    static constexpr s32 ContentInset = 85;
    /// The footer's separator line leaves this margin at both ends.
    static constexpr s32 SeparatorMargin = 15;
    /// The button hints: pen position and size. The baseline is a fixed row, not derived from
    /// the framebuffer's height as the separator is.
    static constexpr s32 HintsX = 30;
    static constexpr s32 HintsBaseline = 693;
    static constexpr float HintsSize = 23;
    /// A screen's further hints start this far right of where the OK hint ends.
    static constexpr s32 MoreHintsGap = 29;

    explicit HeaderOverlayFrame(u16 headerHeight) : m_headerHeight(headerHeight) {}

    ~HeaderOverlayFrame() override {
        delete m_contentElement;
        delete m_header;
        freeReplaced();
    }

    HeaderOverlayFrame(const HeaderOverlayFrame&) = delete;
    HeaderOverlayFrame& operator=(const HeaderOverlayFrame&) = delete;

    Element* requestFocus(Element* oldFocus, FocusDirection direction) override {
        return m_contentElement != nullptr ? m_contentElement->requestFocus(oldFocus, direction) : nullptr;
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32 prevX, s32 prevY, s32 initialX,
                 s32 initialY) override {
        if (m_contentElement == nullptr) return false;
        // The release of a touch that began on the content reaches it wherever the finger is
        // lifted, so that what the touch began there ends.
        const bool releaseOfItsTouch =
            event == TouchEvent::Release && m_contentElement->inBounds(initialX, initialY);
        if (!m_contentElement->inBounds(currX, currY) && !releaseOfItsTouch) return false;
        return m_contentElement->onTouch(event, currX, currY, prevX, prevY, initialX, initialY);
    }

    void draw(gfx::Renderer* renderer) override {
        freeReplaced();
        const s32 fw = cfg::FramebufferWidth, fh = cfg::FramebufferHeight;
        const Theme& look = theme();
        renderer->fillScreen(gfx::Renderer::a(look.background));
        if (m_backdrop) m_backdrop(renderer);
        // A one-pixel line down the right edge, against the game beside the overlay.
        renderer->drawRect(fw - 1, 0, 1, fh, gfx::Renderer::a(look.edge));
        renderer->drawRect(SeparatorMargin, fh - style::FooterHeight, fw - 2 * SeparatorMargin, 1,
                           gfx::Renderer::a(look.text));
        const std::string& hints = currentHints();
        if (!m_footerMeasured || hints != m_drawnHints || m_moreHints != m_drawnMore) {
            m_footerMeasured = true;
            m_drawnHints = hints;
            m_drawnMore = m_moreHints;
            m_hintsInk = renderer->textInk(hints.c_str(), false, HintsX, HintsBaseline, HintsSize);
            const u32 width = hints.empty() ? 0 : renderer->measureString(hints.c_str(), false, HintsSize).first;
            m_moreX = HintsX + static_cast<s32>(width) + (hints.empty() ? 0 : MoreHintsGap);
            m_moreInk = renderer->textInk(m_moreHints.c_str(), false, m_moreX, HintsBaseline, HintsSize);
            placeHintElements(renderer);
        }
        if (!m_hintsInk.empty() && renderer->needsDrawing(m_hintsInk.x0, m_hintsInk.y0, m_hintsInk.x1, m_hintsInk.y1))
            renderer->drawString(hints.c_str(), false, HintsX, HintsBaseline, HintsSize,
                                 gfx::Renderer::a(look.text), 0);
        if (!m_moreInk.empty() && renderer->needsDrawing(m_moreInk.x0, m_moreInk.y0, m_moreInk.x1, m_moreInk.y1))
            renderer->drawString(m_moreHints.c_str(), false, m_moreX, HintsBaseline, HintsSize,
                                 gfx::Renderer::a(look.text), 0);
        if (m_header != nullptr && m_header->needsDrawing(renderer)) m_header->frame(renderer);
        if (m_contentElement != nullptr && m_contentElement->needsDrawing(renderer)) m_contentElement->frame(renderer);
    }

    /// A new header or content, or a new rectangle, counts the whole screen as changed; the
    /// background and the footer never change.
    void collectDamage(gfx::Region& damage) override {
        if (collectFeedbackDamage(damage) || contentChanged())
            damage.add(0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight);
        else if (currentHints() != m_drawnHints || m_moreHints != m_drawnMore)  // new hints, or a translation
            damage.add(0, s64(cfg::FramebufferHeight) - style::FooterHeight + 1, cfg::FramebufferWidth, cfg::FramebufferHeight);
        if (m_header != nullptr) m_header->collectDamage(damage);
        if (m_contentElement != nullptr) m_contentElement->collectDamage(damage);
    }

    void layout(u16 parentX, u16 parentY, u16 parentWidth, u16 parentHeight) override {
        setBoundaries(parentX, parentY, parentWidth, parentHeight);
        if (m_contentElement != nullptr) {
            const s32 headerHeight = m_headerHeight;
            m_contentElement->setBoundaries(parentX + ContentLeft, parentY + headerHeight, parentWidth - ContentInset,
                                            parentHeight - style::FooterHeight - headerHeight);
            m_contentElement->invalidate();
        }
        if (m_header != nullptr) {
            m_header->setBoundaries(parentX, parentY, parentWidth, m_headerHeight);
            m_header->invalidate();
        }
    }

    /// The footer's hints beside the B and A button glyphs: "Back" and "OK" in the console's
    /// language (vireo.back, vireo.ok) unless the screen says what the buttons do here (nullopt:
    /// that default). An empty text leaves out that button. `more` follows them, MoreHintsGap
    /// pixels after the OK hint however long the language makes the two: the screen's other
    /// buttons as it writes them, their glyphs included ("\uE0A3 Favourite"); empty: none. These
    /// are only drawn; setFooterActions gives hints a finger can use.
    void setFooterHints(std::optional<std::string> back, std::optional<std::string> ok, std::string more = {}) {
        m_hintElements.clear();
        m_footerMeasured = false;
        m_backHint = std::move(back);
        m_okHint = std::move(ok);
        m_moreHints = std::move(more);
        m_hintsSerial = ~u64{0};  // made again, and the footer redrawn, at the next frame
    }
    /// The same with the further hints as actions a finger can use: drawn as the `more` text
    /// they make (each button's glyph, a space, its label; three spaces between two; a button
    /// without a glyph, such as a combination, shows its label alone), and a touch
    /// that begins and ends on one, in the footer strip, presses and releases its button at the
    /// focused element in the next frame, as the controller would. A touch that begins on one
    /// keeps the focus (the button acts on it) until it slides off.
    void setFooterActions(std::optional<std::string> back, std::optional<std::string> ok,
                          const std::vector<FooterAction>& actions) {
        std::string more;
        std::vector<std::unique_ptr<FooterHint>> hints;
        for (const FooterAction& action : actions) {
            if (!more.empty()) more += "   ";
            const std::size_t from = more.size();
            for (const auto& key : impl::KEYS_INFO)
                if (key.key == action.button) more += std::string(key.glyph) + " ";
            more += action.label;
            hints.push_back(std::make_unique<FooterHint>(action.button, action.label, from, more.size()));
        }
        setFooterHints(std::move(back), std::move(ok), std::move(more));
        m_hintElements = std::move(hints);
    }
    /// The footer's Back and OK hints as drawn: the glyphs and the hints.
    const std::string& getFooterHints() { return currentHints(); }
    /// The hints after them (setFooterHints' `more`).
    const std::string& getMoreFooterHints() const { return m_moreHints; }

    /// What is drawn over the background and under everything else, such as a wallpaper; empty:
    /// nothing. It is drawn in every frame where the frame redraws (clipped to that), so it must
    /// draw the same pixels each time; setting another one redraws the whole screen.
    using BackdropFunc = std::function<void(gfx::Renderer* renderer)>;
    void setBackdrop(BackdropFunc backdrop) {
        m_backdrop = std::move(backdrop);
        markChanged();
    }

    /// Replaces the content; the frame owns `content`. The previous one leaves the tree at once
    /// and is deleted at the frame's next draw (see retire).
    void setContent(Element* content) {
        if (content == m_contentElement) return;
        retire(m_contentElement);
        m_contentElement = content;
        markChanged();
        if (content != nullptr) {
            content->setParent(this);
            invalidate();
        }
    }

    /// Replaces the header drawer the same way; the frame owns `header`.
    void setHeader(CustomDrawer* header) {
        if (header == m_header) return;
        retire(m_header);
        m_header = header;
        markChanged();
        if (header != nullptr) {
            header->setParent(this);
            invalidate();
        }
    }

    /// Deletes the header and content replaced since the last draw now rather than at the next
    /// draw: for an owner that replaces them outside their handlers and would rather not hold the
    /// old and the new ones at once (see retire).
    void deleteReplaced() { freeReplaced(); }

    void describe(Description& out) override {
        out.kind = "frame";
        if (m_header != nullptr) out.children.push_back(m_header);
        if (m_contentElement != nullptr) out.children.push_back(m_contentElement);
        for (const auto& hint : m_hintElements)
            if (hint->getWidth() > 0) out.children.push_back(hint.get());
    }

    u64 footerButtonAt(s32 x, s32 y) const override {
        for (const auto& hint : m_hintElements)
            if (hint->getWidth() > 0 && hint->inBounds(x, y)) return hint->button();
        return 0;
    }

protected:
    /// A new header, content or backdrop marks the change (setContent, setHeader, setBackdrop); a
    /// new rectangle is the focus feedback's. The footer depends on nothing else but the hints.
    bool changedSinceDrawn() const override { return false; }

    Element* m_contentElement = nullptr;
    CustomDrawer* m_header = nullptr;
    u16 m_headerHeight;

private:
    /// A replaced part may be what is running now: the click listener of one of its entries,
    /// with the dispatch still to walk up from it. Without a parent it is out of the tree, so the
    /// screen drops a focus left in it before the next draw (Gui::draw) and dispatch, and the
    /// draw then frees it.
    void retire(Element* part) {
        if (part == nullptr) return;
        part->setParent(nullptr);
        m_replaced.push_back(part);
    }

    void freeReplaced() {
        for (Element* part : m_replaced) delete part;
        m_replaced.clear();
    }

    std::vector<Element*> m_replaced;

    /// Each action's extent in the drawn `more` text: from its glyph's pen position to the end of
    /// its label, measured on the very text drawn so that the tap areas follow its pixels.
    void placeHintElements(gfx::Renderer* renderer) {
        const s32 top = s32(cfg::FramebufferHeight) - style::FooterHeight + 1;
        const auto penAt = [&](std::size_t n) {
            if (n == 0) return m_moreX;
            const std::string part = m_moreHints.substr(0, n);
            return m_moreX + static_cast<s32>(renderer->measureString(part.c_str(), false, HintsSize).first);
        };
        for (const auto& hint : m_hintElements) {
            const s32 x0 = penAt(hint->from()), x1 = penAt(hint->to());
            hint->setBoundaries(x0, top, std::max(x1 - x0, 0), style::FooterHeight - 1);
        }
    }
    std::vector<std::unique_ptr<FooterHint>> m_hintElements;  // the actions, in their order

    bool m_footerMeasured = false;
    gfx::detail::Area m_hintsInk{0, 0, 0, 0};  // where the hints mark pixels
    gfx::detail::Area m_moreInk{0, 0, 0, 0};   // where the further hints mark pixels
    s32 m_moreX = HintsX;                      // the further hints' pen position
    std::string m_drawnHints, m_drawnMore;     // the hints measured

    /// The footer's hints, the screen's own or in the current language: U+E0E1 and U+E0E0 are
    /// the B and A button glyphs of the extension font. Made again only when the string tables
    /// or the screen's hints change.
    const std::string& currentHints() {
        if (m_hintsSerial != i18n::serial()) {
            m_hintsSerial = i18n::serial();
            const std::string back = m_backHint ? *m_backHint : tr("vireo.back");
            const std::string ok = m_okHint ? *m_okHint : tr("vireo.ok");
            m_hints.clear();
            if (!back.empty()) m_hints = "\xEE\x83\xA1  " + back;
            if (!ok.empty()) m_hints += (m_hints.empty() ? "" : "     ") + ("\xEE\x83\xA0  " + ok);
        }
        return m_hints;
    }
    std::string m_hints;
    u64 m_hintsSerial = 0;
    std::optional<std::string> m_backHint, m_okHint;  // the screen's own hints (setFooterHints)
    std::string m_moreHints;
    BackdropFunc m_backdrop;
};

}  // namespace vro::elm
