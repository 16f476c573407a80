// The base class of everything on an overlay screen: its rectangle and parent, the click
// listener, the focus state with the click flash and highlight shake, and the per-frame drawing
// sequence that wraps an element's own content with its focus feedback.
#pragma once

#include <vireo/cfg.hpp>
#include <vireo/enums.hpp>
#include <vireo/platform.hpp>
#include <vireo/profile.hpp>
#include <vireo/renderer.hpp>
#include <vireo/style.hpp>
#include <vireo/theme.hpp>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vro::elm {

/// The first contact point of a touch, which the dispatch passes with every phase of it. An
/// element hears only the phases its containers pass on, so it may miss a touch's beginning or
/// its release; a phase with another first point belongs to a touch it never saw begin.
struct TouchOrigin {
    s32 x = 0, y = 0;
    bool matches(s32 initialX, s32 initialY) const { return x == initialX && y == initialY; }
};

class Element;

/// What an element does when clicked: called with the keys, true when it consumed them. Any
/// callable converts to one, as to a std::function; it takes 16 bytes where a std::function
/// takes 32, since every element holds one and a list holds thousands. A trivially copyable
/// callable of up to 8 bytes (a lambda capturing an index or a pointer) is kept inside; any
/// other on the heap.
class ClickListener {
public:
    ClickListener() = default;
    ClickListener(std::nullptr_t) {}
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ClickListener> &&
                                                std::is_invocable_r_v<bool, std::decay_t<F>&, u64>>>
    ClickListener(F&& f) {
        using T = std::decay_t<F>;
        // An empty std::function or a null function pointer stays empty.
        if constexpr (std::is_pointer_v<T> || std::is_same_v<T, std::function<bool(u64)>>)
            if (!f) return;
        if constexpr (Inline<T>) {
            ::new (static_cast<void*>(m_store.bytes)) T(std::forward<F>(f));
        } else {
            m_store.heap = new T(std::forward<F>(f));
        }
        m_ops = &OpsOf<T>::ops;
    }
    ClickListener(ClickListener&& other) noexcept : m_ops(other.m_ops), m_store(other.m_store) { other.m_ops = nullptr; }
    ClickListener& operator=(ClickListener&& other) noexcept {
        if (this != &other) {
            reset();
            m_ops = other.m_ops;
            m_store = other.m_store;
            other.m_ops = nullptr;
        }
        return *this;
    }
    ClickListener(const ClickListener&) = delete;
    ClickListener& operator=(const ClickListener&) = delete;
    ~ClickListener() { reset(); }

    explicit operator bool() const { return m_ops != nullptr; }
    bool operator()(u64 keys) { return m_ops->call(m_store, keys); }

private:
    union Store {
        alignas(void*) unsigned char bytes[sizeof(void*)];
        void* heap;
    };
    struct Ops {
        bool (*call)(Store&, u64);
        void (*destroy)(Store&);  // null: kept inside, trivially destroyed
    };
    template <class T>
    static constexpr bool Inline =
        sizeof(T) <= sizeof(Store) && alignof(T) <= alignof(Store) && std::is_trivially_copyable_v<T>;
    template <class T>
    struct OpsOf {
        static bool call(Store& s, u64 keys) {
            if constexpr (Inline<T>)
                return static_cast<bool>((*std::launder(reinterpret_cast<T*>(s.bytes)))(keys));
            else
                return static_cast<bool>((*static_cast<T*>(s.heap))(keys));
        }
        static void destroy(Store& s) { delete static_cast<T*>(s.heap); }
        static constexpr Ops ops{&call, Inline<T> ? nullptr : &destroy};
    };
    void reset() {
        if (m_ops != nullptr && m_ops->destroy != nullptr) m_ops->destroy(m_store);
        m_ops = nullptr;
    }

    const Ops* m_ops = nullptr;
    Store m_store{};
};

/// What an element tells tools that look at a screen (the simulator's test scripts and its
/// tree log, a debugger): its kind, its text and value where it has them, and its children in
/// the order they are drawn. Its rectangle and focus come from the element itself.
struct Description {
    const char* kind = "element";
    std::optional<std::string> text;
    std::optional<std::string> value;
    std::vector<Element*> children;
};

