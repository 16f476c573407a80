#include "driver.hpp"

#include <algorithm>
#include <cstdlib>

namespace vireo::host {

namespace {

using K = ScriptCommand::Kind;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

/// Up to eight texts that can be seen on screen, for the "found" part of a message.
std::string textsOnScreen(const std::vector<PlacedNode>& placed) {
    std::string out;
    int n = 0;
    for (const auto& p : placed) {
        if (!p.node->text || p.visible.empty()) continue;
        // Tested only when a further visible text turns up, so eight texts end without dots and a
        // ninth adds them.
        if (n == 8) return out + ", ...";
        out += (n++ ? ", " : "") + quoted(*p.node->text);
    }
    return n ? out : "no text on screen";
}

// The index is a position in the same placed list that select searches for its target, so the two
// can be compared.
int focusedIndex(const std::vector<PlacedNode>& placed) {
    for (size_t i = 0; i < placed.size(); ++i)
        if (placed[i].node->focused) return static_cast<int>(i);
    return -1;
}

// Looks below `n` only, never at its own text; otherwise named could not hold for any element.
bool holdsText(const ScreenNode& n, const std::string& text) {
    for (const auto& child : n.children)
        if (child.text == text || holdsText(child, text)) return true;
    return false;
}

// Compares addresses, not texts, so both nodes must belong to the same screen tree.
bool holdsNode(const ScreenNode& n, const ScreenNode* node) {
    for (const auto& child : n.children)
        if (&child == node || holdsNode(child, node)) return true;
    return false;
}

/// Whether a script's TEXT names `n`: its text, and none of the elements it holds has that text
/// too, so that a screen titled like its one setting does not stand in for the setting.
bool named(const ScreenNode& n, const std::string& text) { return n.text == text && !holdsText(n, text); }

std::string describeNode(const ScreenNode& n) { return n.text ? quoted(*n.text) : "a " + n.kind + " without text"; }

/// What a command expects, as the failure message words it.
std::string expectedOf(const ScriptCommand& cmd) {
    switch (cmd.kind) {
        case K::Tap: return "an element " + quoted(cmd.text) + " to tap";
        case K::Select:
        case K::ExpectFocused: return "focus on " + quoted(cmd.text);
        case K::ExpectShown: return "the overlay shown";
        case K::ExpectHidden: return "the overlay hidden";
        case K::ExpectVisible: return quoted(cmd.text) + " on screen";
        case K::ExpectAbsent: return quoted(cmd.text) + " absent from the screen";
        case K::CardWrite: return "to write the card file " + quoted(cmd.text);
        case K::CardAppend: return "to append a line to the card file " + quoted(cmd.text);
        case K::CardRemove: return "to remove the card file " + quoted(cmd.text);
        case K::ExpectValue: return quoted(cmd.text) + " showing " + quoted(cmd.value);
        case K::ExpectNextLoad: return "a next-load request for " + quoted(cmd.text);
        case K::ExpectFrame: return "the next frame to equal " + quoted(cmd.text);
        default: return "";
    }
}

}  // namespace

void ScriptDriver::run(u64 nowNs, ScriptHost& host) {
    // Time is counted from the script's own frame number, not from the moment of the call, so a
    // late call catches up without drift. With m_frames at 20, a wait of 10 makes it 30, and the
    // next command runs in the first call that reaches frame 30. Commands that add no frames run
    // together in one call.
    while (!ended() && frameTimeNs(m_frames) <= nowNs) {
        if (step(m_script.commands[m_pc], host)) {
            ++m_pc;
            // The next command must start from phase 0: a press that found 1 here would only
            // release its buttons.
            m_phase = 0;
            m_count = 0;
        }
    }
}

bool ScriptDriver::step(const ScriptCommand& cmd, ScriptHost& host) {
    InputState& in = host.input();
    switch (cmd.kind) {
        case K::Wait: m_frames += cmd.frames; return true;
        case K::Hold: in.buttons |= cmd.buttons; return true;
        case K::Press:
            if (m_phase == 0) {
                in.buttons |= cmd.buttons;
                m_frames += 3;
                m_phase = 1;
                return false;
            }
            in.buttons &= ~cmd.buttons;
            return true;
        case K::Release: in.buttons &= ~cmd.buttons; return true;
        case K::ReleaseAll: in.buttons = 0; return true;
        case K::Stick: in.sticks[cmd.stick] = {cmd.x, cmd.y}; return true;
        case K::Touch:
            in.touching = true;
            in.touchX = static_cast<u32>(cmd.x);
            in.touchY = static_cast<u32>(cmd.y);
            return true;
        case K::Lift: in.touching = false; return true;
        case K::Home: host.systemButton(true); return true;
        case K::Power: host.systemButton(false); return true;
        case K::Close: host.requestClose(); return true;
        case K::Shot: host.shot(cmd.text); return true;
        case K::Tap: return tap(cmd, host);
        case K::Select: return select(cmd, host);
        case K::ExpectFrame: host.expectFrame(cmd); return true;
        case K::CardWrite:
        case K::CardAppend:
        case K::CardRemove:
            if (const std::string error = host.editCard(cmd); !error.empty()) fail(cmd, host, expectedOf(cmd), error);
            return true;
        case K::System: host.setSystem(cmd); return true;
        default: expect(cmd, host); return true;
    }
}

// A tap touches the middle of the element's visible part for 3 frames. An element that its list
// cuts off is dragged into view first, as a finger would: each drag starts in the list, moves at
// least the scroll distance so that all of it counts, and rests 2 frames on every point so that
// the poller sees it. The next command runs once the lift has reached the screen.
bool ScriptDriver::tap(const ScriptCommand& cmd, ScriptHost& host) {
    InputState& in = host.input();
    auto touchAt = [&](s32 x, s32 y, u64 frames) {
        in.touching = true;
        in.touchX = static_cast<u32>(std::max(x, 0));
        in.touchY = static_cast<u32>(std::max(y, 0));
        m_frames += frames;
    };
    switch (m_phase) {
        case 1:
            in.touching = false;
            m_frames += 3;
            return true;
        case 10: {  // the drag's moves, then the lift
            const s32 sign = m_dragBy > 0 ? 1 : -1;
            if (m_dragBy * sign < 40) {
                touchAt(m_dragX, m_dragY - sign * 40, 2);
                m_phase = 11;
            } else {
                touchAt(m_dragX, m_dragY - m_dragBy, 2);
                m_phase = 12;
            }
            return false;
        }
        case 11: touchAt(m_dragX, m_dragY - m_dragBy, 2); m_phase = 12; return false;
        case 12:
            in.touching = false;
            m_frames += 3;
            m_phase = 0;
            return false;
        default: break;
    }
    const Screen& screen = host.screen();
    if (!screen.shown) return fail(cmd, host, expectedOf(cmd), "the overlay hidden");
    const auto placed = placeNodes(screen);
    const PlacedNode* target = nullptr;
    for (const auto& p : placed) {
        if (!named(*p.node, cmd.text)) continue;
        if (!p.visible.empty()) {
            target = &p;
            break;
        }
        if (!target) target = &p;
    }
    if (!target) return fail(cmd, host, expectedOf(cmd), "none; on screen: " + textsOnScreen(placed));
    const Rect& r = target->node->rect;
    if (target->clipper && (m_count == 0 || m_count < m_limit)) {
        const Rect& c = target->clipper->rect;
        const s32 by = (r.y < c.y || r.h > c.h) ? r.y - c.y : (r.y + r.h) - (c.y + c.h);
        const s32 span = c.h - 16;
        if (by != 0 && span >= 48) {
            if (m_count == 0) m_limit = MaxTapDrags + std::abs(by) / span;
            m_dragBy = std::clamp(by, -span, span);
            m_dragX = c.x + c.w / 2;
            m_dragY = m_dragBy > 0 ? c.y + c.h - 8 : c.y + 8;
            ++m_count;
            touchAt(m_dragX, m_dragY, 2);
            m_phase = 10;
            return false;
        }
    }
    const Rect& v = target->visible;
    if (v.empty())
        return fail(cmd, host, expectedOf(cmd),
                    "it out of view after " + std::to_string(m_count) + " drags of its list");
    touchAt(v.x + v.w / 2, v.y + v.h / 2, 3);
    m_phase = 1;
    return false;
}

// A select presses Down toward an element later in the tree and Up toward an earlier one, 3
// frames down and 3 up, until the focus is on it; toward a part of the focused element (a button
// of a row) it presses Right or Left. It fails when a press left the focus, its text and the view
// where they were (stuck: the focus cannot get there); when the focus passed the element by (it
// takes no focus); or after its press limit, which leaves room for a press per element between
// the focus and the element, twice over. A press that only moves the view (a list scrolling on
// through content that takes no focus) counts as progress.
bool ScriptDriver::select(const ScriptCommand& cmd, ScriptHost& host) {
    InputState& in = host.input();
    if (m_phase == 1) {
        in.buttons &= ~m_button;
        m_frames += 3;
        m_phase = 0;
        return false;
    }
    const Screen& screen = host.screen();
    if (!screen.shown) return fail(cmd, host, expectedOf(cmd), "the overlay hidden");
    const auto placed = placeNodes(screen);
    const int focus = focusedIndex(placed);
    const ScreenNode* focused = focus < 0 ? nullptr : placed[focus].node;
    // The first element named; but one the focused element holds comes first (a button of the
    // row that holds the focus, as in a dialog, before one like it on the screen below).
    int target = -1;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (!named(*placed[i].node, cmd.text)) continue;
        if (target < 0) target = static_cast<int>(i);
        if (focused != nullptr && holdsNode(*focused, placed[i].node)) {
            target = static_cast<int>(i);
            break;
        }
    }
    if (target < 0) return fail(cmd, host, "an element " + quoted(cmd.text) + " to select", "none; on screen: " + textsOnScreen(placed));
    // Focus on an element of the text that holds the one named (it describes one inside it that
    // shows the same) is focus on it.
    if (focus == target || (focused != nullptr && focused->text == cmd.text && holdsNode(*focused, placed[target].node)))
        return true;
    const std::string focusName = focus < 0 ? "no element focused" : describeNode(*focused);
    const s32 targetY = placed[target].node->rect.y;
    u64 button = (focus < 0 || target > focus) ? HidNpadButton_Down : HidNpadButton_Up;
    // A part of the focused element that shows its current part's text (a row of buttons): Right
    // toward a later part, Left toward an earlier one.
    if (focused != nullptr && focused->text && holdsNode(*focused, placed[target].node)) {
        for (size_t i = focus + 1; i < placed.size() && holdsNode(*focused, placed[i].node); ++i) {
            if (!named(*placed[i].node, *focused->text)) continue;
            button = target > static_cast<int>(i) ? HidNpadButton_Right : HidNpadButton_Left;
            break;
        }
    }
    if (m_count > 0) {
        const std::string after = " after " + std::to_string(m_count) + " presses";
        // Onto the row that holds the element, the press turns toward its part: no passing by.
        const bool ontoItsRow = focused != nullptr && holdsNode(*focused, placed[target].node);
        if (focus >= 0 && m_lastFocus >= 0 && focus != m_lastFocus && button != m_button && !ontoItsRow)
            return fail(cmd, host, expectedOf(cmd),
                        "the focus passing it by, from " + m_lastFocusName + " to " + focusName + after +
                            " (it takes no focus)");
        if (focus == m_lastFocus && targetY == m_lastTargetY && focusName == m_lastFocusName)
            return fail(cmd, host, expectedOf(cmd),
                        (focus < 0 ? "no element focused" : "focus stuck on " + focusName) + after +
                            " (the last one moved neither the focus nor the view)");
        if (m_count >= m_limit)
            return fail(cmd, host, expectedOf(cmd),
                        (focus < 0 ? "no element focused" : "focus on " + focusName) + after +
                            ", the press limit of this select");
    } else {
        const int between = focus < 0 ? target : std::abs(target - focus);
        m_limit = MinSelectPresses + 2 * between;
    }
    m_button = button;
    m_lastFocus = focus;
    m_lastFocusName = focusName;
    m_lastTargetY = targetY;
    ++m_count;
    in.buttons |= m_button;
    m_frames += 3;
    m_phase = 1;
    return false;
}

