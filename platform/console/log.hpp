// The console's event log: one JSON object per line, each with the virtual time "t" in
// milliseconds and the "event" name first.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <mutex>
#include <string>

namespace vireo::host {

using LogFields = nlohmann::ordered_json;

class EventLog {
public:
    /// Appends to `path` (empty: the log is discarded).
    void open(const std::string& path);
    void write(unsigned long long timeNs, const char* event, const LogFields& fields = LogFields::object());
    void flush();

private:
    std::mutex m_mutex;
    FILE* m_file = nullptr;
};

}  // namespace vireo::host