class Element {
public:
    Element() = default;
    virtual ~Element() {
        if (m_ownTheme) ownThemes().erase(this);
        if (m_shakeKept) dropShakeStart();
    }
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    /// Which element takes the focus when it moves into or within this one; null: none here.
    virtual Element* requestFocus(Element* oldFocus, FocusDirection direction) {
        (void)oldFocus;
        (void)direction;
        return nullptr;
    }

    /// Offered the keys pressed this frame; true when consumed.
    virtual bool onClick(u64 keys) { return m_clickListener ? m_clickListener(keys) : false; }

    /// Offered the whole input of the frame; true when consumed.
    virtual bool handleInput(u64 keysDown, u64 keysHeld, const HidTouchState& touchPos,
                             HidAnalogStickState joyStickPosLeft, HidAnalogStickState joyStickPosRight) {
        (void)keysDown;
        (void)keysHeld;
        (void)touchPos;
        (void)joyStickPosLeft;
        (void)joyStickPosRight;
        return false;
    }

    /// One phase of a touch with the current, previous-frame and initial contact points.
    virtual bool onTouch(TouchEvent event, s32 currX, s32 currY, s32 prevX, s32 prevY, s32 initialX,
                         s32 initialY) {
        (void)event;
        (void)currX;
        (void)currY;
        (void)prevX;
        (void)prevY;
        (void)initialX;
        (void)initialY;
        return false;
    }

    /// For a screen's root: the button whose footer hint is drawn at (x, y), which a tap there
    /// presses (see HeaderOverlayFrame::setFooterActions); 0: none.
    virtual u64 footerButtonAt(s32 x, s32 y) const {
        (void)x;
        (void)y;
        return 0;
    }

    virtual void draw(gfx::Renderer* renderer) = 0;
    virtual void layout(u16 parentX, u16 parentY, u16 parentWidth, u16 parentHeight) = 0;

    // The default focus feedback lives with the highlight drawing (elements/highlight.hpp).
    virtual void drawClickAnimation(gfx::Renderer* renderer);
    virtual void drawFocusBackground(gfx::Renderer* renderer);
    virtual void drawHighlight(gfx::Renderer* renderer);

    virtual void setClickListener(ClickListener clickListener) { m_clickListener = std::move(clickListener); }

    /// Adds to `damage` every pixel whose look may differ from the last frame this element drew,
    /// so that a frame redraws only those. Called before each drawing of the screen, and only on
    /// elements that are drawn or were drawn last. What an element reports is the focus feedback's
    /// change, and, when its content changed (markChanged was called, or changedSinceDrawn says
    /// so), all that its last drawing covered (measured by the renderer) and its rectangle.
    /// Containers add their children's damage to their own.
    virtual void collectDamage(gfx::Region& damage) {
        if (collectFeedbackDamage(damage)) return;
        if (contentChanged()) addContentDamage(damage);
    }

    /// What this element shows has changed: the next frame redraws all of it. Setters of what an
    /// element draws call it; an element of an author's own calls it from its own.
    void markChanged() { m_changed = true; }

    /// Gaining or losing focus ends a running click flash.
    virtual void setFocused(bool focused) {
        m_focused = focused;
        m_clickAnimationProgress = 0;
    }

    /// Fills in what this element is (see Description). Every element of the framework describes
    /// itself; an author's own element overrides this with its kind, text, value and children.
    virtual void describe(Description& out) { out.kind = "element"; }

    /// Forgets what frame() last drew: an element shown again after frames that did not draw it
    /// (a list's child scrolled out of view and back) differs from the frame before by all it
    /// draws, its backdrop and highlight too, even in the place where it was last drawn.
    void forgetDrawn() { m_drawnFeedback.drawn = false; }

