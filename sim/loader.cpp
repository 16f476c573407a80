#include "loader.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace vireo::sim {

std::vector<std::string> splitArguments(const std::string& args) {
    std::vector<std::string> out;
    std::string current;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (c == '"') {
            // Inside quotes, two quotes in a row stand for one.
            if (quoted && i + 1 < args.size() && args[i + 1] == '"') {
                current += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg) out.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg) out.push_back(current);
    return out;
}

std::string hostProgramOf(const std::string& overlayFile) {
    std::ifstream in(overlayFile, std::ios::binary);
    if (!in) return "";
    // Overlay files are small; read at most a few megabytes looking for the marker.
    std::string data;
    data.resize(4 << 20);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<size_t>(in.gcount()));
    const std::string key = "VIREO-HOST-PROGRAM=";
    auto pos = data.find(key);
    if (pos == std::string::npos) return "";
    pos += key.size();
    auto end = data.find_first_of("\n\r", pos);
    if (end == std::string::npos) return "";
    std::string name = data.substr(pos, end - pos);
    // A program name, not a path: the loader starts programs of the host's bin folder only.
    if (name.empty() || name.size() > 64 || name.find('/') != std::string::npos || name == "." || name == "..") return "";
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return "";
    return name;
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

static bool fromHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            return -1;
        };
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

std::optional<LoaderState> readLoaderState(const std::string& file) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    LoaderState s;
    s.timeNs = j.value("time_ns", 0ull);
    s.stopped = j.value("stopped", false);
    if (j.contains("next_load")) {
        const auto& n = j["next_load"];
        s.hasNextLoad = fromHex(n.value("path_hex", ""), s.path) && fromHex(n.value("args_hex", ""), s.args);
    }
    return s;
}

}  // namespace vireo::sim
