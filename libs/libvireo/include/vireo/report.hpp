// The screen report: while a debugger is attached, the main loop writes a description of what
// is on screen (shown or hidden, and the current screen's element tree with rectangles, texts,
// values and the focus) to the system's debug output whenever it changes. The simulator's test
// scripts and its tree log read it there; on the console it costs one query per frame.
#pragma once

#include <vireo/element.hpp>
#include <vireo/gui.hpp>
#include <vireo/platform.hpp>
#include <vireo/profile.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace vro::impl {

/// What every screen report starts with, so that a reader tells it from other debug output.
inline constexpr std::string_view ScreenReportTag = "vireo-screen ";

/// An element tree nested deeper than this is cut off there (a cycle in an author's tree).
inline constexpr int ScreenReportMaxDepth = 32;

/// A container with more children than this (a long list) is reported in two parts, so that a
/// report stays small however long the list: its children whole, as a "content" of their own
/// that is written again only when it changes, with their rows counted from the first child's
/// (a scroll moves none of them); and in the report itself only the children in its view and
/// the one that holds the focus, each with its index.
inline constexpr size_t ScreenReportSplitChildren = 64;

/// What the content messages start with on the debug output, then the content's number.
inline constexpr std::string_view ScreenContentTag = "vireo-screen-content ";

/// The contents of one report, in the order of their containers in the tree.
using ScreenReportContents = std::vector<std::string>;

/// Appends `element` and what it holds. Rows are given less `dy` (inside a content: from its
/// first child's row); `contents` collects the long containers' children (null: inside a
/// content, where everything is written whole); `index` >= 0 is written as the element's index
/// in its long container.
inline void appendElement(std::string& out, elm::Element* element, const elm::Element* focus, int depth, s32 dy = 0,
                          ScreenReportContents* contents = nullptr, long index = -1) {
    elm::Description d;
    element->describe(d);
    out += "{\"kind\":";
    appendJsonString(out, d.kind != nullptr ? d.kind : "element");
    out += ",\"x\":" + std::to_string(element->getX()) + ",\"y\":" + std::to_string(s64(element->getY()) - dy) +
           ",\"w\":" + std::to_string(element->getWidth()) + ",\"h\":" + std::to_string(element->getHeight());
    if (index >= 0) out += ",\"index\":" + std::to_string(index);
    if (d.text) {
        out += ",\"text\":";
        appendJsonString(out, *d.text);
    }
    if (d.value) {
        out += ",\"value\":";
        appendJsonString(out, *d.value);
    }
    out += element == focus ? ",\"focused\":true" : ",\"focused\":false";
    out += ",\"children\":[";
    std::string split;
    if (depth < ScreenReportMaxDepth) {
        std::vector<elm::Element*> children;
        children.reserve(d.children.size());
        for (elm::Element* child : d.children)
            if (child != nullptr) children.push_back(child);
        if (contents != nullptr && children.size() > ScreenReportSplitChildren) {
            const s32 origin = children.front()->getY();
            std::string content = "[";
            for (size_t i = 0; i < children.size(); ++i) {
                if (i > 0) content += ',';
                appendElement(content, children[i], nullptr, depth + 1, origin);
            }
            content += ']';
            split = ",\"content\":" + std::to_string(contents->size()) + ",\"content_y\":" +
                    std::to_string(s64(origin) - dy) + ",\"count\":" + std::to_string(children.size());
            contents->push_back(std::move(content));
            // The focus's ancestors: the child that holds it is written whatever its place.
            std::vector<const elm::Element*> holders;
            for (const elm::Element* e = focus; e != nullptr && e != element; e = e->getParent()) holders.push_back(e);
            const s64 top = element->getY(), bottom = top + element->getHeight();
            bool first = true;
            for (size_t i = 0; i < children.size(); ++i) {
                elm::Element* child = children[i];
                const s64 y = child->getY();
                const bool inView = y + child->getHeight() > top && y < bottom;
                if (!inView && std::find(holders.begin(), holders.end(), child) == holders.end()) continue;
                if (!first) out += ',';
                first = false;
                appendElement(out, child, focus, depth + 1, dy, nullptr, static_cast<long>(i));
            }
        } else {
            bool first = true;
            for (elm::Element* child : children) {
                if (!first) out += ',';
                first = false;
                appendElement(out, child, focus, depth + 1, dy, contents);
            }
        }
    }
    out += ']';
    out += split;
    out += '}';
}

/// The report of the screen: `{"shown":false}` while hidden, else the current screen's tree;
/// the long containers' children go to `contents` when it is given (else the tree is whole).
inline std::string describeScreen(Overlay* overlay, bool shown, ScreenReportContents* contents = nullptr) {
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
            appendElement(out, gui->getTopElement(), gui->getFocusedElement(), 0, 0, contents);
        else
            out += "null";
    }
    out += '}';
    return out;
}

/// Writes the screen's report to the debug output when a debugger is attached and it changed:
/// first each content that changed, then the report, when it did.
inline void reportScreen(Overlay* overlay, bool shown) {
    static std::string lastReport;
    static ScreenReportContents lastContents;
    if (!detectDebugger()) {
        // Whoever listens next is told the screen as it is then, changed or not.
        lastReport.clear();
        lastContents.clear();
        return;
    }
    ScreenReportContents contents;
    std::string report = describeScreen(overlay, shown, &contents);
    for (size_t i = 0; i < contents.size(); ++i) {
        if (i < lastContents.size() && lastContents[i] == contents[i]) continue;
        std::string message(ScreenContentTag);
        message += std::to_string(i);
        message += ' ';
        message += contents[i];
        svcOutputDebugString(message.data(), message.size());
    }
    lastContents = std::move(contents);
    if (report == lastReport) return;
    svcOutputDebugString(report.data(), report.size());
    lastReport = std::move(report);
}

}  // namespace vro::impl
