// Key-map files: parseKeymap on arbitrary bytes over the default mapping. Besides crashes: a file
// that parses gives every control it names exactly its keys, so applying it again changes
// nothing; one that does not gives "NAME:LINE: message" without raw control bytes and of a
// bounded length, whatever the input held.
#include "fuzz_support.hpp"

#include "keymap.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using vireo::fuzz::require;

bool sameMap(const vireo::sim::Keymap& a, const vireo::sim::Keymap& b) {
    if (a.keys.size() != b.keys.size()) return false;
    for (const auto& [key, control] : a.keys) {
        auto it = b.keys.find(key);
        if (it == b.keys.end() || it->second.kind != control.kind || it->second.buttons != control.buttons) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vireo::sim::Keymap map = vireo::sim::defaultKeymap();
    std::string error;
    if (!vireo::sim::parseKeymap(text, "k", map, error)) {
        require(error.rfind("k:", 0) == 0 && std::atoi(error.c_str() + 2) >= 1);
        for (unsigned char c : error) require(c >= 0x20 && c != 0x7F);
        require(error.size() < 400);
        return 0;
    }
    vireo::sim::Keymap again = map;
    require(vireo::sim::parseKeymap(text, "k", again, error));
    require(sameMap(map, again));
    require(!map.describe().empty());
    return 0;
}
