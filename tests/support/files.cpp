/*
 * Reading gives way quietly while writing reports: an unreadable file comes back as empty text,
 * hence as a log with no entries, whereas a file that cannot be opened for writing records a test
 * failure and lets the caller go on. readJsonLines splits what readFile returns, and eventsNamed
 * filters that list.
 */
#include "files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vireo::test {

std::string makeTempDir(const std::string& prefix) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so tmpl then holds the name of the folder it made.
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::vector<u8>& bytes) {
    // An error in making the folders is dropped here because opening the file then fails and is
    // reported below.
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    writeBytes(path, std::vector<u8>(text.begin(), text.end()));
}

std::vector<nlohmann::json> readJsonLines(const std::string& path) {
    const std::string text = readFile(path);
    std::vector<nlohmann::json> entries;
    size_t start = 0;
    // Each pass needs a newline: "{}\n\n{" gives one entry, the empty line and the unfinished tail
    // being skipped.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        if (nl > start) entries.push_back(nlohmann::json::parse(text.substr(start, nl - start), nullptr, false));
    return entries;
}

std::vector<nlohmann::json> eventsNamed(const std::vector<nlohmann::json>& log, const std::string& name) {
    std::vector<nlohmann::json> out;
    // value() throws on anything but an object, so is_object() has to be tested first; discarded
    // lines drop out here.
    for (const auto& e : log)
        if (e.is_object() && e.value("event", "") == name) out.push_back(e);
    return out;
}

}  // namespace vireo::test