void ScriptDriver::expect(const ScriptCommand& cmd, ScriptHost& host) {
    const std::string expected = expectedOf(cmd);
    if (cmd.kind == K::ExpectNextLoad) {
        const auto last = host.lastNextLoad();
        if (!last) {
            fail(cmd, host, expected, "none");
        } else {
            const size_t slash = last->find_last_of('/');
            const std::string file = slash == std::string::npos ? *last : last->substr(slash + 1);
            // As requested ("sdmc:/switch/.overlays/x.ovl"), as a path on the card
            // ("/switch/.overlays/x.ovl"), or the file's name alone.
            const bool onCard = last->rfind("sdmc:/", 0) == 0 && last->compare(5, std::string::npos, cmd.text) == 0;
            if (*last == cmd.text || file == cmd.text || onCard)
                pass(cmd, host);
            else
                fail(cmd, host, expected, quoted(*last));
        }
        return;
    }
    const Screen& screen = host.screen();
    if (cmd.kind == K::ExpectAbsent) {
        // Nothing is on the screen of a hidden overlay; an element scrolled out of view is not on it.
        if (!screen.shown) return pass(cmd, host);
        const auto placed = placeNodes(screen);
        for (const auto& p : placed)
            if (named(*p.node, cmd.text) && !p.visible.empty())
                return (void)fail(cmd, host, expected, "it on screen, with " + textsOnScreen(placed));
        return pass(cmd, host);
    }
    if (cmd.kind == K::ExpectShown || cmd.kind == K::ExpectHidden) {
        if (screen.shown == (cmd.kind == K::ExpectShown))
            pass(cmd, host);
        else
            fail(cmd, host, expected, screen.shown ? "it shown" : "it hidden");
        return;
    }
    if (!screen.shown) {
        fail(cmd, host, expected, "the overlay hidden");
        return;
    }
    const auto placed = placeNodes(screen);
    if (cmd.kind == K::ExpectFocused) {
        const int focus = focusedIndex(placed);
        if (focus < 0)
            fail(cmd, host, expected, "no element focused");
        else if (placed[focus].node->text == cmd.text)
            pass(cmd, host);
        else
            fail(cmd, host, expected, "focus on " + describeNode(*placed[focus].node));
        return;
    }
    if (cmd.kind == K::ExpectValue) {
        // The first element with the text that shows a value, in view or not: a list scrolled past
        // it still holds it.
        bool inTree = false;
        for (const auto& p : placed) {
            if (!named(*p.node, cmd.text)) continue;
            inTree = true;
            if (!p.node->value) continue;
            if (p.node->value == cmd.value) return pass(cmd, host);
            fail(cmd, host, expected, "it showing " + quoted(*p.node->value));
            return;
        }
        fail(cmd, host, expected, inTree ? "it without a value" : "only " + textsOnScreen(placed));
        return;
    }
    bool inTree = false;
    for (const auto& p : placed) {
        if (!named(*p.node, cmd.text)) continue;
        if (!p.visible.empty()) return pass(cmd, host);
        inTree = true;
    }
    fail(cmd, host, expected, inTree ? "it out of view" : "only " + textsOnScreen(placed));
}