    /// Draws this element for the frame: backdrop, content, highlight. The backdrop and highlight
    /// are drawn under a full-framebuffer scissor so that a container's clipping never cuts them.
    /// What draw and drawHighlight cover is measured: the damage of the next frames uses it.
    void frame(gfx::Renderer* renderer) {
        profile::Trace* const trace = profile::active();
        const auto start = trace != nullptr ? profile::Trace::Clock::now() : profile::Trace::Clock::time_point{};
        m_drawnFeedback = currentFeedback();
        u32 drawer = 0;
        if (renderer->checkingFrame()) [[unlikely]]
            drawer = renderer->setDrawer(drawerName());
        // A frame that draws everything measures all; one by damage may skip calls outside it,
        // so what it measures widens what is known.
        const bool whole = renderer->damage() == nullptr;
        // The scissor stack is left alone where there is no feedback to draw.
        if (m_focused) {
            renderer->enableScissoring(0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight);
            drawFocusBackground(renderer);
            renderer->disableScissoring();
        }

        drawMeasured(renderer, whole);

        m_defaultHighlightDrawn = false;
        if (m_focused) {
            renderer->enableScissoring(0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight);
            const gfx::detail::Area outerHighlight = renderer->beginExtent();
            drawHighlight(renderer);
            keepExtent(m_highlightExtent, renderer->endExtent(outerHighlight), whole);
            renderer->disableScissoring();
        }
        m_drawnFeedback.ownHighlight = m_focused && !m_defaultHighlightDrawn;
        if (trace != nullptr) profileDrawn(*trace, start);
        renderer->restoreDrawer(drawer);
    }

    /// Draws this element as a screen's root (Gui::draw): as frame(), without the focus feedback
    /// (a root is never focused) and the profiler's and the check's naming (the screen's own).
    void frameAsRoot(gfx::Renderer* renderer) {
        m_drawnFeedback = currentFeedback();
        drawMeasured(renderer, renderer->damage() == nullptr);
    }

    /// Lays this element out again in its parent's whole rectangle, or the framebuffer's.
    void invalidate() {
        if (m_parent != nullptr) {
            layout(static_cast<u16>(m_parent->getX()), static_cast<u16>(m_parent->getY()),
                   static_cast<u16>(m_parent->getWidth()), static_cast<u16>(m_parent->getHeight()));
        } else {
            layout(0, 0, cfg::FramebufferWidth, cfg::FramebufferHeight);
        }
    }

    void setBoundaries(s32 x, s32 y, s32 width, s32 height) {
        m_x = x;
        m_y = y;
        m_width = width;
        m_height = height;
        updateExtentBeyond();
    }

    s32 getX() const { return m_x; }
    s32 getY() const { return m_y; }
    s32 getWidth() const { return m_width; }
    s32 getHeight() const { return m_height; }
    s32 getLeftBound() const { return m_x; }
    s32 getTopBound() const { return m_y; }
    s32 getRightBound() const { return m_x + m_width; }
    s32 getBottomBound() const { return m_y + m_height; }

    /// All four edges count as inside, so the column x + width and the row y + height do too.
    bool inBounds(s32 touchX, s32 touchY) const {
        return touchX >= getLeftBound() && touchX <= getRightBound() && touchY >= getTopBound() &&
               touchY <= getBottomBound();
    }

    /// Whether the point lies where this element can be seen: inside its rectangle and inside
    /// each of its containers' (a row scrolled half under a list's top edge shows only below it).
    /// An element that clicks on a touch's release clicks only when it is lifted here.
    bool showsPoint(s32 x, s32 y) const {
        for (const Element* e = this; e != nullptr; e = e->m_parent)
            if (!e->inBounds(x, y)) return false;
        return true;
    }

    void setParent(Element* parent) { m_parent = parent; }
    Element* getParent() const { return m_parent; }

    /// Starts a jolt of the highlight toward `direction` (a refused focus move).
    void shakeHighlight(FocusDirection direction) {
        m_highlightShaking = true;
        m_highlightShakingDirection = direction;
        keepShakeStart(SystemClock::now());
    }

    void triggerClickAnimation() { m_clickAnimationProgress = style::ListItemHighlightLength; }
    void resetClickAnimation() { m_clickAnimationProgress = 0; }

    static InputMode getInputMode() { return s_inputMode; }
    static void setInputMode(InputMode mode) { s_inputMode = mode; }

