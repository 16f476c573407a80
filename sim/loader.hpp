// The host loader: what the console's overlay loader does between two programs, on the host.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vireo::sim {

/// Splits an argument string as the console's loader does: arguments are separated by spaces
/// or tabs; a double-quoted part (quotes removed) may contain them, and within it two double
/// quotes in a row stand for one.
std::vector<std::string> splitArguments(const std::string& args);

/// The host program an overlay file stands for: the NAME of a line "VIREO-HOST-PROGRAM=NAME"
/// inside the file. Empty when the file names none or cannot be read.
std::string hostProgramOf(const std::string& overlayFile);

/// A loader path ("sdmc:/switch/.overlays/x.ovl") as a host path below the card folder.
std::optional<std::string> cardPath(const std::string& loaderPath, const std::string& sdRoot);

/// What a program left for the loader when it ended.
struct LoaderState {
    unsigned long long timeNs = 0;
    bool stopped = false;  ///< the run was stopped (a time limit, a request to end): no next program
    bool hasNextLoad = false;
    std::string path, args;
    bool failed = false;      ///< an expectation of the script failed: the run is over
    std::string scriptState;  ///< where the script stands, for the next program; empty: at its end
};

/// The state from its file's text; nullopt when it is not a JSON object.
std::optional<LoaderState> parseLoaderState(const std::string& text);
std::optional<LoaderState> readLoaderState(const std::string& file);

}  // namespace vireo::sim
