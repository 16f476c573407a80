// The scrolling container: stacks its children top to bottom at its full width, moves controller
// focus between them, keeps the focused child in view, scrolls by touch drag and shows a scroll
// bar. A D-pad move past the last (or first) focusable child scrolls on through the content that
// takes no focus, a step at a time, until its end is in view. Changes to the children are queued and applied at the start of the next draw, so that a
// child's listener may ask for them while the list is iterating over its children.
//
// A frame costs the same whatever the number of children: the list keeps where each child's top
// lies within the content, draws and asks for damage only the children in view (found by a
// binary search), and a scroll moves only the children in view and those drawn last. The others
// keep the rectangle of an earlier placement until they come into view or the screen is described
// (describe places them all); a change of the children or of the list's own rectangle lays out
// every child.
#pragma once

#include <vireo/element.hpp>
#include <vireo/gui.hpp>
#include <vireo/renderer.hpp>
#include <vireo/style.hpp>

#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vro::elm {

class List : public Element {
public:
    /// How far the scroll target may pass the end of the children.
    static constexpr s32 Overscroll = 50;
    /// Controller mode: the offset covers this share of the remaining distance per frame.
    static constexpr float ScrollSmoothing = 0.1f;
    /// Children are clipped from this many rows above the list down to its last row, so that
    /// the separator line of a child scrolled just past the top still shows.
    static constexpr s32 ClipAbove = 5;
    /// The scroll bar: its gap right of the list, its width, the radius of its round caps, and
    /// how much shorter its rectangle is than the share of the list it stands for.
    static constexpr s32 ScrollBarGap = 10;
    static constexpr s32 ScrollBarWidth = 5;
    static constexpr u16 ScrollBarCapRadius = 2;
    static constexpr float ScrollBarShortening = 50.0f;
    /// The shortest the bar's rectangle gets, however long the list.
    static constexpr float ScrollBarMinLength = 20.0f;
    /// A D-pad move that finds no child to focus further on scrolls the content on by a row while
    /// it extends beyond the view that way; the last step stops with the content's end in view.
    static constexpr s32 KeyScrollStep = style::ListItemDefaultHeight;

    List() = default;

    ~List() override {
        for (Element* item : m_items) delete item;
        // Pending additions belong to the list as well.
        for (auto& [index, item] : m_itemsToAdd) delete item;
    }

    List(const List&) = delete;
    List& operator=(const List&) = delete;

    Element* requestFocus(Element* oldFocus, FocusDirection direction) override {
        if (m_clearList || !m_itemsToAdd.empty()) return nullptr;

        const size_t count = m_items.size();
        switch (direction) {
            case FocusDirection::None: {
                size_t start = 0;
                if (oldFocus == nullptr && m_offset > 0 && count > 0) start = childAtOffset();
                for (size_t i = start; i < count; i++) {
                    if (Element* next = m_items[i]->requestFocus(oldFocus, FocusDirection::None)) {
                        m_focusedIndex = static_cast<u32>(i);
                        updateScrollOffset();
                        return next;
                    }
                }
                return oldFocus;
            }
            case FocusDirection::Down:
                if (m_scrolledOn == FocusDirection::Up) return backToAim(oldFocus);
                for (size_t i = size_t{m_focusedIndex} + 1; i < count; i++) {
                    if (Element* next = tryFocus(i, oldFocus, direction)) return next;
                }
                return scrollOn(oldFocus, direction);
            case FocusDirection::Up:
                if (m_scrolledOn == FocusDirection::Down) return backToAim(oldFocus);
                for (size_t i = std::min<size_t>(m_focusedIndex, count); i-- > 0;) {
                    if (Element* next = tryFocus(i, oldFocus, direction)) return next;
                }
                return scrollOn(oldFocus, direction);
            default:
                return oldFocus;
        }
    }

