// The script's view of the machine: what tap, select and the expectations read (the program's
// screen reports, the next-load request, the presented frames) and how a judged expectation is
// reported and ends the run.
#include "frames.hpp"
#include "machine.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace vireo::host {

namespace {

/// What screen reports, the contents of their long lists and damage check reports start with
/// on the debug output.
constexpr std::string_view ScreenReportTag = "vireo-screen ";
constexpr std::string_view ScreenContentTag = "vireo-screen-content ";
constexpr std::string_view DamageReportTag = "vireo-damage ";
/// What the profiler's frames start with on the debug output.
constexpr std::string_view ProfileTag = "vireo-profile ";
/// What a frame's redraw report (for the window's inspector) starts with.
constexpr std::string_view RedrawReportTag = "vireo-redraw ";

// The buffer holds exactly "#", eight hex digits and the closing NUL. `p` must point at four
// readable bytes, one RGBA pixel.
std::string hexColor(const u8* p) {
    char s[10];
    std::snprintf(s, sizeof s, "#%02x%02x%02x%02x", p[0], p[1], p[2], p[3]);
    return s;
}

/// "dir/name.png" -> "dir/name.actual.png": where the frame that did not match is left.
std::string actualPathOf(const std::string& golden) {
    // stem() drops only the last extension, so "a.b.png" becomes "a.b.actual.png", and the name
    // always ends in .png whatever the golden's extension was.
    std::filesystem::path p(golden);
    return (p.parent_path() / (p.stem().string() + ".actual.png")).string();
}

}  // namespace

bool Machine::debuggerAttached() {
    const bool inspecting = m_link && m_link->inspecting.load() != 0;
    const bool attached = m_config.logTree || m_driver.readsScreen() || inspecting;
    // Unheard, the program stops reporting: the report the link holds would go stale.
    if (!attached && m_linkReported) publishReport({});
    return attached;
}

void Machine::publishReport(std::string_view report) {
    m_linkReported = !report.empty();
    m_link->reportSeq.fetch_add(1);
    m_link->reportSize = static_cast<u32>(std::min<size_t>(report.size(), 0xFFFFFFFF));
    if (!report.empty() && report.size() <= LinkMaxReport) std::memcpy(m_link->report, report.data(), report.size());
    m_link->reportSeq.fetch_add(1);
}

bool Machine::redrawReport(const char* text, u64 size) {
    const std::string_view s(text != nullptr ? text : "", text != nullptr ? size : 0);
    if (s.substr(0, RedrawReportTag.size()) != RedrawReportTag) return false;
    const std::string rest(s.substr(RedrawReportTag.size()));
    m_redrawCount = LinkRedrawUnknown;
    if (rest == "whole") {
        m_redrawCount = LinkRedrawWhole;
        return true;
    }
    // A count, then four numbers per rectangle; anything else tells nothing.
    const char* p = rest.c_str();
    char* end = nullptr;
    const long count = std::strtol(p, &end, 10);
    if (end == p || count < 0 || count > long(LinkMaxRedraw)) return true;
    for (long i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) {
            p = end;
            const long v = std::strtol(p, &end, 10);
            if (end == p || v < 0 || v > 0xFFFF) return true;
            m_redraw[i][k] = static_cast<s32>(v);
        }
    if (*end == 0) m_redrawCount = static_cast<u32>(count);
    return true;
}

bool Machine::screenReport(const char* text, u64 size) {
    const std::string_view s(text != nullptr ? text : "", text != nullptr ? size : 0);
    if (s.substr(0, ScreenContentTag.size()) == ScreenContentTag) {
        // A long container's children: kept until the next report that needs them.
        size_t number = 0;
        auto content = std::make_shared<ScreenContent>();
        if (!parseScreenContent(s.substr(ScreenContentTag.size()), number, *content)) {
            m_log.write(nowNs(), "warning", {{"what", "unreadable screen report"}});
            return true;
        }
        std::lock_guard lock(m_mutex);
        if (m_screenContents.size() <= number) m_screenContents.resize(number + 1);
        m_screenContents[number] = std::move(content);
        m_screenExpanded = false;
        return true;
    }
    if (s.substr(0, ScreenReportTag.size()) != ScreenReportTag) return false;
    Screen screen;
    if (!parseScreenReport(s.substr(ScreenReportTag.size()), screen)) {
        m_log.write(nowNs(), "warning", {{"what", "unreadable screen report"}});
        return true;
    }
    // The tree as reported: a long list's children in view, not all of them.
    if (m_config.logTree) m_log.write(nowNs(), "tree", screen.fields);
    if (m_link) publishReport(s.substr(ScreenReportTag.size()));
    std::lock_guard lock(m_mutex);
    m_screenReport = std::move(screen);
    m_screenExpanded = false;
    return true;
}

bool Machine::profileOutput(const char* text, u64 size) {
    const std::string_view s(text != nullptr ? text : "", text != nullptr ? size : 0);
    if (s.substr(0, ProfileTag.size()) != ProfileTag) return false;
    if (m_profile == nullptr) return true;
    // A whole frame at a time, so that a program killed between frames leaves whole events.
    const std::string_view events = s.substr(ProfileTag.size());
    if (std::fwrite(events.data(), 1, events.size(), m_profile) != events.size() || std::fflush(m_profile) != 0)
        failOutput("cannot write the profile", m_config.profilePath, std::strerror(errno));
    return true;
}

