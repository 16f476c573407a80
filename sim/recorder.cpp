/*
 * Queues inputs, shots and notes by frame, turns them into script lines, and writes text to a
 * file. Everything queued is drained by emit, which writes each input as its difference from
 * m_state and lets m_cursor follow the time the lines cover. Both carry over from one call to the
 * next, so events must be drained in frame order. RecordFile keeps its first write error and
 * reports it from then on.
 */
#include "recorder.hpp"

#include "script.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vireo::sim {

void ScriptRecorder::add(Event e) {
    // A shot of a frame before what is written already goes where the lines stand.
    e.frame = std::max(e.frame, m_cursor);
    // upper_bound places the event behind those of its own frame: with 10, 12, 12 queued, a new 12
    // goes last and an 11 goes second.
    auto at = std::upper_bound(m_pending.begin(), m_pending.end(), e.frame,
                               [](u64 frame, const Event& p) { return frame < p.frame; });
    m_pending.insert(at, std::move(e));
}

void ScriptRecorder::input(const DeliveredInput& d) { add({d.frame, Event::Input, d, {}}); }

void ScriptRecorder::shot(u64 frame, const std::string& file) { add({frame, Event::Shot, {}, file}); }

void ScriptRecorder::note(u64 frame, const std::string& text) { add({frame, Event::Note, {}, text}); }

// The guard keeps the unsigned subtraction from wrapping: frame 59 gives nothing, frame 100 writes
// events up to 40.
std::string ScriptRecorder::take(u64 frame) { return frame < LagFrames ? "" : emit(frame - LagFrames); }

std::string ScriptRecorder::finish(u64 frame) {
    std::string out = emit(UINT64_MAX);
    if (!m_closed) {
        advanceTo(frame, out);
        out += "close\n";
        m_closed = true;
    }
    return out;
}

void ScriptRecorder::advanceTo(u64 frame, std::string& out) {
    // The cursor may already be at or past this frame, as after a press line; the difference would
    // then wrap.
    if (frame <= m_cursor) return;
    out += "wait " + std::to_string(frame - m_cursor) + "\n";
    m_cursor = frame;
}

std::string ScriptRecorder::emit(u64 upTo) {
    std::string out;
    size_t i = 0;
    for (; i < m_pending.size() && m_pending[i].frame <= upTo; ++i) {
        const Event& e = m_pending[i];
        advanceTo(e.frame, out);
        if (e.kind == Event::Shot) {
            out += "shot " + host::scriptWord(e.text) + "\n";
            continue;
        }
        if (e.kind == Event::Note) {
            out += "# " + e.text + "\n";
            continue;
        }
        const DeliveredInput& d = e.input;
        // Releases, sticks and touch come before new buttons, because a press line moves the
        // script's clock and whatever followed it would land 3 frames late.
        if (const u64 up = m_state.buttons & ~d.buttons) out += "release " + host::buttonNames(up) + "\n";
        for (int s = 0; s < 2; ++s)
            if (d.sticks[2 * s] != m_state.sticks[2 * s] || d.sticks[2 * s + 1] != m_state.sticks[2 * s + 1])
                out += std::string("stick ") + (s ? "R " : "L ") + std::to_string(d.sticks[2 * s]) + " " +
                       std::to_string(d.sticks[2 * s + 1]) + "\n";
        if (d.touching && (!m_state.touching || d.touchX != m_state.touchX || d.touchY != m_state.touchY))
            out += "touch " + std::to_string(d.touchX) + " " + std::to_string(d.touchY) + "\n";
        if (!d.touching && m_state.touching) out += "lift\n";
        if (d.home) out += "home\n";
        if (d.power) out += "power\n";
        const u64 down = d.buttons & ~m_state.buttons;
        m_state = d;
        if (d.closed) {
            if (down) out += "hold " + host::buttonNames(down) + "\n";
            out += "close\n";
            m_closed = true;
            continue;
        }
        if (!down) continue;
        // Down together and up together exactly 3 frames later, nothing else meanwhile: a press.
        // The lines stay LagFrames behind the console, so the next input is known by now.
        bool press = false;
        // The search runs past upTo into events still waiting. Buttons down at 100 and all up in
        // the input of 103 make a press; any event at 101 or 102, or a next input at 104, makes a
        // hold.
        for (size_t j = i + 1; j < m_pending.size(); ++j) {
            const Event& n = m_pending[j];
            if (n.frame < d.frame + 3) break;
            if (n.kind != Event::Input) continue;
            press = n.frame == d.frame + 3 && (n.input.buttons & down) == 0;
            break;
        }
        if (press) {
            out += "press " + host::buttonNames(down) + "\n";
            // The press line takes up these 3 frames itself, so an event at 103 gets no wait line.
            m_cursor += 3;
            m_state.buttons = d.buttons & ~down;  // the press lets them go again
        } else {
            out += "hold " + host::buttonNames(down) + "\n";
        }
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(i));
    return out;
}

RecordFile::~RecordFile() {
    if (m_file) std::fclose(m_file);
}

bool RecordFile::open(const std::string& path, std::string& error, bool append) {
    m_path = path;
    m_file = std::fopen(path.c_str(), append ? "a" : "w");
    if (!m_file) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

bool RecordFile::write(const std::string& text, std::string& error) {
    if (m_error.empty() && !m_file) m_error = "not open";
    // Empty text writes nothing but still reports an earlier failure.
    if (m_error.empty() && !text.empty() &&
        (std::fwrite(text.data(), 1, text.size(), m_file) != text.size() || std::fflush(m_file) != 0))
        m_error = std::strerror(errno);
    error = m_error;
    return m_error.empty();
}

bool RecordFile::close(std::string& error) {
    if (m_file) {
        // fsync needs the open descriptor, so it comes before fclose, which runs even after an
        // error.
        if (m_error.empty() && (std::fflush(m_file) != 0 || fsync(fileno(m_file)) != 0)) m_error = std::strerror(errno);
        if (std::fclose(m_file) != 0 && m_error.empty()) m_error = std::strerror(errno);
        m_file = nullptr;
    }
    error = m_error;
    return m_error.empty();
}

std::string shellWord(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "-_./=:+,@%") == std::string::npos)
        return word;
    std::string out = "'";
    // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace vireo::sim