    bool onTouch(TouchEvent event, s32 currX, s32 currY, s32 prevX, s32 prevY, s32 initialX,
                 s32 initialY) override {
        if (event == TouchEvent::Touch) {
            m_touchBegan = inBounds(currX, currY);
            m_touchOrigin = {currX, currY};
            m_touchOwner = m_touchBegan ? childAt(currX, currY) : nullptr;
        } else if (!m_touchOrigin.matches(initialX, initialY)) {
            // A touch that began outside the list reaches no child; it still scrolls the list.
            m_touchBegan = false;
            m_touchOwner = nullptr;
        }
        const bool release = event == TouchEvent::Release;
        // The release of a touch begun here arrives wherever it is lifted, to end it.
        if (!inBounds(currX, currY) && !(release && m_touchBegan)) return false;

        Element* owner = m_touchOwner;
        if (release) {
            m_touchBegan = false;
            m_touchOwner = nullptr;
        }
        // One touch, one child: the one under its first point.
        if (owner != nullptr && owner->onTouch(event, currX, currY, prevX, prevY, initialX, initialY)) return true;

        if (release || getInputMode() != InputMode::TouchScroll) return false;

        // In 64 bits: touch coordinates arrive as any s32, and their difference may not fit one.
        if (prevX != 0 && prevY != 0) {
            m_nextOffset += static_cast<float>(s64(prevY) - currY);
            m_scrolledOn = FocusDirection::None;
        }
        if (m_nextOffset < 0) m_nextOffset = 0;
        const float maxOffset = static_cast<float>(m_listHeight - getHeight() + Overscroll);
        if (m_nextOffset > maxOffset) m_nextOffset = maxOffset;
        return true;
    }

    void draw(gfx::Renderer* renderer) override {
        applyPendingChanges();
        if (m_tops.size() != m_items.size() + 1) layout(0, 0, 0, 0);

        const s32 x = getX(), y = getY(), w = getWidth(), h = getHeight();
        m_drawnOffset = m_offset;
        m_drawnLayout = m_layoutSerial;
        m_drawnItems.clear();
        const auto [first, last] = shownRange();
        m_drawnFirst = first;
        renderer->enableScissoring(x, y - ClipAbove, w, h + ClipAbove - 1);
        for (size_t i = first; i < last; i++) {
            Element* item = placed(i);
            m_drawnItems.push_back(item);
            if (item->needsDrawing(renderer)) item->frame(renderer);
        }
        renderer->disableScissoring();

        if (m_listHeight <= h) return;

        // The bar and its caps lie in their column right of the list.
        if (renderer->needsDrawing(s64(x) + w + ScrollBarGap, 0, s64(x) + w + ScrollBarGap + ScrollBarWidth,
                                   cfg::FramebufferHeight))
            drawScrollBar(renderer);

        const float prevOffset = m_offset;
        switch (getInputMode()) {
            case InputMode::Controller: m_offset = prevOffset + (m_nextOffset - prevOffset) * ScrollSmoothing; break;
            case InputMode::TouchScroll: m_offset = m_nextOffset; break;
            default: break;
        }
        if (wholePixels(prevOffset) != wholePixels(m_offset)) scrollLayout();
    }

    /// The children shown now and those shown in the last frame report their changes; a change of
    /// the children, of their places or of the scroll counts the whole list with its scroll bar.
    void collectDamage(gfx::Region& damage) override {
        // A new rectangle adds where the list and what it drew were (the focus feedback's part).
        if (collectFeedbackDamage(damage) || contentChanged() || m_clearList || !m_itemsToAdd.empty() ||
            !m_itemsToRemove.empty() || scrollMoves()) {
            const s64 x = getX(), y = getY();
            damage.add(x - PaintMargin, y - PaintMargin, x + getWidth() + ScrollBarReach,
                       y + getHeight() + PaintMargin);
            addContentDamage(damage);
        }
        // Pending removals have not deleted anything yet: every child drawn last is still here.
        // The children drawn last are m_items from m_drawnFirst on: one that is shown again reports once.
        for (Element* item : m_drawnItems) item->collectDamage(damage);
        if (m_tops.size() != m_items.size() + 1) return;  // a child list changed behind the list's back: all is damaged
        const auto [first, last] = shownRange();
        for (size_t i = first; i < last; i++) {
            const size_t d = i - m_drawnFirst;
            if (i >= m_drawnFirst && d < m_drawnItems.size() && m_drawnItems[d] == m_items[i]) continue;
            // Not drawn in the frame before: all it draws is new, over the header too.
            Element* item = placed(i);
            item->forgetDrawn();
            item->collectDamage(damage);
        }
    }

