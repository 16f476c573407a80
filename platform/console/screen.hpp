// What is on the program's screen, as its screen reports on the debug output tell: shown or
// hidden, and the element tree with rectangles, texts, values and the focus. Test scripts find
// elements by their text in it; the tree log writes it out.
#pragma once

#include "log.hpp"

#include <vireo/platform.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vireo::host {

struct Rect {
    s32 x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    Rect intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

struct ScreenNode {
    std::string kind;
    Rect rect;
    std::optional<std::string> text, value;
    bool focused = false;
    std::vector<ScreenNode> children;
};

struct Screen {
    bool shown = false;
    s32 width = 448, height = 720;  ///< the framebuffer's size: the panel's unless the report says otherwise
    std::optional<ScreenNode> root;
    LogFields fields = {{"shown", false}};  ///< the report as the tree log writes it
};

/// Reads a screen report (the text after its tag); false when it is not one.
bool parseScreenReport(std::string_view text, Screen& out);

/// One element of the tree with where it can be seen.
struct PlacedNode {
    const ScreenNode* node;
    Rect visible;              ///< its rectangle cut by every ancestor's and by the framebuffer
    const ScreenNode* clipper;  ///< the nearest ancestor that cuts it off, null when none does
};

/// Every element of the screen in tree order (parents before their children).
std::vector<PlacedNode> placeNodes(const Screen& screen);

}  // namespace vireo::host
