// What the simulator's window inspector asks of a frame beyond the screen report: the part of the
// framebuffer it redraws. Written to the debug output while a debugger listens, and only where
// the host console asks for it (VIREO_INSPECT in the environment, which nothing sets on the
// console); otherwise each frame costs one test of a flag.
#pragma once

#include <vireo/gfx/damage.hpp>
#include <vireo/platform.hpp>

#include <cstdlib>
#include <string>
#include <string_view>

namespace vro::impl {

/// What a redraw report starts with on the debug output.
inline constexpr std::string_view RedrawReportTag = "vireo-redraw ";

inline bool inspectorAsked() {
    static const bool asked = [] {
        const char* v = std::getenv("VIREO_INSPECT");
        return v != nullptr && *v != 0;
    }();
    return asked;
}

/// "vireo-redraw whole" for a frame drawn whole (`damage` null), else the rectangles it redraws
/// as x y width height, four numbers each.
inline void reportRedraw(const gfx::Region* damage) {
    if (!detectDebugger()) return;
    std::string out(RedrawReportTag);
    if (damage == nullptr) {
        out += "whole";
    } else {
        out += std::to_string(damage->size());
        for (const gfx::detail::Area& a : *damage)
            out += ' ' + std::to_string(a.x0) + ' ' + std::to_string(a.y0) + ' ' + std::to_string(a.x1 - a.x0) + ' ' +
                   std::to_string(a.y1 - a.y0);
    }
    svcOutputDebugString(out.data(), out.size());
}

}  // namespace vro::impl
