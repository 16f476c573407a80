/*
 * Reads the JSON of screen reports and content messages into trees of ScreenNode and works out
 * where the nodes can be seen. Both parsers build their nodes through readNode. A report may give
 * a long container's children in part; expandScreen fills the gaps from the contents parsed
 * separately, and placeNodes walks a tree, cutting rectangles on the way down. The placed nodes
 * point into the Screen they came from, so it must outlive them unchanged.
 */
#include "screen.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <utility>

namespace vireo::host {

namespace {

// Bounds readNode's recursion: the root is depth 0, so a node at depth 64 is still read and one at
// 65 refuses the whole text.
constexpr int MaxDepth = 64;

bool readNode(const LogFields& j, ScreenNode& out, int depth) {
    if (!j.is_object() || depth > MaxDepth) return false;
    // Leaves v as it was when the key is missing or not an integer. The rectangle needs its four;
    // content_y may be absent and then stays 0.
    auto integer = [&](const char* key, s32& v) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        v = it->get<s32>();
        return true;
    };
    auto kind = j.find("kind");
    if (kind == j.end() || !kind->is_string()) return false;
    out.kind = kind->get<std::string>();
    if (!integer("x", out.rect.x) || !integer("y", out.rect.y) || !integer("w", out.rect.w) ||
        !integer("h", out.rect.h))
        return false;
    if (auto t = j.find("text"); t != j.end() && t->is_string()) out.text = t->get<std::string>();
    if (auto v = j.find("value"); v != j.end() && v->is_string()) out.value = v->get<std::string>();
    if (auto f = j.find("focused"); f != j.end() && f->is_boolean()) out.focused = f->get<bool>();
    if (auto c = j.find("content"); c != j.end() && c->is_number_unsigned() && c->get<u64>() < 1'000'000) {
        out.content = c->get<int>();
        integer("content_y", out.contentY);
        if (auto n = j.find("count"); n != j.end() && n->is_number_unsigned()) out.count = n->get<size_t>();
    }
    if (auto i = j.find("index"); i != j.end() && i->is_number_unsigned()) out.index = i->get<long>();
    if (auto c = j.find("children"); c != j.end() && c->is_array()) {
        for (const auto& child : *c) {
            ScreenNode n;
            if (!readNode(child, n, depth + 1)) return false;
            out.children.push_back(std::move(n));
        }
    }
    return true;
}

bool contains(const Rect& outer, const Rect& inner) { return outer.intersect(inner) == inner; }

// The ancestors vector is the path from the root to this node's parent, kept so by the push and
// pop around the children. A node cut by the framebuffer alone gets a null clipper.
void place(const ScreenNode& node, const Rect& clip, std::vector<const ScreenNode*>& ancestors,
           std::vector<PlacedNode>& out) {
    const Rect visible = node.rect.intersect(clip);
    const ScreenNode* clipper = nullptr;
    if (!(visible == node.rect)) {
        for (auto it = ancestors.rbegin(); it != ancestors.rend() && !clipper; ++it)
            if (!contains((*it)->rect, node.rect)) clipper = *it;
    }
    out.push_back({&node, visible, clipper});
    ancestors.push_back(&node);
    for (const auto& child : node.children) place(child, clip.intersect(node.rect), ancestors, out);
    ancestors.pop_back();
}

}  // namespace

// The far edges are summed in 64 bits because x + w may not fit s32. For {0, 0, 448, 720} and
// {400, 700, 100, 50} they are 448 and 720, giving {400, 700, 48, 20}. Rectangles that merely
// touch give a zero size.
Rect Rect::intersect(const Rect& o) const {
    const s32 left = std::max(x, o.x), top = std::max(y, o.y);
    const s64 right = std::min(static_cast<s64>(x) + w, static_cast<s64>(o.x) + o.w);
    const s64 bottom = std::min(static_cast<s64>(y) + h, static_cast<s64>(o.y) + o.h);
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, static_cast<s32>(right - left), static_cast<s32>(bottom - top)};
}

