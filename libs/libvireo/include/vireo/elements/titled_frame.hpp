// The root frame most screens want: the header frame with a title and a subtitle line in its
// header strip, and room below them for more of the header's own drawing.
#pragma once

#include <vireo/elements/common.hpp>
#include <vireo/elements/frame.hpp>
#include <vireo/style.hpp>

#include <string>
#include <utility>

namespace vro::elm {

/// A HeaderOverlayFrame whose header shows a title and, below it, a subtitle in the faint
/// colour; either is cut with "…" where it is wider than the header. The header is redrawn only
/// when a text changes, unless an extra drawer (setHeaderExtra) draws into it in every frame.
class OverlayFrame : public HeaderOverlayFrame {
public:
    explicit OverlayFrame(std::string title, std::string subtitle = "",
                          u16 headerHeight = style::TitledFrameHeaderHeight)
        : HeaderOverlayFrame(headerHeight), m_title(std::move(title)), m_subtitle(std::move(subtitle)) {
        auto* header = new CustomDrawer(
            [this](gfx::Renderer* r, s32 x, s32 y, s32 w, s32 h) { drawHeader(r, x, y, w, h); });
        header->setAnimated(false);
        setHeader(header);
    }

    void setTitle(std::string title) {
        m_title = std::move(title);
        headerChanged();
    }
    void setSubtitle(std::string subtitle) {
        m_subtitle = std::move(subtitle);
        headerChanged();
    }
    const std::string& getTitle() const { return m_title; }
    const std::string& getSubtitle() const { return m_subtitle; }

    /// `extra` draws after the title and subtitle, in the header's rectangle, in every frame (so
    /// it may show a live value); an empty one removes it. A header given with setHeader replaces
    /// the title, the subtitle and the extra drawing.
    void setHeaderExtra(CustomDrawer::RenderFunc extra) {
        m_extra = std::move(extra);
        if (m_header != nullptr) m_header->setAnimated(static_cast<bool>(m_extra));
        headerChanged();
    }

    /// The title is the frame's text and the subtitle its value.
    void describe(Description& out) override {
        HeaderOverlayFrame::describe(out);
        out.kind = "overlay-frame";
        out.text = m_title;
        if (!m_subtitle.empty()) out.value = m_subtitle;
    }

private:
    std::string m_title, m_subtitle;
    CustomDrawer::RenderFunc m_extra;
    impl::FittedText m_shownTitle, m_shownSubtitle;  // an extra drawer redraws the header in every frame

    void headerChanged() {
        if (m_header != nullptr) m_header->markChanged();
    }

    void drawHeader(gfx::Renderer* r, s32 x, s32 y, s32 w, s32 h) {
        using namespace style;
        const s32 room = w - 2 * TitleX;
        r->drawString(m_shownTitle.fit(*r, m_title, TitleSize, room).c_str(), false, x + TitleX, y + TitleBaseline,
                      TitleSize, gfx::Renderer::a(theme().text), 0);
        if (!m_subtitle.empty())
            r->drawString(m_shownSubtitle.fit(*r, m_subtitle, SubtitleSize, room).c_str(), false, x + TitleX,
                          y + SubtitleBaseline, SubtitleSize, gfx::Renderer::a(theme().description), 0);
        if (m_extra) m_extra(r, x, y, w, h);
    }
};

}  // namespace vro::elm
