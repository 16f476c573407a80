// The loader's side of a program's end: the state file it reads (any bytes), and the requests in
// it: a path turned into a place on the card, an argument string split as the loader does, and
// the host program named inside an overlay file. Besides crashes: a state written as the console
// writes it (hex path and arguments) reads back exactly; a card path never climbs out of the
// card; a host program is empty or a plain name.
#include "fuzz_support.hpp"

#include "loader.hpp"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

using vireo::fuzz::ByteReader;
using vireo::fuzz::require;

/// One folder for the overlay files of all inputs, removed at exit (kept alive until then).
const std::string& scratch() {
    static const std::string* dir = [] {
        auto* t = new std::string("/tmp/vireo-fuzz-loader-XXXXXX");
        require(mkdtemp(t->data()) != nullptr);
        std::atexit([] {
            std::remove((scratch() + "/file.ovl").c_str());
            rmdir(scratch().c_str());
        });
        return t;
    }();
    return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const u8 pathSize = in.take<u8>(), argsSize = in.take<u8>();
    const std::string path = in.bytes(pathSize), args = in.bytes(argsSize);
    const u64 time = in.take<u64>();
    const std::string rest = in.rest();

    // Arbitrary bytes as the state file.
    if (auto state = vireo::sim::parseLoaderState(rest); state && !state->hasNextLoad)
        require(state->path.empty() && state->args.empty());

    // The state as the console writes it.
    nlohmann::json written = {{"time_ns", time}, {"stopped", (time & 1) != 0},
                              {"next_load", {{"path_hex", vireo::host::toHex(path)}, {"args_hex", vireo::host::toHex(args)}}}};
    const auto state = vireo::sim::parseLoaderState(written.dump());
    require(state && state->timeNs == time && state->stopped == ((time & 1) != 0));
    require(state->hasNextLoad && state->path == path && state->args == args);

    // The path on the card: below the root, never through "..".
    if (auto host = vireo::sim::cardPath(path, "/card")) {
        require(host->rfind("/card/", 0) == 0);
        const std::string below = "/" + host->substr(6) + "/";
        require(below.find("/../") == std::string::npos);
    }
    for (const std::string& a : vireo::sim::splitArguments(args)) require(a.size() <= args.size());

    // The host program of a file made of the rest of the input.
    const std::string file = scratch() + "/file.ovl";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << rest;
    const std::string program = vireo::sim::hostProgramOf(file);
    require(program.size() <= 64 && program.find('/') == std::string::npos && program != "." && program != "..");
    return 0;
}