bool parseScreenReport(std::string_view text, Screen& out) {
    LogFields j = LogFields::parse(validUtf8(text), nullptr, false);
    if (!j.is_object()) return false;
    auto shown = j.find("shown");
    if (shown == j.end() || !shown->is_boolean()) return false;
    Screen s;
    s.shown = shown->get<bool>();
    for (auto [key, value] : {std::pair{"width", &s.width}, {"height", &s.height}})
        if (auto it = j.find(key); it != j.end() && it->is_number_integer() && it->get<s64>() > 0 && it->get<s64>() <= 4096)
            *value = it->get<s32>();
    if (auto root = j.find("root"); root != j.end() && !root->is_null()) {
        ScreenNode node;
        if (!readNode(*root, node, 0)) return false;
        s.root = std::move(node);
    }
    // Moved last, since the iterators above point into j.
    s.fields = std::move(j);
    out = std::move(s);
    return true;
}

// The number has one to six digits: "12 [...]" gives 12. It is written before the children are
// read, so it may have changed when this returns false; out has not.
bool parseScreenContent(std::string_view text, size_t& number, ScreenContent& out) {
    const size_t space = text.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 6) return false;
    number = 0;
    for (const char c : text.substr(0, space)) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<size_t>(c - '0');
    }
    LogFields j = LogFields::parse(validUtf8(text.substr(space + 1)), nullptr, false);
    if (!j.is_array()) return false;
    ScreenContent content;
    content.reserve(j.size());
    for (const auto& child : j) {
        ScreenNode n;
        if (!readNode(child, n, 1)) return false;
        content.push_back(std::move(n));
    }
    out = std::move(content);
    return true;
}

namespace {

// Shifts contentY too, so that a long container nested in the moved rows still places its own
// children correctly when expandNode reaches it.
void moveDown(ScreenNode& node, s32 dy) {
    node.rect.y += dy;
    node.contentY += dy;
    for (auto& child : node.children) moveDown(child, dy);
}

// Fills in children when the numbered content is there and its size equals count; otherwise the
// reported ones stay as they are.
void expandNode(ScreenNode& node, const std::vector<std::shared_ptr<const ScreenContent>>& contents) {
    if (node.content >= 0 && static_cast<size_t>(node.content) < contents.size() && contents[node.content] &&
        contents[node.content]->size() == node.count) {
        const ScreenContent& all = *contents[node.content];
        std::vector<ScreenNode> given = std::move(node.children);
        node.children.clear();
        node.children.reserve(all.size());
        size_t next = 0;  // the given children come in index order
        for (size_t i = 0; i < all.size(); ++i) {
            while (next < given.size() && given[next].index >= 0 && static_cast<size_t>(given[next].index) < i) ++next;
            // A given child wins over the content's row and is not moved, as the report already
            // placed it. With 4 rows and one given child of index 2, rows 0, 1 and 3 are copies
            // from the content.
            if (next < given.size() && given[next].index == static_cast<long>(i)) {
                node.children.push_back(std::move(given[next++]));
                continue;
            }
            node.children.push_back(all[i]);
            moveDown(node.children.back(), node.contentY);
        }
    }
    // Runs after the merge so that containers that came from the content are expanded as well.
    for (auto& child : node.children) expandNode(child, contents);
}

}  // namespace

Screen expandScreen(const Screen& report, const std::vector<std::shared_ptr<const ScreenContent>>& contents) {
    Screen out = report;
    if (out.root) expandNode(*out.root, contents);
    return out;
}

std::vector<PlacedNode> placeNodes(const Screen& screen) {
    std::vector<PlacedNode> out;
    std::vector<const ScreenNode*> ancestors;
    if (screen.shown && screen.root) place(*screen.root, Rect{0, 0, screen.width, screen.height}, ancestors, out);
    return out;
}

}  // namespace vireo::host
