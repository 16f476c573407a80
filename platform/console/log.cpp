/*
 * Turns each event into one line of JSON and appends it to a file that several processes may
 * share. Each method works under one mutex, and write does the main work: it settles the time,
 * builds the line, flushes it and records the time for the next one. The first failed write
 * latches a flag that drops later lines until open is called again.
 */
#include "log.hpp"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vireo::host {

bool EventLog::open(const std::string& path, std::string* error) {
    std::lock_guard lock(m_mutex);
    if (m_file) std::fclose(m_file);
    m_path = path;
    m_failed = false;
    m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    if (!path.empty() && !m_file) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

void EventLog::onError(ErrorHandler handler) {
    std::lock_guard lock(m_mutex);
    m_onError = std::move(handler);
}

void EventLog::orderWith(std::atomic<unsigned long long>* latest) {
    std::lock_guard lock(m_mutex);
    m_sharedLatest = latest;
}

void EventLog::write(unsigned long long timeNs, const char* event, const LogFields& fields) {
    ErrorHandler report;
    std::string reason;
    {
        std::lock_guard lock(m_mutex);
        if (!m_file || m_failed) return;
        const int fd = fileno(m_file);
        // Taken before the shared time is read and held until the line is flushed and that time
        // stored; otherwise two processes could read the same time and append out of order.
        if (m_sharedLatest) flock(fd, LOCK_EX);
        timeNs = std::max(timeNs, m_latestNs);
        if (m_sharedLatest) timeNs = std::max(timeNs, m_sharedLatest->load());
        LogFields line = LogFields::object();
        // Milliseconds with three decimals, exact for every nanosecond count we produce.
        line["t"] = static_cast<double>(timeNs / 1000) / 1000.0;
        line["event"] = event;
        // A field named "t" or "event" would replace the value set above.
        for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
        std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '\n';
        // Flushed at once: another process (the next program of a loader cycle, the simulator)
        // appends to the same file.
        const bool written = std::fwrite(text.data(), 1, text.size(), m_file) == text.size() && std::fflush(m_file) == 0;
        // Read before flock below can change errno.
        if (!written) reason = std::strerror(errno);
        m_latestNs = timeNs;
        if (m_sharedLatest) {
            m_sharedLatest->store(timeNs);
            flock(fd, LOCK_UN);
        }
        if (written) return;
        m_failed = true;
        report = m_onError;
    }
    // Called with the mutex released, because the handler may log again: Machine::failOutput calls
    // write, which then returns early on m_failed.
    if (report) report(m_path, reason);
}

void EventLog::flush() {
    std::lock_guard lock(m_mutex);
    if (m_file) std::fflush(m_file);
}

bool EventLog::failed() {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

}  // namespace vireo::host