    /// The highlight offset `t` into a shake of amplitude `a` pixels.
    s32 shakeAnimation(SystemClock::duration t, float a);

    /// How far frame() may draw around the rectangle: the 4-pixel highlight and its shake of up
    /// to 9 pixels. Elements keep their own drawing inside the rectangle.
    static constexpr s32 PaintMargin = 4 + 9;

    /// Whether this element is to be drawn in the current frame; containers skip the children
    /// for which it is not. It is when the frame draws anything where it may draw, and always
    /// while it holds the focus: each drawing of the focus feedback advances its animation.
    virtual bool needsDrawing(const gfx::Renderer* renderer) const {
        const s64 x = m_x, y = m_y;
        return m_focused ||
               renderer->needsDrawing(x - PaintMargin, y - PaintMargin, x + m_width + PaintMargin, y + m_height + PaintMargin) ||
               (m_extentBeyond && renderer->needsDrawing(x + m_extent.x0, y + m_extent.y0, x + m_extent.x1, y + m_extent.y1));
    }

    bool hasFocus() const { return m_focused; }

    /// The theme this element draws with: its own, else the nearest container's own, else the
    /// active one.
    const Theme& theme() const {
        for (const Element* e = this; e != nullptr; e = e->m_parent)
            if (e->m_ownTheme) return ownThemes().find(e)->second;
        return activeTheme();
    }
    /// Gives this element, and its children without one of their own, a theme of their own.
    void setTheme(const Theme& theme) {
        ownThemes().insert_or_assign(this, theme);
        m_ownTheme = true;
        impl::themeState().serial++;
    }
    /// Back to the containers' or the active theme.
    void clearTheme() {
        if (!m_ownTheme) return;
        ownThemes().erase(this);
        m_ownTheme = false;
        impl::themeState().serial++;
    }

protected:
    /// Whether what draw shows, beyond the rectangle and the focus feedback, may differ from its
    /// last drawing. An element that does not say (an author's own) has changed in every frame;
    /// the framework's elements compare what their drawing reads with what it read last time.
    virtual bool changedSinceDrawn() const { return true; }

    /// Whether the content may differ from its last drawing: markChanged was called since, or
    /// changedSinceDrawn says so. For containers that report damage of their own shape.
    bool contentChanged() const { return m_changed || changedSinceDrawn(); }

    /// The content's damage: what the last drawing covered, and the rectangle with its right and
    /// bottom edges (which a scissor of the rectangle lets through), where the next one draws.
    void addContentDamage(gfx::Region& damage) const {
        damage.add(m_x, m_y, s64(m_x) + m_width + 1, s64(m_y) + m_height + 1);
        addExtentAt(damage, m_extent, m_x, m_y);
    }

    /// A box relative to the element's corner, in 16 bits (a list holds thousands of elements).
    struct Extent {
        s16 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        bool empty() const { return x0 >= x1 || y0 >= y1; }
    };

    static void addExtentAt(gfx::Region& damage, const Extent& extent, s64 x, s64 y) {
        if (!extent.empty()) damage.add(x + extent.x0, y + extent.y0, x + extent.x1, y + extent.y1);
    }

    void addPaintBounds(gfx::Region& damage) const {
        damage.add(s64(m_x) - PaintMargin, s64(m_y) - PaintMargin, s64(m_x) + m_width + PaintMargin,
                   s64(m_y) + m_height + PaintMargin);
    }

    void addRect(gfx::Region& damage) const { damage.add(m_x, m_y, s64(m_x) + m_width, s64(m_y) + m_height); }

    /// The damage of the focus feedback (backdrop, click flash, highlight) since the last frame
    /// this element drew; true when the element's rectangle or focus changed, which already
    /// counts the whole of the element as changed.
    bool collectFeedbackDamage(gfx::Region& damage) const {
        // Inline, the case of nearly every element in nearly every frame: unfocused, in place.
        const Feedback& was = m_drawnFeedback;
        if (!m_focused && !was.focused && was.drawn && was.x == m_x && was.y == m_y && was.w == m_width &&
            was.h == m_height)
            return false;
        return collectChangedFeedbackDamage(damage);
    }

