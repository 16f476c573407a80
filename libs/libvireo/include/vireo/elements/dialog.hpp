// A modal dialog: a message and a row of buttons in a box over the screen it wraps. While it is
// open the focus stays on its buttons, keys and touches reach nothing below, B cancels and the
// result callback learns which button was chosen (or Cancelled). Closed, it is the screen itself.
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/button_row.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/gui.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vro::elm {

class Dialog : public Element {
public:
    /// What the result callback gets for B.
    static constexpr int Cancelled = -1;
    static constexpr s32 Margin = 24, Padding = 20, LineHeight = 30;
    static constexpr float MessageSize = 21;

    /// Wraps `content` (the screen's own root, owned from now on).
    explicit Dialog(Element* content) : m_content(content) {
        if (m_content) m_content->setParent(this);
        // A screen's root lays itself out as it is built.
        Dialog::invalidate();
    }
    ~Dialog() override = default;

    /// Shows `message` (lines split at '\n') over the screen with buttons `labels` (two or three),
    /// `selected` first focused; `onResult` gets the chosen button's index or Cancelled.
    void open(std::string message, std::vector<std::string> labels, std::function<void(int)> onResult, size_t selected = 0) {
        m_lines.clear();
        for (size_t start = 0;;) {
            const size_t end = message.find('\n', start);
            m_lines.push_back(message.substr(start, end == std::string::npos ? end : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        m_message = std::move(message);
        m_shown.assign(m_lines.size(), {});
        m_onResult = std::move(onResult);
        std::vector<ButtonRow::Button> buttons;
        for (size_t i = 0; i < labels.size(); i++)
            buttons.push_back({std::move(labels[i]), [this, i] { close(static_cast<int>(i)); }});
        m_row = std::make_unique<ButtonRow>(std::move(buttons), selected);
        m_row->setParent(this);
        // Reopened before the close moved the focus back: where to return to is known already.
        if (!m_open) m_move = m_move == Move::Back ? Move::Refocus : Move::ToButtons;
        m_open = true;
        markChanged();
        placeBox();
    }

    /// Closes the dialog as if button `result` (or Cancelled) was chosen, and tells the callback.
    void close(int result) {
        if (!m_open) return;
        m_open = false;
        markChanged();
        m_move = m_move == Move::ToButtons ? Move::None : Move::Back;
        // The row goes at the next draw: its own action may be running now.
        m_retired.push_back(std::move(m_row));
        auto onResult = std::move(m_onResult);
        m_onResult = nullptr;
        if (onResult) onResult(result);
    }

    bool isOpen() const { return m_open; }
    Element* content() { return m_content.get(); }
    ButtonRow* buttons() { return m_open ? m_row.get() : nullptr; }

    Element* requestFocus(Element* oldFocus, FocusDirection direction) override {
        if (m_open) return m_row->requestFocus(oldFocus, direction);
        return m_content ? m_content->requestFocus(oldFocus, direction) : nullptr;
    }

    bool onClick(u64 keys) override {
        if (!m_open) return Element::onClick(keys);
        if (keys & HidNpadButton_B) close(Cancelled);
        // Whatever the buttons left, nothing below the dialog sees it.
        return true;
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32 prevX, s32 prevY, s32 initialX, s32 initialY) override {
        if (!m_open) return m_content && m_content->onTouch(event, currX, currY, prevX, prevY, initialX, initialY);
        m_row->onTouch(event, currX, currY, prevX, prevY, initialX, initialY);
        // A touch drops the focus; it comes back to the buttons, so that B still cancels.
        if (m_open && event == TouchEvent::Release && m_move == Move::None) m_move = Move::Refocus;
        return true;
    }

    void draw(gfx::Renderer* renderer) override {
        moveFocus();
        if (m_content) m_content->frame(renderer);
        m_retired.clear();
        if (!m_open) return;
        const Theme& look = theme();
        renderer->drawRect(getX(), getY(), getWidth(), getHeight(), gfx::Renderer::a(Color(0, 0, 0, 10)));
        renderer->drawRect(m_box.x, m_box.y, m_box.w, m_box.h, gfx::Renderer::a(look.background));
        renderer->drawRect(m_box.x, m_box.y, m_box.w, 2, gfx::Renderer::a(look.accent));
        for (size_t i = 0; i < m_lines.size(); i++) {
            const std::string& shown = m_shown[i].fit(*renderer, m_lines[i], MessageSize, m_box.w - 2 * Padding);
            renderer->drawStringAligned(shown.c_str(), false, m_box.x + Padding,
                                        m_box.y + Padding + 22 + static_cast<s32>(i) * LineHeight, m_box.w - 2 * Padding,
                                        MessageSize, gfx::Renderer::a(look.text), gfx::Align::Center);
        }
        m_row->frame(renderer);
    }

    void layout(u16 parentX, u16 parentY, u16 parentWidth, u16 parentHeight) override {
        // The screen's root: it takes the whole box it is given.
        setBoundaries(parentX, parentY, parentWidth, parentHeight);
        if (m_content) {
            m_content->setBoundaries(getX(), getY(), getWidth(), getHeight());
            m_content->invalidate();
        }
        placeBox();
    }

    void collectDamage(gfx::Region& damage) override {
        if (m_content) m_content->collectDamage(damage);
        if (m_open) m_row->collectDamage(damage);
        // Opened or closed: the whole screen, dimmed or not.
        if (contentChanged()) addRect(damage);
    }

    void describe(Description& out) override {
        out.kind = "dialog";
        if (m_open) out.text = m_message;
        if (m_content) out.children.push_back(m_content.get());
        if (m_open) out.children.push_back(m_row.get());
    }

protected:
    /// Opening and closing mark the change; the content and the buttons report their own.
    bool changedSinceDrawn() const override { return false; }

private:
    struct Box {
        s32 x = 0, y = 0, w = 0, h = 0;
    };

    void placeBox() {
        if (!m_open) return;
        m_box.w = getWidth() - 2 * Margin;
        m_box.h = 2 * Padding + static_cast<s32>(m_lines.size()) * LineHeight + ButtonRow::Height;
        m_box.x = getX() + Margin;
        m_box.y = getY() + (getHeight() - m_box.h) / 2;
        m_row->setBoundaries(m_box.x + Padding, m_box.y + Padding + static_cast<s32>(m_lines.size()) * LineHeight,
                             m_box.w - 2 * Padding, ButtonRow::Height);
        m_row->invalidate();
    }

    /// Whether `element` is still in the tree under `root`, found without touching it (it may
    /// have been deleted while the dialog was open).
    static bool holds(Element* root, const Element* element, int depth) {
        if (root == element) return true;
        if (depth > 32) return false;
        Description d;
        root->describe(d);
        for (Element* child : d.children)
            if (child != nullptr && holds(child, element, depth + 1)) return true;
        return false;
    }

    /// The focus moves as the dialog opens and closes at the next draw, where the screen is known
    /// (Gui::drawing); until then the dialog, the root, takes every key itself.
    void moveFocus() {
        Gui* gui = Gui::drawing();
        if (m_move == Move::None || gui == nullptr) return;
        const Move move = m_move;
        m_move = Move::None;
        if (move == Move::ToButtons) m_returnFocus = gui->getFocusedElement();
        if (move != Move::Back) {
            if (gui->getFocusedElement() != m_row.get()) gui->requestFocus(this, FocusDirection::None, false);
            gui->markInitialFocusSet();
            return;
        }
        gui->removeFocus();
        // Back where it was, if that is still on the screen; else where a new screen's would go.
        if (m_returnFocus != nullptr && m_content != nullptr && holds(m_content.get(), m_returnFocus, 0))
            gui->requestFocus(m_returnFocus, FocusDirection::None, false);
        else
            gui->restoreFocus();
        m_returnFocus = nullptr;
    }

    std::unique_ptr<Element> m_content;
    std::unique_ptr<ButtonRow> m_row;
    std::vector<std::unique_ptr<ButtonRow>> m_retired;
    std::string m_message;
    std::vector<std::string> m_lines;
    std::vector<impl::FittedText> m_shown;
    std::function<void(int)> m_onResult;
    enum class Move { None, ToButtons, Refocus, Back };
    Move m_move = Move::None;
    Element* m_returnFocus = nullptr;
    bool m_open = false;
    Box m_box;
};

}  // namespace vro::elm