    /// Also while a child shown holds the focus.
    bool needsDrawing(const gfx::Renderer* renderer) const override {
        if (Element::needsDrawing(renderer)) return true;
        for (const Element* item : m_drawnItems)
            if (item->hasFocus()) return true;
        return false;
    }

    /// Lays every child out, stacked from the scroll offset down, and notes where each lies.
    void layout(u16, u16, u16, u16) override {
        m_layoutSerial++;
        m_top = static_cast<s32>(static_cast<float>(getY()) - m_offset);
        m_childX = getX();
        m_childWidth = getWidth();
        m_listHeight = 0;
        for (Element* item : m_items) m_listHeight += item->getHeight();
        m_tops.resize(m_items.size() + 1);
        m_topsAscend = true;
        s32 y = 0;
        for (size_t i = 0; i < m_items.size(); i++) {
            Element* item = m_items[i];
            item->setBoundaries(m_childX, m_top + y, m_childWidth, item->getHeight());
            item->invalidate();
            m_tops[i] = y;
            m_topsAscend &= item->getHeight() >= 0;
            y += item->getHeight();
        }
        m_tops[m_items.size()] = y;
    }

    /// Queues `element` (owned by the list from now on) for insertion at `index` at the next
    /// draw; a negative or too large index appends. A non-zero `height` is the element's height
    /// before its own layout, for elements such as a custom drawer that have none of their own.
    void addItem(Element* element, u16 height = 0, ssize_t index = -1) {
        if (element == nullptr) return;
        element->setParent(this);
        if (height != 0) element->setBoundaries(getX(), getY(), getWidth(), height);
        element->invalidate();
        m_itemsToAdd.emplace_back(static_cast<s64>(index), element);
    }

    /// Makes room for `count` more additions queued before the next draw, for an owner that adds
    /// many children at once and knows how many: the queue then grows no larger than they are.
    void reserveAdditions(size_t count) { m_itemsToAdd.reserve(m_itemsToAdd.size() + count); }

    /// Queues the removal of a committed child; it is deleted at the next draw.
    virtual void removeItem(Element* element) {
        if (element != nullptr) m_itemsToRemove.push_back(element);
    }

    virtual void removeIndex(size_t index) {
        if (index < m_items.size()) removeItem(m_items[index]);
    }

    /// With true, queued additions are committed item by item, each with its own layout and aim
    /// (framework-internal: the reference that tests compare the batch with).
    void commitItemByItem(bool on) { m_itemByItem = on; }

    /// Queues deleting every committed child at the next draw.
    void clear() { m_clearList = true; }

    /// The child at `index`, placed where it lies now (see placed).
    virtual Element* getItemAtIndex(u32 index) {
        if (index >= m_items.size()) return nullptr;
        return m_tops.size() == m_items.size() + 1 ? placed(index) : m_items[index];
    }

    virtual s32 getIndexInList(Element* element) {
        for (size_t i = 0; i < m_items.size(); i++) {
            if (m_items[i] == element) return static_cast<s32>(i);
        }
        return -1;
    }

    virtual void setFocusedIndex(u32 index) {
        if (index < m_items.size()) {
            m_focusedIndex = static_cast<u32>(index);
            updateScrollOffset();
        }
    }

    /// Aims the scroll at the focused child: its top a third of the list's height below the top.
    virtual void updateScrollOffset() {
        m_scrolledOn = FocusDirection::None;
        if (getInputMode() != InputMode::Controller) return;
        const s32 h = getHeight();
        if (m_listHeight <= h) {
            m_offset = 0;
            m_nextOffset = 0;
            return;
        }
        const float t = static_cast<float>(topOf(std::min<size_t>(m_focusedIndex, m_items.size())));
        const float target = t - static_cast<float>(h / 3);
        const float maxOffset = static_cast<float>(m_listHeight - h + Overscroll);
        if (target < 0) {
            m_nextOffset = 0;
        } else if (target > maxOffset) {
            m_nextOffset = maxOffset;
        } else {
            m_nextOffset = target;
        }
    }

