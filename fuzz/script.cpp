// Input scripts: parseScript on arbitrary bytes. Besides crashes: a script that parses has its
// commands in line order, waits within the cap on its length, and parses the same again;
// one that does not gives "NAME:LINE: message" with a real line number, no raw control bytes and
// a bounded length, whatever the input held.
#include "fuzz_support.hpp"

#include "script.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using vireo::fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vireo::host::Script script;
    std::string error;
    if (vireo::host::parseScript(text, "s", script, error)) {
        require(error.empty());
        const auto waits = [](const vireo::host::Script& sc) {
            u64 frames = 0;
            int line = 0;
            for (const auto& c : sc.commands) {
                require(c.line >= 1 && c.line >= line);
                line = c.line;
                if (c.kind == vireo::host::ScriptCommand::Kind::Wait) frames += c.frames;
            }
            return frames;
        };
        const u64 frames = waits(script);
        require(frames <= vireo::host::MaxScriptFrames);
        vireo::host::Script again;
        require(vireo::host::parseScript(text, "s", again, error));
        require(again.commands.size() == script.commands.size() && waits(again) == frames);
        return 0;
    }
    require(error.rfind("s:", 0) == 0);
    const int line = std::atoi(error.c_str() + 2);
    require(line >= 1);
    require(error.find(": ", 2) != std::string::npos);
    for (unsigned char c : error) require(c >= 0x20 && c != 0x7F);
    require(error.size() < 300);
    return 0;
}
