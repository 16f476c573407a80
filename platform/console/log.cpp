#include "log.hpp"

namespace vireo::host {

void EventLog::open(const std::string& path) {
    std::lock_guard lock(m_mutex);
    if (m_file) std::fclose(m_file);
    m_file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
}

void EventLog::write(unsigned long long timeNs, const char* event, const LogFields& fields) {
    LogFields line = LogFields::object();
    // Milliseconds with three decimals, exact for every nanosecond count we produce.
    line["t"] = static_cast<double>(timeNs / 1000) / 1000.0;
    line["event"] = event;
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = it.value();
    std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    text += '\n';
    std::lock_guard lock(m_mutex);
    if (!m_file) return;
    std::fwrite(text.data(), 1, text.size(), m_file);
    std::fflush(m_file);
}

void EventLog::flush() {
    std::lock_guard lock(m_mutex);
    if (m_file) std::fflush(m_file);
}

}  // namespace vireo::host
