// The recording of --window --record: the input the console took from the window, frame by
// frame, written as an input script that replays headless to the same frames. The window feeds
// it what the console reports through the link block; the recorder knows nothing of SDL.
#pragma once

#include <vireo/platform.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace vireo::sim {

/// The input as the console took it at one vertical sync.
struct DeliveredInput {
    u64 frame = 0;
    u64 buttons = 0;         ///< without the stick directions
    s32 sticks[4] = {};      ///< left x, left y, right x, right y
    bool touching = false;
    u32 touchX = 0, touchY = 0;
    bool home = false, power = false;
    bool closed = false;     ///< the window's close request
};

/// Turns delivered input into script lines: changes of the buttons become hold, release or
/// (held exactly 3 frames) press; the sticks stick; the finger touch and lift; the time between
/// them wait. Lines are handed out a while after their frame, so that a screenshot of a frame
/// presented a little before the console's latest input still lands in its place.
class ScriptRecorder {
public:
    /// How far behind the console's latest frame the written lines stay.
    static constexpr u64 LagFrames = 60;

    /// The next input the console took; frames never go back.
    void input(const DeliveredInput& d);
    /// A screenshot of the frame presented at vertical sync `frame`, saved by the replay as `file`.
    void shot(u64 frame, const std::string& file);
    /// A comment line at `frame` (something the replay cannot have).
    void note(u64 frame, const std::string& text);
    /// The lines whose time has come now that the console has reached `frame`.
    std::string take(u64 frame);
    /// Everything left, then time up to `frame`, where the session ended; a close there unless
    /// the console took one already.
    std::string finish(u64 frame);

private:
    struct Event {
        u64 frame;
        enum Kind { Input, Shot, Note } kind;
        DeliveredInput input;
        std::string text;
    };
    /// Writes the events up to and including `frame`.
    std::string emit(u64 frame);
    void advanceTo(u64 frame, std::string& out);
    void add(Event e);

    std::vector<Event> m_pending;  ///< in frame order; in a frame, in the order they came
    DeliveredInput m_state;        ///< the input as the lines written so far leave it
    u64 m_cursor = 0;              ///< the script's clock: the frame the lines have reached
    bool m_closed = false;
};

/// The recording's file: written as the session goes, flushed at every step, so that what has
/// been written is on disk however the simulator ends.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();
    /// Creates (or empties) `path`, or with `append` goes on at its end; false with the reason.
    bool open(const std::string& path, std::string& error, bool append = false);
    /// False with the reason once a write has failed (and for every write after it).
    bool write(const std::string& text, std::string& error);
    /// Flushes to the disk and closes; false with the reason.
    bool close(std::string& error);
    const std::string& path() const { return m_path; }

private:
    std::FILE* m_file = nullptr;
    std::string m_path, m_error;
};

/// A command line's word as a POSIX shell reads it back: as it is, or in single quotes.
std::string shellWord(const std::string& word);

}  // namespace vireo::sim
