// Building overlay files: an NRO image, its asset header and a full NACP carrying the
// overlay's name, display version and author. Used by vireo-mkovl and by tests that need such files.
#pragma once

#include <vireo/platform.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ovl {

/// Prefix of the line in the executable image that names the host program a file stands for.
inline constexpr const char* HostProgramTag = "VIREO-HOST-PROGRAM=";

struct OverlayFileContents {
    std::string name;        ///< first language entry's name, at most 511 bytes
    std::string version;     ///< display version, at most 16 bytes (16: stored without NUL)
    std::vector<u8> image;   ///< executable payload placed after the NRO header
    std::string program;     ///< host program the file stands for; empty: none
    std::string author{};    ///< first language entry's author, at most 255 bytes
};

/// Why `contents` cannot be written, as one line; nullopt when it can.
std::optional<std::string> checkContents(const OverlayFileContents& contents);

/// The whole file. `contents` must pass checkContents.
std::vector<u8> buildOverlayFile(const OverlayFileContents& contents);

/// Writes the file to `path`; on failure returns the reason as one line.
std::optional<std::string> writeOverlayFile(const std::string& path, const OverlayFileContents& contents);

}  // namespace ovl