void ScriptDriver::pass(const ScriptCommand& cmd, ScriptHost& host) { host.judged(cmd, true, expectedOf(cmd), ""); }

// Returns false so that tap and select can return it directly; run then leaves m_pc on the command
// that failed.
bool ScriptDriver::fail(const ScriptCommand& cmd, ScriptHost& host, const std::string& expected, const std::string& found) {
    m_failed = true;
    host.judged(cmd, false, expected, found);
    return false;
}

void ScriptDriver::finishEarly(ScriptHost& host, const std::string& why) {
    for (size_t pc = m_pc; pc < m_script.commands.size() && !m_failed; ++pc) {
        const ScriptCommand& cmd = m_script.commands[pc];
        switch (cmd.kind) {
            case K::ExpectNextLoad: expect(cmd, host); break;
            case K::ExpectHidden:
            case K::ExpectAbsent: pass(cmd, host); break;
            case K::Press: break;
            case K::Tap:
            case K::Select:
            case K::ExpectShown:
            case K::ExpectFocused:
            case K::ExpectVisible:
            case K::ExpectValue:
            case K::ExpectFrame: fail(cmd, host, expectedOf(cmd), why); break;
            default: break;
        }
    }
    m_pc = m_script.commands.size();
}

LogFields ScriptDriver::saveState(const InputState& in) const {
    return {{"pc", m_pc},
            {"phase", m_phase},
            {"count", m_count},
            {"last_focus", m_lastFocus},
            {"last_focus_name", m_lastFocusName},
            {"last_target_y", m_lastTargetY},
            {"select_limit", m_limit},
            {"drag", {m_dragX, m_dragY, m_dragBy}},
            {"button", m_button},
            {"frames", m_frames},
            {"buttons", in.buttons},
            {"sticks", {in.sticks[0].x, in.sticks[0].y, in.sticks[1].x, in.sticks[1].y}},
            {"touch", {in.touching, in.touchX, in.touchY}}};
}