    [[gnu::noinline]] bool collectChangedFeedbackDamage(gfx::Region& damage) const {
        const Feedback now = currentFeedback(), &was = m_drawnFeedback;
        if (!was.drawn || now.x != was.x || now.y != was.y || now.w != was.w || now.h != was.h ||
            now.focused != was.focused) {
            if (was.drawn) {
                damage.add(s64(was.x) - PaintMargin, s64(was.y) - PaintMargin, s64(was.x) + was.w + PaintMargin,
                           s64(was.y) + was.h + PaintMargin);
                addExtentAt(damage, m_extent, was.x, was.y);
                addExtentAt(damage, m_highlightExtent, was.x, was.y);
            }
            addPaintBounds(damage);
            addExtentAt(damage, m_extent, m_x, m_y);
            return true;
        }
        if (!now.focused) return false;
        if (now.flash || was.flash) addRect(damage);
        if (was.ownHighlight) {
            // Drawn by the element itself: where it was, and anywhere the highlight may reach.
            addExtentAt(damage, m_highlightExtent, m_x, m_y);
            addPaintBounds(damage);
            return false;
        }
        // The pulse changes the default highlight's colour every few frames; during a shake it
        // moves by up to 9 pixels. An element's own highlight may change in any frame.
        if (!now.shaking && !was.shaking && now.highlight == was.highlight) return false;
        const s64 m = (now.shaking || was.shaking) ? 9 : 0;
        const s64 x = m_x, y = m_y, w = m_width, h = m_height;
        damage.add(x - 4 - m, y - 4 - m, x + w + 4 + m, y + m);
        damage.add(x - 4 - m, y + h - m, x + w + 4 + m, y + h + 4 + m);
        damage.add(x - 4 - m, y - m, x + m, y + h + m);
        damage.add(x + w - m, y - m, x + w + 4 + m, y + h + m);
        return false;
    }

    /// This frame's highlight offset (dx, dy) of a running shake, which ends once its time is up.
    std::pair<s32, s32> shakeOffsetNow();

private:
    /// What frame() drew of the focus feedback, in 20 bytes.
    struct Feedback {
        s32 x = 0, y = 0, w = 0, h = 0;
        u16 highlight = 0;  // the default highlight's colour
        bool drawn : 1 = false;
        bool focused : 1 = false;
        bool flash : 1 = false;
        bool shaking : 1 = false;
        bool ownHighlight : 1 = false;  // drawHighlight is not the default one
    };
    Feedback currentFeedback() const {
        Feedback f;
        f.x = m_x, f.y = m_y, f.w = m_width, f.h = m_height;
        f.highlight = m_focused ? defaultHighlightColor().rgba : u16{0};
        f.drawn = true;
        f.focused = m_focused;
        f.flash = m_focused && m_clickAnimationProgress > 0;
        f.shaking = m_highlightShaking;
        return f;
    }
    /// The colour the default highlight draws next, before opacity (elements/highlight.hpp).
    Color defaultHighlightColor() const;
    /// The profiler's event for this element's drawing, named by its kind and text.
    void profileDrawn(profile::Trace& trace, profile::Trace::Clock::time_point start) {
        const auto end = profile::Trace::Clock::now();
        Description d;
        describe(d);
        const std::string kind = d.kind != nullptr ? d.kind : "element";
        std::string args = "\"kind\":";
        impl::appendJsonString(args, kind);
        std::string name = kind;
        if (d.text) {
            args += ",\"text\":";
            impl::appendJsonString(args, *d.text);
            name += " " + *d.text;
        }
        trace.add(name, "element", start, end, args);
    }

    /// draw, its change marks taken and what it covers measured (see keepExtent).
    void drawMeasured(gfx::Renderer* renderer, bool whole) {
        m_changed = false;
        const gfx::detail::Area outer = renderer->beginExtent();
        draw(renderer);
        keepExtent(m_extent, renderer->endExtent(outer), whole);
        updateExtentBeyond();
    }