    /// The committed children only: pending ones are not on screen yet. Every child is placed
    /// first, so that each reports its rectangle of now, in view or not.
    void describe(Description& out) override {
        out.kind = "list";
        if (m_tops.size() == m_items.size() + 1)
            for (size_t i = 0; i < m_items.size(); i++) placed(i);
        out.children = m_items;
    }

protected:
    std::vector<Element*> m_items;
    /// 32 bits wide: a list of more than 65,536 children focuses each of them.
    u32 m_focusedIndex = 0;
    float m_offset = 0;
    float m_nextOffset = 0;
    s32 m_listHeight = 0;
    bool m_clearList = false;
    std::vector<Element*> m_itemsToRemove;
    std::vector<std::pair<s64, Element*>> m_itemsToAdd;

    /// The touch under way: whether it began inside the list, and the child it belongs to.
    TouchOrigin m_touchOrigin;
    bool m_touchBegan = false;
    Element* m_touchOwner = nullptr;

private:
    /// The first shown child whose rectangle holds the point: where two children share an
    /// edge row, the upper one.
    Element* childAt(s32 x, s32 y) {
        const auto [first, last] = shownRange();
        for (size_t i = first; i < last; i++) {
            if (Element* item = placed(i); item->inBounds(x, y)) return item;
        }
        return nullptr;
    }

    /// The content's height above child `i` (the sum of the heights before it).
    s64 topOf(size_t i) const {
        if (m_tops.size() == m_items.size() + 1) return m_tops[i];
        s64 t = 0;
        for (size_t k = 0; k < i; k++) t += m_items[k]->getHeight();
        return t;
    }

    /// The children that lie in the list's rectangle as they are placed now, [first, last): their
    /// bottom below its top and their top above its bottom. The tops only grow down the list, so
    /// both ends are found by binary search; a child of negative height makes them grow no more,
    /// and then every child is looked at.
    std::pair<size_t, size_t> shownRange() const {
        const size_t count = m_items.size();
        if (m_tops.size() != count + 1) return {0, 0};
        if (!m_topsAscend) {
            size_t first = count, last = 0;
            for (size_t i = 0; i < count; i++) {
                if (s64(m_top) + m_tops[i + 1] > getY() && s64(m_top) + m_tops[i] < s64(getY()) + getHeight()) {
                    first = std::min(first, i);
                    last = i + 1;
                }
            }
            return first < last ? std::pair{first, last} : std::pair<size_t, size_t>{0, 0};
        }
        const s64 viewTop = s64(getY()) - m_top, viewBottom = viewTop + getHeight();
        // First: the first child whose bottom (the next one's top) lies below the view's top.
        const auto bottoms = m_tops.begin() + 1;
        const auto first = static_cast<size_t>(
            std::upper_bound(bottoms, m_tops.end(), viewTop, [](s64 v, s32 t) { return v < t; }) - bottoms);
        // Last: the first child whose top is at or below the view's bottom.
        const auto last = static_cast<size_t>(
            std::lower_bound(m_tops.begin(), m_tops.begin() + static_cast<std::ptrdiff_t>(count), viewBottom,
                             [](s32 t, s64 v) { return t < v; }) -
            m_tops.begin());
        return first < last ? std::pair{first, last} : std::pair<size_t, size_t>{0, 0};
    }

    /// Child `i`, moved to where the last layout or scroll puts it if it is elsewhere (placed by
    /// an earlier scroll): the column of the last layout, the row from its top in the content.
    Element* placed(size_t i) {
        Element* item = m_items[i];
        const s32 y = m_top + m_tops[i];
        if (item->getY() == y && item->getX() == m_childX && item->getWidth() == m_childWidth) return item;
        const s32 height = item->getHeight();
        item->setBoundaries(m_childX, y, m_childWidth, height);
        item->invalidate();
        // A child whose own layout gave it another height moves the ones below it: all are laid out again.
        if (item->getHeight() != height || m_tops[i + 1] - m_tops[i] != height) layout(0, 0, 0, 0);
        return item;
    }

