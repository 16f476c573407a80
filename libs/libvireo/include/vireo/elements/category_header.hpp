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
        const std::string& shown = m_shown.fit(*renderer, m_title, CategoryHeaderTextSize, w - CategoryHeaderTextX);
        renderer->drawRect(x + CategoryHeaderBarX, y + CategoryHeaderBarTop, CategoryHeaderBarWidth,
                           CategoryHeaderBarHeight, gfx::Renderer::a(theme().accent));
        renderer->drawString(shown.c_str(), false, x + CategoryHeaderTextX, y + CategoryHeaderBaseline,
                             CategoryHeaderTextSize, gfx::Renderer::a(theme().text), 0);
    }

    // Ignores the parent's rectangle: position and width stay as last set, and only the height is
    // fixed here.
    void layout(u16, u16, u16, u16) override {
        setBoundaries(getX(), getY(), getWidth(), static_cast<s32>(style::CategoryHeaderHeight));
    }

    void setTitle(std::string title) {
        m_title = std::move(title);
        markChanged();
    }
    const std::string& getTitle() const { return m_title; }

    void describe(Description& out) override {
        out.kind = "category-header";
        // The whole title, even where the row shows it cut.
        out.text = m_title;
    }

protected:
    /// A new title marks the change; a new rectangle is the focus feedback's.
    bool changedSinceDrawn() const override { return false; }

private:
    std::string m_title;
    impl::FittedText m_shown;
};

}  // namespace vro::elm
