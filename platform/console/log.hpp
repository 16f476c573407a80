// The console's event log: one JSON object per line, each with the virtual time "t" in
// milliseconds and the "event" name first.
#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace vireo::host {

using LogFields = nlohmann::ordered_json;

class EventLog {
public:
    /// Called once, on the first line that cannot be written, with the path and the reason;
    /// the lines after it are dropped.
    using ErrorHandler = std::function<void(const std::string& path, const std::string& reason)>;

    /// Appends to `path` (empty: the log is discarded). False, with the reason in `error`, when
    /// the file cannot be opened.
    bool open(const std::string& path, std::string* error = nullptr);
    void onError(ErrorHandler handler);
    /// Lines go out in time order: one that comes with an earlier time than the line before it
    /// takes that line's time. With `latest`, shared with the other processes that append to the
    /// file (on the wall clock, where their clocks run apart), also across them: each line is
    /// written under a lock of the file and takes at least the time in `latest`, which it updates.
    void orderWith(std::atomic<unsigned long long>* latest);
    void write(unsigned long long timeNs, const char* event, const LogFields& fields = LogFields::object());
    void flush();
    /// Whether a line could not be written.
    bool failed();

private:
    std::mutex m_mutex;
    FILE* m_file = nullptr;
    std::string m_path;
    bool m_failed = false;
    ErrorHandler m_onError;
    unsigned long long m_latestNs = 0;
    std::atomic<unsigned long long>* m_sharedLatest = nullptr;
};

}  // namespace vireo::host