    /// Relative to the element's corner: what `measured` (where the renderer saw the drawing
    /// calls go) adds to `kept`, or all of it after a frame drawn whole.
    void keepExtent(Extent& kept, const gfx::detail::Area& measured, bool whole) const {
        if (measured.empty()) {
            if (whole) kept = {};
            return;
        }
        const auto rel = [](s64 v, s64 origin) { return static_cast<s16>(std::clamp<s64>(v - origin, INT16_MIN, INT16_MAX)); };
        const Extent r{rel(measured.x0, m_x), rel(measured.y0, m_y), rel(measured.x1, m_x), rel(measured.y1, m_y)};
        if (whole || kept.empty())
            kept = r;
        else
            kept = {std::min(kept.x0, r.x0), std::min(kept.y0, r.y0), std::max(kept.x1, r.x1), std::max(kept.y1, r.y1)};
    }

    /// Whether the content's extent reaches past the rectangle and its margin.
    void updateExtentBeyond() {
        const Extent& e = m_extent;
        m_extentBeyond = !e.empty() && (e.x0 < -PaintMargin || e.y0 < -PaintMargin || s64(e.x1) > s64(m_width) + PaintMargin ||
                                        s64(e.y1) > s64(m_height) + PaintMargin);
    }

    /// Kind and text, for the damage check's message.
    std::string drawerName() {
        Description d;
        describe(d);
        std::string name = d.kind != nullptr ? d.kind : "element";
        if (d.text) name += " \"" + *d.text + "\"";
        return name;
    }

    /// The themes of elements that have one of their own (few do), and the start times of
    /// running shakes (one at a time, as a rule): kept apart, so that no element pays for them.
    static std::unordered_map<const Element*, Theme>& ownThemes() {
        static auto* themes = new std::unordered_map<const Element*, Theme>;
        return *themes;
    }
    static std::vector<std::pair<const Element*, SystemClock::time_point>>& shakeStarts() {
        static auto* starts = new std::vector<std::pair<const Element*, SystemClock::time_point>>;
        return *starts;
    }
    void keepShakeStart(SystemClock::time_point start) {
        auto& starts = shakeStarts();
        m_shakeKept = true;
        for (auto& [e, t] : starts)
            if (e == this) {
                t = start;
                return;
            }
        starts.emplace_back(this, start);
    }
    /// When the running shake began; the clock's epoch (long over) when none was started.
    SystemClock::time_point shakeStart() const {
        if (m_shakeKept)
            for (const auto& [e, t] : shakeStarts())
                if (e == this) return t;
        return {};
    }
    void dropShakeStart() {
        auto& starts = shakeStarts();
        std::erase_if(starts, [this](const auto& s) { return s.first == this; });
        m_shakeKept = false;
    }

    // Ordered by alignment so that nothing is padding: every entry of a list is an element.
    s32 m_x = 0, m_y = 0;
    s32 m_width = 0, m_height = 0;
    Element* m_parent = nullptr;
    ClickListener m_clickListener;
    // What draw and drawHighlight covered, relative to the corner; empty: nothing known.
    Extent m_extent, m_highlightExtent;
    Feedback m_drawnFeedback;

protected:
    /// Set by the default drawHighlight, so that frame() knows an element's own highlight.
    bool m_defaultHighlightDrawn = false;
    bool m_focused = false;
    u8 m_clickAnimationProgress = 0;
    bool m_highlightShaking = false;
    FocusDirection m_highlightShakingDirection : 8 = FocusDirection::None;

private:
    bool m_changed : 1 = true;        // markChanged since the last drawing, or never drawn
    bool m_extentBeyond : 1 = false;  // m_extent reaches past the rectangle and PaintMargin
    bool m_ownTheme : 1 = false;      // in ownThemes; else the containers' or the active one
    bool m_shakeKept : 1 = false;     // in shakeStarts

    // The shared input mode: written by the input dispatch only, read by lists and list items.
    static inline InputMode s_inputMode = InputMode::Controller;
};

}  // namespace vro::elm

// The focus-feedback members declared above are defined there; included last so that this
// header stands on its own.
#include <vireo/elements/highlight.hpp>