bool ScriptDriver::restoreState(const LogFields& s, InputState& in) {
    try {
        const size_t pc = s.at("pc").get<size_t>();
        if (pc > m_script.commands.size()) return false;
        m_pc = pc;
        m_phase = s.at("phase").get<int>();
        m_count = s.at("count").get<int>();
        m_lastFocus = s.at("last_focus").get<int>();
        m_lastFocusName = s.value("last_focus_name", std::string());
        m_lastTargetY = s.value("last_target_y", s32{0});
        m_limit = s.value("select_limit", MinSelectPresses);
        const auto& drag = s.at("drag");
        m_dragX = drag.at(0).get<s32>();
        m_dragY = drag.at(1).get<s32>();
        m_dragBy = drag.at(2).get<s32>();
        m_button = s.at("button").get<u64>();
        m_frames = s.at("frames").get<u64>();
        in.buttons = s.at("buttons").get<u64>();
        const auto& sticks = s.at("sticks");
        in.sticks[0] = {sticks.at(0).get<s32>(), sticks.at(1).get<s32>()};
        in.sticks[1] = {sticks.at(2).get<s32>(), sticks.at(3).get<s32>()};
        const auto& touch = s.at("touch");
        in.touching = touch.at(0).get<bool>();
        in.touchX = touch.at(1).get<u32>();
        in.touchY = touch.at(2).get<u32>();
        return true;
    } catch (const LogFields::exception&) {
        return false;
    }
}

}  // namespace vireo::host
