#include "ovl_writer.hpp"

#include "overlay_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace ovl {

namespace {

// Copies the bytes of the object as they lie in memory, so T must be a plain record without
// pointers, with exactly the layout of the file.
template <typename T>
void append(std::vector<u8>& out, const T& record) {
    const auto* bytes = reinterpret_cast<const u8*>(&record);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The leading newline puts the tag at the start of a line even when the payload before it does not
// end with one.
std::string hostProgramLine(const std::string& program) {
    return std::string("\n") + HostProgramTag + program + "\n";
}

}  // namespace

std::optional<std::string> checkContents(const OverlayFileContents& contents) {
    if (contents.name.size() >= sizeof(NacpLanguageEntry::name)) {
        return "name is " + std::to_string(contents.name.size()) + " bytes; at most " +
               std::to_string(sizeof(NacpLanguageEntry::name) - 1) + " fit with the terminating NUL";
    }
    if (contents.author.size() >= sizeof(NacpLanguageEntry::author)) {
        return "author is " + std::to_string(contents.author.size()) + " bytes; at most " +
               std::to_string(sizeof(NacpLanguageEntry::author) - 1) + " fit with the terminating NUL";
    }
    if (contents.version.size() > sizeof(NacpStruct::display_version)) {
        return "version is " + std::to_string(contents.version.size()) + " bytes; at most " +
               std::to_string(sizeof(NacpStruct::display_version)) + " fit";
    }
    // The simulator's loader starts programs of its own bin folder only, by plain name.
    const bool plainName = contents.program.size() <= 64 && contents.program != "." && contents.program != ".." &&
                           std::all_of(contents.program.begin(), contents.program.end(), [](unsigned char c) {
                               return std::isalnum(c) || c == '-' || c == '_' || c == '.';
                           });
    if (!plainName) {
        return "program name must be a plain name: at most 64 letters, digits, '-', '_' or '.'";
    }
    const std::size_t programLine = contents.program.empty() ? 0 : hostProgramLine(contents.program).size();
    if (StartBlockSize + sizeof(NroHeader) + contents.image.size() + programLine > UINT32_MAX) {
        return "image is too large: the NRO header's image size is 32 bits";
    }
    return std::nullopt;
}

std::vector<u8> buildOverlayFile(const OverlayFileContents& contents) {
    std::vector<u8> image = contents.image;
    if (!contents.program.empty()) {
        const std::string line = hostProgramLine(contents.program);
        image.insert(image.end(), line.begin(), line.end());
    }

    const u32 imageSize = static_cast<u32>(StartBlockSize + sizeof(NroHeader) + image.size());

    std::vector<u8> out(StartBlockSize, 0);
    NroHeader header{};
    header.magic = NroMagic;
    header.size = imageSize;
    header.segments[0] = {0, imageSize};
    append(out, header);
    out.insert(out.end(), image.begin(), image.end());

    NroAssetHeader assets{};
    assets.magic = AssetMagic;
    assets.nacp = {sizeof(NroAssetHeader), sizeof(NacpStruct)};
    append(out, assets);

    auto nacp = std::make_unique<NacpStruct>();
    std::memcpy(nacp->lang[0].name, contents.name.data(), contents.name.size());
    std::memcpy(nacp->lang[0].author, contents.author.data(), contents.author.size());
    std::memcpy(nacp->display_version, contents.version.data(), contents.version.size());
    append(out, *nacp);
    return out;
}

std::optional<std::string> writeOverlayFile(const std::string& path, const OverlayFileContents& contents) {
    // Checking before fopen matters, because mode "wb" empties an existing file.
    if (auto problem = checkContents(contents)) return problem;
    const std::vector<u8> bytes = buildOverlayFile(contents);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "cannot write " + path + ": " + std::strerror(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Saved now because fclose may change errno.
    const int writeErrno = errno;
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        // A partly written file is not left behind.
        std::remove(path.c_str());
        return "cannot write " + path + ": " + std::strerror(written ? errno : writeErrno);
    }
    return std::nullopt;
}

}  // namespace ovl
