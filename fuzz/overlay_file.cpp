// Overlay files: arbitrary bytes written to a file, read back with getOverlayInfo. The result is
// checked against a model of the format (the three records readable, the NACP position within
// range), so that a reader accepting a file it should not, or reading a name from the wrong
// place, is found as well as a crash. A descriptor left open is found too.
#include "fuzz_support.hpp"
#include "overlay_file.hpp"
#include "overlay_info.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>

namespace {

using vireo::fuzz::require;

/// One file for the whole run, in memory-backed /dev/shm when there is one.
const std::string& scratchPath() {
    static const std::string path = [] {
        std::string tmpl = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/vireo-fuzz-ovl-XXXXXX");
        const int fd = mkstemp(tmpl.data());
        require(fd >= 0);
        close(fd);
        std::atexit([] { std::remove(scratchPath().c_str()); });
        return tmpl;
    }();
    return path;
}

template <typename T>
T readLE(const uint8_t* data, size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

std::string field(const uint8_t* data, size_t offset, size_t size) {
    const char* start = reinterpret_cast<const char*>(data + offset);
    const void* nul = std::memchr(start, '\0', size);
    return std::string(start, nul != nullptr ? static_cast<const char*>(nul) - start : size);
}

/// What the reader must answer for these bytes.
std::tuple<Result, std::string, std::string> expected(const uint8_t* data, size_t size) {
    const std::tuple<Result, std::string, std::string> failure{ResultParseError, "", ""};
    const uint64_t length = size;
    if (length < ovl::StartBlockSize + sizeof(ovl::NroHeader)) return failure;
    const uint64_t imageSize = readLE<u32>(data, ovl::StartBlockSize + offsetof(ovl::NroHeader, size));
    if (imageSize + sizeof(ovl::NroAssetHeader) > length) return failure;
    const uint64_t nacpOffset =
        readLE<u64>(data, imageSize + offsetof(ovl::NroAssetHeader, nacp) + offsetof(ovl::NroAssetSection, offset));
    if (nacpOffset > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - imageSize) return failure;
    const uint64_t nacp = imageSize + nacpOffset;
    if (nacp > length || length - nacp < sizeof(ovl::NacpStruct)) return failure;
    return {ResultSuccess, field(data, nacp, sizeof(ovl::NacpLanguageEntry::name)),
            field(data, nacp + offsetof(ovl::NacpStruct, display_version), sizeof(ovl::NacpStruct::display_version))};
}

int lowestFreeDescriptor() {
    const int fd = dup(0);
    close(fd);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = scratchPath();
    {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        require(out != nullptr);
        require(size == 0 || std::fwrite(data, size, 1, out) == 1);
        require(std::fclose(out) == 0);
    }

    const int freeBefore = lowestFreeDescriptor();
    const auto result = getOverlayInfo(path);
    require(lowestFreeDescriptor() == freeBefore);
    require(result == expected(data, size));
    return 0;
}