    /// A scroll by whole pixels: the children in view and those drawn last move to their new rows.
    void scrollLayout() {
        m_layoutSerial++;
        m_top = static_cast<s32>(static_cast<float>(getY()) - m_offset);
        if (m_tops.size() != m_items.size() + 1) return layout(0, 0, 0, 0);
        const u64 serial = m_layoutSerial;
        for (size_t d = 0; d < m_drawnItems.size() && m_drawnFirst + d < m_items.size(); d++) {
            if (m_items[m_drawnFirst + d] == m_drawnItems[d]) placed(m_drawnFirst + d);
            if (m_layoutSerial != serial) return;  // laid out whole
        }
        const auto [first, last] = shownRange();
        for (size_t i = first; i < last && m_layoutSerial == serial; i++) placed(i);
    }

    /// The child that an initial focus after a touch scroll starts at: the first one past the
    /// top of the view, counted as the heights of the children from the second one on reach the
    /// offset, and at most the last one.
    size_t childAtOffset() const {
        const size_t count = m_items.size();
        if (count < 2) return 0;
        const auto reached = [&](size_t start) { return static_cast<float>(topOf(start + 1) - topOf(1)) >= m_offset; };
        if (!m_topsAscend || m_tops.size() != count + 1) {
            size_t start = 0;
            while (start < count - 1 && !reached(start)) start++;
            return start;
        }
        // reached() holds from some start on: the first start where it does, or the last child.
        size_t lo = 1, hi = count - 1;
        while (lo < hi) {
            const size_t mid = lo + (hi - lo) / 2;
            if (reached(mid)) hi = mid; else lo = mid + 1;
        }
        return lo;
    }

    /// How far right of the list its scroll bar reaches (a gap of 10, the bar and its caps).
    static constexpr s32 ScrollBarReach = ScrollBarGap + ScrollBarWidth + 1;

    /// The scroll and the children's places, against what the last draw showed; the rectangle is
    /// the focus feedback's.
    bool changedSinceDrawn() const override { return m_drawnOffset != m_offset || m_drawnLayout != m_layoutSerial; }

    /// Whether this frame's scroll step will move the offset.
    bool scrollMoves() const {
        if (m_listHeight <= getHeight()) return false;
        switch (getInputMode()) {
            case InputMode::Controller: return m_offset + (m_nextOffset - m_offset) * ScrollSmoothing != m_offset;
            case InputMode::TouchScroll: return m_nextOffset != m_offset;
            default: return false;
        }
    }

    Element* tryFocus(size_t i, Element* oldFocus, FocusDirection direction) {
        Element* next = m_items[i]->requestFocus(oldFocus, direction);
        if (next == nullptr || next == oldFocus) return nullptr;
        m_focusedIndex = static_cast<u32>(i);
        updateScrollOffset();
        return next;
    }

    /// No child to focus further on: a step of the view that way while the content goes on beyond
    /// it, the move refused (the old focus) once its end is in view.
    Element* scrollOn(Element* oldFocus, FocusDirection direction) {
        const float end = static_cast<float>(m_listHeight - getHeight());
        if (getInputMode() != InputMode::Controller || end <= 0) return oldFocus;
        const auto step = static_cast<float>(KeyScrollStep);
        if (direction == FocusDirection::Down) {
            if (m_nextOffset >= end) return oldFocus;
            m_nextOffset = std::min(m_nextOffset + step, end);
        } else {
            if (m_nextOffset <= 0) return oldFocus;
            m_nextOffset = std::max(m_nextOffset - step, 0.0f);
        }
        m_scrolledOn = direction;
        Gui::viewMovedInstead();
        return oldFocus;
    }

    /// The first move back after scrolling on only brings the focused child back into its aim.
    Element* backToAim(Element* oldFocus) {
        updateScrollOffset();
        m_scrolledOn = FocusDirection::None;
        Gui::viewMovedInstead();
        return oldFocus;
    }

    // Whole pixels of an offset, for deciding whether the children have to move.
    static s64 wholePixels(float offset) { return static_cast<s64>(offset); }

