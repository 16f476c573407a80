// vireo-mkovl: writes an overlay file that the menu lists under the given name and version.
//   vireo-mkovl --name NAME --version VERSION [--author NAME] [--image FILE] [--program NAME] -o OUTPUT
#include "ovl_writer.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

// Returned for every reported failure, wrong arguments and file errors alike; 0 means that the
// file was written or the help was shown.
constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: vireo-mkovl --name NAME --version VERSION [--author NAME] [--image FILE] [--program NAME] -o OUTPUT\n"
    "  --name NAME      overlay name (first language entry, at most 511 bytes)\n"
    "  --version VER    display version (at most 16 bytes)\n"
    "  --author NAME    author (first language entry, at most 255 bytes)\n"
    "  --image FILE     bytes of the executable image (default: none)\n"
    "  --program NAME   host program that the simulator's loader starts for this file\n"
    "  -o, --output F   file to write\n";

// Hands back the exit code so that a caller can report and leave in one statement.
int fail(const std::string& message) {
    std::fprintf(stderr, "vireo-mkovl: %s\n", message.c_str());
    return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    ovl::OverlayFileContents contents;
    std::optional<std::string> name, version, author, imagePath, program, output;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        std::optional<std::string>* target = nullptr;
        if (arg == "--name") target = &name;
        else if (arg == "--version") target = &version;
        else if (arg == "--author") target = &author;
        else if (arg == "--image") target = &imagePath;
        else if (arg == "--program") target = &program;
        else if (arg == "-o" || arg == "--output") target = &output;
        else return fail("unknown argument '" + arg + "' (try --help)");

        if (i + 1 >= argc) return fail(arg + " needs a value");
        if (target->has_value()) return fail(arg + " given twice");
        *target = argv[++i];
    }
    if (!name) return fail("--name is required");
    if (!version) return fail("--version is required");
    if (!output) return fail("-o OUTPUT is required");

    if (program && program->empty()) return fail("--program needs a non-empty name");

    contents.name = *name;
    contents.version = *version;
    contents.program = program.value_or("");
    contents.author = author.value_or("");
    if (imagePath) {
        std::error_code ec;
        std::ifstream in(*imagePath, std::ios::binary);
        if (!in || std::filesystem::is_directory(*imagePath, ec)) return fail("cannot read image file " + *imagePath);
        contents.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return fail("cannot read image file " + *imagePath);
    }

    if (auto problem = ovl::writeOverlayFile(*output, contents)) return fail(*problem);
    return 0;
}
