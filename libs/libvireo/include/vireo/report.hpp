// The screen report: while a debugger is attached, the main loop writes a description of what
// is on screen (shown or hidden, and the current screen's element tree with rectangles, texts,
// values and the focus) to the system's debug output whenever it changes. The simulator's test
// scripts and its tree log read it there; on the console it costs one query per frame.
#pragma once

#include <vireo/element.hpp>
#include <vireo/gui.hpp>
#include <vireo/platform.hpp>
#include <vireo/profile.hpp>

#include <cstdio>
#include <string>
#include <string_view>

namespace vro::impl {

/// What every screen report starts with, so that a reader tells it from other debug output.
inline constexpr std::string_view ScreenReportTag = "vireo-screen ";

/// An element tree nested deeper than this is cut off there (a cycle in an author's tree).
inline constexpr int ScreenReportMaxDepth = 32;

inline void appendElement(std::string& out, elm::Element* element, const elm::Element* focus, int depth) {
    elm::Description d;
    element->describe(d);
    out += "{\"kind\":";
    appendJsonString(out, d.kind != nullptr ? d.kind : "element");
    out += ",\"x\":" + std::to_string(element->getX()) + ",\"y\":" + std::to_string(element->getY()) +
           ",\"w\":" + std::to_string(element->getWidth()) + ",\"h\":" + std::to_string(element->getHeight());
    if (d.text) {
        out += ",\"text\":";
        appendJsonString(out, *d.text);
    }
    if (d.value) {
        out += ",\"value\":";
        appendJsonString(out, *d.value);
    }
    out += element == focus ? ",\"focused\":true" : ",\"focused\":false";
    bool first = true;
    out += ",\"children\":[";
    if (depth < ScreenReportMaxDepth) {
        for (elm::Element* child : d.children) {
            if (child == nullptr) continue;
            if (!first) out += ',';
            first = false;
            appendElement(out, child, focus, depth + 1);
        }
    }
    out += "]}";
}

/// The report of the screen: `{"shown":false}` while hidden, else the current screen's tree.
inline std::string describeScreen(Overlay* overlay, bool shown) {
    std::string out(ScreenReportTag);
    out += shown ? "{\"shown\":true" : "{\"shown\":false";
    // A framebuffer other than the panel's (a HUD's) is told, so that what lies beyond the
    // panel's size counts as on screen.
    if (shown && (cfg::FramebufferWidth != impl::PanelGeometry.width || cfg::FramebufferHeight != impl::PanelGeometry.height))
        out += ",\"width\":" + std::to_string(cfg::FramebufferWidth) + ",\"height\":" + std::to_string(cfg::FramebufferHeight);
    if (shown && overlay != nullptr) {
        auto& gui = overlay->getCurrentGui();
        out += ",\"root\":";
        if (gui && gui->getTopElement() != nullptr)
            appendElement(out, gui->getTopElement(), gui->getFocusedElement(), 0);
        else
            out += "null";
    }
    out += '}';
    return out;
}

/// Writes the screen's report to the debug output when a debugger is attached and it changed.
inline void reportScreen(Overlay* overlay, bool shown) {
    static std::string lastReport;
    if (!detectDebugger()) return;
    std::string report = describeScreen(overlay, shown);
    if (report == lastReport) return;
    svcOutputDebugString(report.data(), report.size());
    lastReport = std::move(report);
}

}  // namespace vro::impl