    /// Commits queued additions in order. Item by item, each addition lays the whole list out and
    /// aims the scroll again; a layout only places the children by their heights (an element's
    /// layout depends on the rectangles alone), so the batch ends in the same state after one
    /// layout and one aim, with one thing carried over: an addition after which the children
    /// fitted set the offset to 0.
    void commitAdditions(std::vector<std::pair<s64, Element*>>& toAdd) {
        s32 height = 0;
        for (const Element* item : m_items) height += item->getHeight();
        m_items.reserve(m_items.size() + toAdd.size());
        bool fitted = false;
        for (auto& [index, element] : toAdd) {
            element->invalidate();
            if (index >= 0 && static_cast<size_t>(index) < m_items.size()) {
                // m_focusedIndex is not moved along: it follows only focus moves and removals.
                m_items.insert(m_items.begin() + index, element);
            } else {
                m_items.push_back(element);
            }
            if (m_itemByItem) {
                invalidate();
                updateScrollOffset();
                continue;
            }
            height += element->getHeight();
            fitted |= height <= getHeight();
        }
        if (m_itemByItem) return;
        if (fitted && getInputMode() == InputMode::Controller) m_offset = 0;
        invalidate();
        updateScrollOffset();
    }

    void applyPendingChanges() {
        // Where the screen's focus was, when it goes with a deleted child: it moves to the child
        // that takes that place, or the nearest one, once the changes are in.
        std::optional<size_t> focusLostAt;
        const auto deleteChild = [&](Element* item, size_t index) {
            if (item == m_touchOwner) m_touchOwner = nullptr;
            if (dropFocusWithin(item) && !focusLostAt) focusLostAt = index;
            delete item;
        };

        // The view before a clear that took the focus with it: a rebuild that gives the focus
        // back keeps it (keepViewAfterRebuild).
        std::optional<float> viewBeforeClear;
        if (m_clearList) {
            viewBeforeClear = m_offset;
            for (size_t i = 0; i < m_items.size(); i++) deleteChild(m_items[i], i);
            m_items.clear();
            m_focusedIndex = 0;
            // The target is left as it was: the next focus (or drag) sets it again.
            m_offset = 0;
            invalidate();
            m_clearList = false;
        }

        if (!m_itemsToAdd.empty()) {
            // Moved out first: a child's layout must not see (or extend) the queue being applied.
            auto toAdd = std::move(m_itemsToAdd);
            m_itemsToAdd.clear();
            commitAdditions(toAdd);
        }

        if (!m_itemsToRemove.empty()) {
            auto toRemove = std::move(m_itemsToRemove);
            m_itemsToRemove.clear();
            for (Element* element : toRemove) {
                for (size_t p = 0; p < m_items.size(); p++) {
                    if (m_items[p] != element) continue;
                    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(p));
                    if (m_focusedIndex >= p && m_focusedIndex > 0) m_focusedIndex--;
                    // An earlier child removed after the focused one: the one in its place moved up.
                    if (focusLostAt && p < *focusLostAt) --*focusLostAt;
                    invalidate();
                    updateScrollOffset();
                    deleteChild(element, p);
                    break;
                }
            }
        }

