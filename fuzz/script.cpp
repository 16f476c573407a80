// Input scripts: parseScript on arbitrary bytes. Besides crashes: a script that parses has its
// steps in time order, all within its end and the cap on its length, and parses the same again;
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
        u64 previous = 0;
        for (const auto& step : script.steps) {
            require(step.timeNs >= previous);
            require(step.timeNs <= script.endNs);
            previous = step.timeNs;
        }
        require(script.endNs <= vireo::host::frameTimeNs(vireo::host::MaxScriptFrames));
        vireo::host::Script again;
        require(vireo::host::parseScript(text, "s", again, error));
        require(again.steps.size() == script.steps.size() && again.endNs == script.endNs);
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
