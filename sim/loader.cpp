#include "loader.hpp"

#include "console.hpp"
#include "script.hpp"

#include <nlohmann/json.hpp>

#include <vireo/platform.hpp>

#include <cctype>
#include <fstream>
#include <iterator>

namespace vireo::sim {

std::vector<std::string> splitArguments(const std::string& args) {
    // The script's quoting, without comments: a '#' may be part of an argument.
    std::vector<std::string> out;
    bool closed = false;
    host::splitQuotedWords(args, " \t", false, out, closed);
    return out;
}

namespace {

constexpr const char* HostProgramKey = "VIREO-HOST-PROGRAM=";
constexpr size_t MaxProgramName = 64;

/// The program named by the line starting at `pos` (just past the key); empty when the line is
/// cut off or the name is not a plain program name.
std::string programNameAt(const std::string& data, size_t pos) {
    const size_t end = data.find_first_of("\n\r", pos);
    if (end == std::string::npos) return "";
    std::string name = data.substr(pos, end - pos);
    // A program name, not a path: the loader starts programs of the host's bin folder only.
    if (name.empty() || name.size() > MaxProgramName || name == "." || name == "..") return "";
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return "";
    return name;
}

/// The first marker line anywhere in the file, read a chunk at a time.
std::string scanForProgram(std::ifstream& in) {
    const std::string key = HostProgramKey;
    const size_t overlap = key.size() + MaxProgramName + 1;
    in.clear();
    in.seekg(0);
    std::string window;
    std::vector<char> chunk(1 << 20);
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        window.append(chunk.data(), static_cast<size_t>(in.gcount()));
        const bool last = !in;
        for (size_t pos = window.find(key); pos != std::string::npos; pos = window.find(key, pos + 1)) {
            // A line cut off at the window's end is read whole with the next chunk.
            if (!last && window.find_first_of("\n\r", pos + key.size()) == std::string::npos) break;
            return programNameAt(window, pos + key.size());
        }
        if (last) break;
        if (window.size() > overlap) window.erase(0, window.size() - overlap);
    }
    return "";
}

}  // namespace

std::string hostProgramOf(const std::string& overlayFile) {
    std::ifstream in(overlayFile, std::ios::binary);
    if (!in) return "";
    // The writer ends the executable image with the line; the image's size is in the NRO header
    // (magic "NRO0" at 0x10, size at 0x18), so a large image need not be read.
    constexpr u32 NroMagic = 0x304F524E;
    u32 header[3] = {};
    if (in.seekg(0x10) && in.read(reinterpret_cast<char*>(header), sizeof header) && header[0] == NroMagic) {
        const std::string key = HostProgramKey;
        const size_t tailSize = key.size() + MaxProgramName + 2;
        const u64 end = header[2], start = end > tailSize ? end - tailSize : 0;
        std::string tail(static_cast<size_t>(end - start), '\0');
        if (in.seekg(static_cast<std::streamoff>(start)) && in.read(tail.data(), static_cast<std::streamsize>(tail.size()))) {
            if (const size_t pos = tail.rfind("\n" + key); pos != std::string::npos) {
                if (std::string name = programNameAt(tail, pos + 1 + key.size()); !name.empty()) return name;
            }
        }
    }
    return scanForProgram(in);
}

std::optional<std::string> cardPath(const std::string& loaderPath, const std::string& sdRoot) {
    const std::string prefix = "sdmc:/";
    if (loaderPath.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string rest = loaderPath.substr(prefix.size());
    // The loader only starts files on the card.
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        std::string part = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..") return std::nullopt;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return sdRoot + "/" + rest;
}

std::optional<LoaderState> readLoaderState(const std::string& file) {
    std::ifstream in(file);
    return parseLoaderState(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

std::optional<LoaderState> parseLoaderState(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // Fields of another type count as missing (value() would throw on them).
    LoaderState s;
    if (auto t = j.find("time_ns"); t != j.end() && t->is_number_unsigned()) s.timeNs = t->get<unsigned long long>();
    if (auto st = j.find("stopped"); st != j.end() && st->is_boolean()) s.stopped = st->get<bool>();
    if (auto f = j.find("failed"); f != j.end() && f->is_boolean()) s.failed = f->get<bool>();
    if (auto sc = j.find("script"); sc != j.end() && sc->is_object()) s.scriptState = sc->dump();
    if (auto n = j.find("next_load"); n != j.end() && n->is_object()) {
        auto hex = [&](const char* key, std::string& out) {
            auto it = n->find(key);
            return it != n->end() && it->is_string() && host::fromHex(it->get<std::string>(), out);
        };
        std::string path, args;
        if (hex("path_hex", path) && hex("args_hex", args)) {
            s.hasNextLoad = true;
            s.path = std::move(path);
            s.args = std::move(args);
        }
    }
    return s;
}

}  // namespace vireo::sim
