// Elements of an author's own that draw in unusual ways, for the long runs that compare drawing
// by damage with drawing whole (tests/renderer/random_runs_test.cpp, fuzz/damage.cpp): an item
// that writes the text fields ListItem leaves to derived items, a badge drawn above its row, and
// a glow around an element.
#pragma once

#include <vireo.hpp>

#include <string>

namespace vireo::test {

/// Counts its clicks through the fields ListItem leaves to derived items.
class CountItem : public vro::elm::ListItem {
public:
    CountItem() : ListItem("Count 0") {}
    bool onClick(u64 keys) override {
        if ((keys & HidNpadButton_A) == 0) return ListItem::onClick(keys);
        m_text = "Count " + std::to_string(++m_count);
        m_maxWidth = 0;
        return true;
    }

private:
    int m_count = 0;
};

/// A row with a badge drawn `lift` pixels above it (over the row before, or the one before that),
/// that grows when clicked. The badge is its own state, which no field of ListItem shows: a click
/// marks the change, as an element of an author's own does.
class BadgeItem : public vro::elm::ListItem {
public:
    explicit BadgeItem(s32 lift) : ListItem("Badge " + std::to_string(lift)), m_lift(lift) {}
    void draw(vro::gfx::Renderer* r) override {
        ListItem::draw(r);
        r->drawRect(getX() + 200, getY() - m_lift, 20 + 12 * (m_clicks % 5), 16, vro::gfx::Renderer::a(vro::Color(15, 2, 2, 15)));
    }
    bool onClick(u64 keys) override {
        if ((keys & HidNpadButton_A) == 0) return ListItem::onClick(keys);
        m_clicks++;
        markChanged();
        return true;
    }

private:
    s32 m_lift;
    int m_clicks = 0;
};

/// A glow around the element, 20 pixels past every edge, pulsing while focused.
class GlowElement : public vro::elm::Element {
public:
    Element* requestFocus(Element*, vro::FocusDirection) override { return this; }
    void draw(vro::gfx::Renderer* r) override {
        const u8 a = hasFocus() ? static_cast<u8>(4 + m_step++ / 6 % 8) : 3;
        r->drawRect(getX() - 20, getY() - 20, getWidth() + 40, getHeight() + 40, vro::gfx::Renderer::a(vro::Color(2, 12, 15, a)));
        r->drawRect(getX() + 10, getY() + 10, getWidth() - 20, getHeight() - 20, vro::gfx::Renderer::a(vro::Color(0, 4, 8, 15)));
    }
    void layout(u16, u16, u16, u16) override {}
    void describe(vro::elm::Description& out) override {
        out.kind = "glow";
        out.text = "Glow";
    }

private:
    int m_step = 0;
};

/// A screen of them among the framework's own elements.
inline vro::elm::Element* authorScreen() {
    auto* frame = new vro::elm::OverlayFrame("Author elements", "random run");
    auto* list = new vro::elm::List();
    list->addItem(new vro::elm::CategoryHeader("Own items"));
    list->addItem(new CountItem());
    list->addItem(new BadgeItem(30));
    list->addItem(new GlowElement(), 70);
    list->addItem(new vro::elm::ToggleListItem("Toggle", false));
    list->addItem(new vro::elm::TrackBar("\xEE\x85\x90"));
    list->addItem(new vro::elm::TextBlock("A text block long enough to wrap onto a second line of the list."));
    for (int i = 0; i < 14; i++) {
        if (i % 5 == 4) list->addItem(new GlowElement(), 70);
        list->addItem(i % 3 == 0 ? static_cast<vro::elm::Element*>(new BadgeItem(i % 2 == 0 ? 100 : 30)) : new CountItem());
    }
    frame->setContent(list);
    return frame;
}

}  // namespace vireo::test
