// A file is accepted exactly when its NRO header, its asset header and the whole NACP can be
// read; nothing else (magic, versions, section sizes) is checked, so that overlays built by
// any tool chain are listed.
#include "overlay_info.hpp"

#include "overlay_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

/// Seeks to `offset` and reads one whole record there. A failed seek counts as a failed read:
/// reading on from wherever the stream happens to be would return some other record's bytes.
bool readRecordAt(std::FILE* f, std::uint64_t offset, void* record, std::size_t size) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<long>::max())) return false;
    if (std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
    return std::fread(record, size, 1, f) == 1;
}

std::string fieldString(const char* field, std::size_t size) {
    const void* nul = std::memchr(field, '\0', size);
    return std::string(field, nul != nullptr ? static_cast<const char*>(nul) - field : size);
}

}  // namespace

std::tuple<Result, std::string, std::string> getOverlayInfo(std::string filePath) {
    const std::tuple<Result, std::string, std::string> failure{ResultParseError, "", ""};

    // Only regular files: opening a FIFO named like an overlay would wait for a writer forever,
    // and a device could answer every read.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filePath, ec)) return failure;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(filePath.c_str(), "r"));
    if (!file) return failure;
    // Unbuffered, each seek and each read of a whole record is one system call that reads only
    // the record's bytes; buffered, the stream asked for the file's size first, sought by reading
    // up to the record and read ahead in blocks (11 to 14 calls a file instead of 9, stat included).
    std::setvbuf(file.get(), nullptr, _IONBF, 0);

    ovl::NroHeader header;
    if (!readRecordAt(file.get(), ovl::StartBlockSize, &header, sizeof(header))) return failure;

    ovl::NroAssetHeader assetHeader;
    if (!readRecordAt(file.get(), header.size, &assetHeader, sizeof(assetHeader))) return failure;

    // The image size is 32 bits and the section offset 64: the sum can wrap, and a position past
    // the largest file offset cannot be sought. Both are rejected rather than read elsewhere.
    const std::uint64_t nacpOffset = assetHeader.nacp.offset;
    if (nacpOffset > std::numeric_limits<std::int64_t>::max() - std::uint64_t{header.size}) return failure;

    // Read whole in one go; on the heap because 16 KiB is a large share of a thread's stack.
    auto nacp = std::make_unique<ovl::NacpStruct>();
    if (!readRecordAt(file.get(), header.size + nacpOffset, nacp.get(), sizeof(ovl::NacpStruct))) {
        return failure;
    }
    file.reset();

    return {ResultSuccess, fieldString(nacp->lang[0].name, sizeof(nacp->lang[0].name)),
            fieldString(nacp->display_version, sizeof(nacp->display_version))};
}