bool Machine::damageReport(const char* text, u64 size) {
    const std::string_view s(text != nullptr ? text : "", text != nullptr ? size : 0);
    if (s.substr(0, DamageReportTag.size()) != DamageReportTag) return false;
    const std::string message(s.substr(DamageReportTag.size()));
    const u64 frame = m_frameCount + 1;  // the one being drawn
    m_log.write(nowNs(), "damage_mismatch", {{"frame", frame}, {"text", message}});
    std::fprintf(stderr, "vireo-sim: frame %llu: %s\n", static_cast<unsigned long long>(frame), message.c_str());
    m_log.write(nowNs(), "stop", {{"reason", "damage check"}});
    int status = finishOrFail(-1, true);
    if (status < 0) status = 1;
    if (virtualClock()) std::exit(status);
    std::_Exit(status);
}

const Screen& Machine::screen() {
    // Put together when the script asks, not at every report: a scroll reports every frame.
    if (!m_screenExpanded) {
        m_screen = expandScreen(m_screenReport, m_screenContents);
        m_screenExpanded = true;
    }
    return m_screen;
}

void Machine::shot(const std::string& path) { m_pendingShots.push_back(resolve(path)); }

void Machine::expectFrame(const ScriptCommand& cmd) {
    // Only the copy gets the resolved path. Its `source` keeps the line as the script wrote it,
    // which is what judged() logs.
    ScriptCommand check = cmd;
    check.text = resolve(cmd.text);
    m_pendingFrameChecks.push_back(std::move(check));
}

// A request that is set now wins over the previous one.
std::optional<std::string> Machine::lastNextLoad() {
    if (m_nextLoadSet) return m_nextLoadPath;
    return m_previousNextLoad;
}

// Reports the verdict and returns in both cases; ending the run is left to stopFailed(). A pass
// goes to the log alone, a failure also to stderr.
void Machine::judged(const ScriptCommand& cmd, bool passed, const std::string& expected, const std::string& found) {
    LogFields fields = {{"line", cmd.line}, {"command", cmd.source}};
    if (passed) {
        m_log.write(m_now, "expect_passed", fields);
        return;
    }
    fields["expected"] = expected;
    fields["found"] = found;
    m_log.write(m_now, "expect_failed", fields);
    std::fprintf(stderr, "vireo-sim: %s:%d: expected %s, found %s\n", m_config.scriptName.c_str(), cmd.line,
                 expected.c_str(), found.c_str());
}

void Machine::judgeFrame(const ScriptCommand& cmd, const PresentedFrame& f) {
    const std::string expected = "the next frame to equal \"" + cmd.text + "\"";
    std::vector<u8> actual = toRgba8(*f.pixels);
    std::vector<u8> golden;
    u32 gw = 0, gh = 0;
    std::string error, found;
    const PngRead read = readPngRgba8(cmd.text, f.width, f.height, golden, gw, gh, error);
    if (read == PngRead::Missing) {
        found = "no such golden (" + error + ")";
    } else if (read == PngRead::Unreadable) {
        found = "an unreadable golden (" + error + ")";
    } else if (read == PngRead::OtherSize) {
        found = "a golden of " + std::to_string(gw) + " x " + std::to_string(gh) + " where the frame is " +
                std::to_string(f.width) + " x " + std::to_string(f.height);
    } else {
        for (size_t i = 0; i < actual.size(); i += 4) {
            if (std::memcmp(&actual[i], &golden[i], 4) == 0) continue;
            const size_t px = i / 4;
            found = "pixel (" + std::to_string(px % f.width) + ", " + std::to_string(px / f.width) + ") " +
                    hexColor(&actual[i]) + " where the golden has " + hexColor(&golden[i]);
            break;
        }
    }
    if (found.empty()) {
        judged(cmd, true, expected, "");
        return;
    }
    if (read != PngRead::Unreadable || std::filesystem::is_regular_file(cmd.text)) {
        if (const char* update = std::getenv("VIREO_UPDATE_GOLDENS"); update != nullptr && std::string(update) == "1") {
            // The update mode of snapshot tests: the frame becomes the golden (written beside it
            // and renamed, so that a failed write leaves the old one whole), and the check passes.
            const std::string written = cmd.text + ".new";
            std::string writeError;
            std::error_code ec;
            if (writePngRgba8(written, actual, f.width, f.height, writeError) &&
                (std::filesystem::rename(written, cmd.text, ec), !ec)) {
                m_log.write(m_now, "golden_written", {{"line", cmd.line}, {"path", cmd.text}, {"was", found}});
                std::fprintf(stderr, "vireo-sim: %s:%d: VIREO_UPDATE_GOLDENS=1: wrote %s (found %s)\n",
                             m_config.scriptName.c_str(), cmd.line, cmd.text.c_str(), found.c_str());
                judged(cmd, true, expected, "");
                return;
            }
            std::remove(written.c_str());
            found += "; VIREO_UPDATE_GOLDENS=1 could not write it: " + (ec ? ec.message() : writeError);
        }
    }
    const std::string actualPath = actualPathOf(cmd.text);
    std::string writeError;
    if (writePngRgba8(actualPath, actual, f.width, f.height, writeError))
        found += "; the frame is saved as " + actualPath;
    m_driver.failWith(cmd, *this, expected, found);
}

void Machine::stopFailed() {
    m_log.write(nowNs(), "stop", {{"reason", "expectation"}});
    int status = finishOrFail(-1, true);
    // A negative status would reach the shell as a large number (-1 as 255), so it becomes a plain
    // failure code.
    if (status < 0) status = 1;
    // exit() runs atexit handlers and static destructors; _Exit() below skips them and ends the
    // process at once.
    if (virtualClock()) std::exit(status);
    std::_Exit(status);
}

}  // namespace vireo::host
