// A section title inside a list: an accent bar and a title, never focused, touches pass through
// to the list (a drag on it scrolls).
#pragma once

#include <vireo/element.hpp>
#include <vireo/elements/common.hpp>
#include <vireo/style.hpp>

#include <string>
#include <utility>

namespace vro::elm {

class CategoryHeader : public Element {
public:
    explicit CategoryHeader(std::string title) : m_title(std::move(title)) {}
    ~CategoryHeader() override = default;

    void draw(gfx::Renderer* renderer) override {
        using namespace style;
        const s32 x = getX(), y = getY(), w = getWidth();
        if (m_look.pending() || m_fittedWidth != w) {
            m_shown = impl::fitToWidth(*renderer, m_title, CategoryHeaderTextSize, w - CategoryHeaderTextX);
            m_fittedWidth = w;
        }
        m_look.drawn();
        renderer->drawRect(x + CategoryHeaderBarX, y + CategoryHeaderBarTop, CategoryHeaderBarWidth,
                           CategoryHeaderBarHeight, gfx::Renderer::a(theme().accent));
        renderer->drawString(m_shown.c_str(), false, x + CategoryHeaderTextX, y + CategoryHeaderBaseline,
                             CategoryHeaderTextSize, gfx::Renderer::a(theme().text), 0);
    }

    void layout(u16, u16, u16, u16) override {
        setBoundaries(getX(), getY(), getWidth(), static_cast<s32>(style::CategoryHeaderHeight));
    }

    /// A new rectangle, or a new title.
    void collectDamage(gfx::Region& damage) override {
        if (collectFeedbackDamage(damage)) return;
        if (m_look.pending()) addRect(damage);
    }

    void setTitle(std::string title) {
        m_title = std::move(title);
        m_look.bump();
    }
    const std::string& getTitle() const { return m_title; }

    void describe(Description& out) override {
        out.kind = "category-header";
        out.text = m_title;
    }

private:
    std::string m_title, m_shown;
    s32 m_fittedWidth = -1;
    impl::ChangeCount m_look;
};

}  // namespace vro::elm
