// Files the tests make and read: temporary folders, whole files, JSON-lines event logs.
#pragma once

#include <vireo/platform.hpp>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace vireo::test {

/// A fresh empty folder under the system's temporary folder.
std::string makeTempDir(const std::string& prefix = "vireo-test");

/// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

/// Writes `bytes` to `path`, its folders made first; a failed write fails the test.
void writeBytes(const std::filesystem::path& path, const std::vector<u8>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);

/// An event log, one JSON object a line. Only complete lines count: a program may be writing
/// the last one right now. A line that is not JSON stays as a discarded value, so that it shows.
std::vector<nlohmann::json> readJsonLines(const std::string& path);

/// The entries with "event" == name, in order.
std::vector<nlohmann::json> eventsNamed(const std::vector<nlohmann::json>& log, const std::string& name);

}  // namespace vireo::test
