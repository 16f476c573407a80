#include "overlay_catalogue.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <numeric>

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h * 0xFF51AFD7ED558CCDull;
}

/// What tells a file from the one that stood under its name at the last scan: a copy over it
/// changes its size or its modification time, a new file its change time and serial number.
std::uint64_t stampOf(const struct stat& s) {
    std::uint64_t h = mix(0, static_cast<std::uint64_t>(s.st_size));
    h = mix(h, static_cast<std::uint64_t>(s.st_mtim.tv_sec));
    h = mix(h, static_cast<std::uint64_t>(s.st_mtim.tv_nsec));
    h = mix(h, static_cast<std::uint64_t>(s.st_ctim.tv_sec));
    h = mix(h, static_cast<std::uint64_t>(s.st_ctim.tv_nsec));
    h = mix(h, static_cast<std::uint64_t>(s.st_ino));
    return h | 1;  // never 0, which stands for a file that is not regular
}

}  // namespace

void OverlayCatalogue::scan(const std::string& dir, const Filter& candidate) {
    // The names, end to end, and where each starts.
    std::string names;
    std::vector<std::uint32_t> starts;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == ".." || !candidate(name)) continue;
            starts.push_back(static_cast<std::uint32_t>(names.size()));
            names.append(name).push_back('\0');
        }
        ::closedir(d);
    }
    const auto nameAt = [&names](std::uint32_t start) { return std::string_view(names.c_str() + start); };
    // std::string_view compares through char_traits<char>, which orders bytes as unsigned values.
    std::sort(starts.begin(), starts.end(), [&](std::uint32_t a, std::uint32_t b) { return nameAt(a) < nameAt(b); });

    std::vector<File> files;
    files.reserve(starts.size());
    std::string texts;
    texts.reserve(names.size() + starts.size() * 16);
    // The last scan's files are in the same order: one walk finds each name's earlier entry.
    const bool sameDir = dir == m_dir;
    std::size_t earlier = 0;
    std::string path = dir + "/";
    const std::size_t dirLength = path.size();
    for (const std::uint32_t start : starts) {
        const std::string_view fileName = nameAt(start);
        path.resize(dirLength);
        path.append(fileName);
        struct stat status {};
        const bool regular = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0;
        File file{regular ? stampOf(status) : 0, static_cast<std::uint32_t>(texts.size()), false};
        texts.append(fileName).push_back('\0');

        while (sameDir && earlier < m_files.size() && this->fileName(earlier) < fileName) earlier++;
        if (sameDir && earlier < m_files.size() && this->fileName(earlier) == fileName && regular &&
            m_files[earlier].stamp == file.stamp) {
            file.readable = m_files[earlier].readable;
            texts.append(name(earlier)).push_back('\0');
            texts.append(version(earlier)).push_back('\0');
        } else {
            auto [result, name, version] = regular ? readOverlayInfo(path.c_str(), static_cast<std::uint64_t>(status.st_size))
                                                   : OverlayInfo{ResultParseError, "", ""};
            file.readable = result == ResultSuccess;
            texts.append(name).push_back('\0');
            texts.append(version).push_back('\0');
        }
        files.push_back(file);
    }
    m_dir = dir;
    m_files = std::move(files);
    texts.shrink_to_fit();
    m_texts = std::move(texts);
}
