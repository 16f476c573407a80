// The overlay files of a folder as the last scan found them: each file's name, its status stamp,
// and the name and version it carries. A scan looks at every file's status; a file whose size,
// times and serial number are those of the last scan keeps what was read then, any other is read
// again. The texts lie end to end in one buffer, so a file costs about 20 bytes beside them.
#pragma once

#include "overlay_info.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class OverlayCatalogue {
public:
    /// Which directory entries are candidates, by file name.
    using Filter = std::function<bool(std::string_view fileName)>;

    /// Lists `dir` (one level) again: the candidates sorted by file name, their byte values
    /// compared as unsigned; each one not a regular file, or not a readable overlay, is kept as
    /// one that failed. A directory that cannot be listed, or an error part-way, leaves what was
    /// found so far.
    void scan(const std::string& dir, const Filter& candidate);

    /// The candidates of the last scan, in order.
    std::size_t size() const { return m_files.size(); }
    bool readable(std::size_t i) const { return m_files[i].readable; }
    std::string_view fileName(std::size_t i) const { return text(m_files[i].texts); }
    std::string_view name(std::size_t i) const { return text(m_files[i].texts + fileName(i).size() + 1); }
    std::string_view version(std::size_t i) const {
        return text(m_files[i].texts + fileName(i).size() + name(i).size() + 2);
    }
    /// The folder of the last scan.
    const std::string& dir() const { return m_dir; }

private:
    struct File {
        std::uint64_t stamp;  // a mix of the status's size, times and serial number; 0: not a regular file
        std::uint32_t texts;  // offset in m_texts of the file name, the name and the version, each with a NUL
        bool readable;
    };

    std::string_view text(std::uint32_t offset) const { return std::string_view(m_texts.c_str() + offset); }

    std::string m_dir;
    std::vector<File> m_files;
    std::string m_texts;
};
