// What is on the program's screen, as its screen reports on the debug output tell: shown or
// hidden, and the element tree with rectangles, texts, values and the focus. Test scripts find
// elements by their text in it; the tree log writes it out.
#pragma once

#include "log.hpp"

#include <vireo/platform.hpp>

#include <memory>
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
    /// A long container: its children are content `content` (rows from `contentY`), `count` of
    /// them; `children` holds those the report gave whole (in view, or holding the focus).
    int content = -1;
    s32 contentY = 0;
    size_t count = 0;
    long index = -1;  ///< in a long container's report: the child's index
};

/// The children of a long container, as its content message gives them: rows counted from the
/// first child's.
using ScreenContent = std::vector<ScreenNode>;

struct Screen {
    bool shown = false;
    s32 width = 448, height = 720;  ///< the framebuffer's size: the panel's unless the report says otherwise
    std::optional<ScreenNode> root;
    LogFields fields = {{"shown", false}};  ///< the report as the tree log writes it
};

/// Reads a screen report (the text after its tag); false when it is not one.
bool parseScreenReport(std::string_view text, Screen& out);
/// Reads a content message (the text after its tag: its number, a space, the children).
bool parseScreenContent(std::string_view text, size_t& number, ScreenContent& out);
/// The report's tree with each long container's children whole: the content's, moved to where
/// the report places it, and those the report gave, in their places.
Screen expandScreen(const Screen& report, const std::vector<std::shared_ptr<const ScreenContent>>& contents);

/// One element of the tree with where it can be seen.
struct PlacedNode {
    const ScreenNode* node;
    Rect visible;              ///< its rectangle cut by every ancestor's and by the framebuffer
    const ScreenNode* clipper;  ///< the nearest ancestor that cuts it off, null when none does
};

/// Every element of the screen in tree order (parents before their children).
std::vector<PlacedNode> placeNodes(const Screen& screen);

}  // namespace vireo::host