        if (!focusLostAt) return;
        refocusNear(*focusLostAt);
        if (viewBeforeClear) keepViewAfterRebuild(*viewBeforeClear);
    }

    /// After a clear and new children from a listener, with the focus back on a child: the view
    /// stays where it was while that shows the focused child whole, else it is at the child's aim
    /// at once, rather than scrolling there from the top with the focused row out of view.
    void keepViewAfterRebuild(float before) {
        const s32 h = getHeight();
        if (getInputMode() != InputMode::Controller || m_listHeight <= h || m_focusedIndex >= m_items.size()) return;
        const auto top = static_cast<float>(topOf(m_focusedIndex));
        const auto bottom = static_cast<float>(topOf(m_focusedIndex + 1));
        const float offset = std::clamp(before, 0.0f, static_cast<float>(m_listHeight - h + Overscroll));
        m_offset = (top >= offset && bottom <= offset + static_cast<float>(h)) ? offset : m_nextOffset;
        invalidate();
    }

    /// Takes the screen's focus off `item` or an element inside it, before it is deleted;
    /// true when it held it.
    static bool dropFocusWithin(Element* item) {
        Gui* gui = Gui::drawing();
        if (gui == nullptr) return false;
        for (Element* e = gui->getFocusedElement(); e != nullptr; e = e->getParent()) {
            if (e == item) {
                gui->removeFocus();
                return true;
            }
        }
        return false;
    }

    /// Focuses the child at `index`, or else the focusable one nearest to it.
    void refocusNear(size_t index) {
        Gui* gui = Gui::drawing();
        const size_t count = m_items.size();
        if (gui == nullptr || count == 0) return;
        index = std::min(index, count - 1);
        // Index, index + 1, index - 1, index + 2, ...; the unsigned wrap below 0 lands past the end.
        for (size_t n = 0; n < 2 * count; n++) {
            const size_t i = n % 2 == 0 ? index + n / 2 : index - (n + 1) / 2;
            if (i >= count) continue;
            gui->requestFocus(m_items[i], FocusDirection::None, false);
            if (gui->getFocusedElement() != nullptr) {
                m_focusedIndex = static_cast<u32>(i);
                updateScrollOffset();
                return;
            }
        }
    }

    void drawScrollBar(gfx::Renderer* renderer) {
        const s32 x = getX(), y = getY(), w = getWidth(), h = getHeight();
        const s32 l = m_listHeight;
        const s32 right = x + w;
        const float fh = static_cast<float>(h);
        const float scrollbarHeight = fh * fh / static_cast<float>(l);
        float length = scrollbarHeight - ScrollBarShortening;
        float top = 0, bottom = 0;
        if (length >= ScrollBarMinLength) {
            const auto scrollbarOffset = static_cast<float>(
                (static_cast<double>(m_offset) / static_cast<double>(l - h)) *
                (static_cast<double>(h) - std::ceil(static_cast<double>(scrollbarHeight))));
            top = static_cast<float>(y) + scrollbarOffset;
            bottom = top + scrollbarHeight - ScrollBarShortening;
        } else {
            // A list so long that its share would be shorter than the shortening: the bar keeps
            // a length that shows and runs down the rows a longer bar's top runs down.
            length = std::min(ScrollBarMinLength, std::max(fh - 2 * ScrollBarCapRadius - 1, 0.0f));
            const float track = fh - ScrollBarShortening >= 2 * length ? fh - ScrollBarShortening : fh - ScrollBarCapRadius;
            const float share = std::clamp(m_offset / static_cast<float>(l - h), 0.0f, 1.0f);
            top = static_cast<float>(y) + share * std::max(track - length, 0.0f);
            bottom = top + length;
        }
        // Dragged past the end, the bar stops at the list's bottom rather than below it.
        const float lowest = static_cast<float>(y + h - ScrollBarCapRadius);
        if (bottom > lowest) {
            top -= bottom - lowest;
            bottom = lowest;
        }
        const Color color = gfx::Renderer::a(theme().scrollBar);
        const auto topRow = static_cast<s32>(top), bottomRow = static_cast<s32>(bottom);
        // The caps sit on the bar's middle column.
        const s32 capX = right + ScrollBarGap + ScrollBarCapRadius;
        renderer->drawRect(right + ScrollBarGap, topRow, ScrollBarWidth, static_cast<s32>(length), color);
        renderer->drawCircle(capX, topRow, ScrollBarCapRadius, true, color);
        renderer->drawCircle(capX, bottomRow, ScrollBarCapRadius, true, color);
    }

    float m_drawnOffset = 0;  // the scroll offset...
    u64 m_drawnLayout = 0;    // ...and the layout the last draw showed
    /// The way D-pad moves have scrolled the view on past the focused child's aim, or None.
    FocusDirection m_scrolledOn = FocusDirection::None;
    bool m_itemByItem = false;
    u64 m_layoutSerial = 0;
    std::vector<Element*> m_drawnItems;  // the children the last draw showed...
    size_t m_drawnFirst = 0;             // ...from this index of m_items on
    /// Where each child's top lies in the content (the sum of the heights before it), and the
    /// whole content's height last; laid out by the last layout.
    std::vector<s32> m_tops{0};
    bool m_topsAscend = true;            // no child of negative height among them
    /// The row of the content's top, and the column and width of every child, as of the last layout or scroll.
    s32 m_top = 0, m_childX = 0, m_childWidth = 0;
};

}  // namespace vro::elm
