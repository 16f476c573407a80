// vireo-compose: a presented frame (a PNG that --frames or a script's "shot" wrote) over the
// game picture, as the window shows the screen; for screenshots made from headless runs.
//   vireo-compose [--background PNG] [--at X,Y] FRAME.png OUT.png
#include "frames.hpp"
#include "picture.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vireo;

namespace {

// Builds one screen picture from a game picture and an overlay frame, then writes it as a PNG. The
// arguments are parsed first, then the background is loaded or generated, the frame is read back
// into 16-bit pixels and given a scaled position, and the two are composited. Errors along the way
// end the process here, with status 2 for bad arguments or input and 1 when the output cannot be
// written, so callers need no path for a return.
[[noreturn]] void fail(const std::string& message, int status = 2) {
    std::fprintf(stderr, "vireo-compose: %s\n", message.c_str());
    std::exit(status);
}

/// The frame PNG back to RGBA4444 words: each 8-bit channel v was written as c x 17.
sim::LayerFrame readFrame(const std::string& path) {
    sim::Image png;
    std::string error;
    // The callback limits each side to 1 to 4096 pixels; a failure that leaves the error text
    // empty is reported as a size problem.
    if (!sim::readPng(path, png, error, [](u32 w, u32 h) { return w != 0 && h != 0 && w <= 4096 && h <= 4096; })) {
        if (!error.empty()) fail("cannot read frame '" + path + "': " + error);
        fail("frame '" + path + "' has an unusable size");
    }
    const std::vector<u8>& rgba = png.pixels;
    sim::LayerFrame f;
    f.width = png.width;
    f.height = png.height;
    f.pixels.resize(size_t(f.width) * f.height);
    // Adding 8 rounds to the nearest step: 153 gives 9, 160 still gives 9, 162 gives 10, and 255
    // gives 15, so the result fits in four bits.
    auto nibble = [](u8 v) { return static_cast<u16>((v + 8) / 17); };
    for (size_t i = 0; i < f.pixels.size(); ++i) {
        const u8* p = &rgba[i * 4];
        // Red goes in the lowest four bits and alpha in the highest, so opaque red becomes 0xF00F.
        f.pixels[i] = static_cast<u16>(nibble(p[0]) | nibble(p[1]) << 4 | nibble(p[2]) << 8 | nibble(p[3]) << 12);
    }
    return f;
}

/// "X,Y" on the screen's 1280 x 720 grid, inside it.
bool parsePosition(const std::string& v, s32& x, s32& y) {
    unsigned px = 0, py = 0;
    char tail = 0;
    // The extra %c catches trailing text: "10,20x" converts three items and is refused. A value
    // such as -1 wraps to a huge unsigned number and fails the range test.
    if (std::sscanf(v.c_str(), "%u,%u%c", &px, &py, &tail) != 2 || px >= 1280 || py >= 720) return false;
    x = static_cast<s32>(px);
    y = static_cast<s32>(py);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string background, framePath, outPath;
    s32 atX = 0, atY = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::puts("usage: vireo-compose [--background PNG] [--at X,Y] FRAME.png OUT.png\n\n"
                      "Composites a presented frame into the overlay's layer over the game picture and writes\n"
                      "the 1920 x 1080 screen, as vireo-sim --window shows it. The layer is the frame scaled\n"
                      "by 1.5 (672 x 1080 for the panel's 448 x 720), its corner at X,Y of the screen's\n"
                      "1280 x 720 grid (default 0,0), where a HUD put its box.");
            return 0;
        }
        if (a == "--background") {
            if (i + 1 >= argc) fail("option '--background' needs a value");
            // Advancing i consumes the value, so the loop does not take it for a frame path.
            background = argv[++i];
        } else if (a == "--at") {
            if (i + 1 >= argc) fail("option '--at' needs a value");
            if (!parsePosition(argv[++i], atX, atY)) fail(std::string("--at takes X,Y on the 1280 x 720 grid, not '") + argv[i] + "'");
        } else if (!a.empty() && a[0] == '-') {
            fail("unknown option '" + a + "'");
        } else if (framePath.empty()) {
            framePath = a;
        } else if (outPath.empty()) {
            outPath = a;
        } else {
            fail("too many arguments");
        }
    }
    // The output path is filled only after the frame path, so this one test covers both.
    if (outPath.empty()) fail("usage: vireo-compose [--background PNG] FRAME.png OUT.png");

    sim::Image game;
    std::string error;
    if (background.empty())
        game = sim::gamePicture();
    else if (!sim::loadGamePicture(background, game, error))
        fail(error);
    sim::LayerFrame frame = readFrame(framePath);
    // Converts from the 1280 x 720 grid to 1920 x 1080 pixels. Multiplying before dividing keeps
    // the half step, and the rest is cut off: X 101 becomes 151.
    frame.layer = {atX * 3 / 2, atY * 3 / 2, s32(frame.width * 3 / 2), s32(frame.height * 3 / 2)};
    sim::Image screen;
    sim::composite(game, &frame, screen);
    if (!host::writePngRgba8(outPath, screen.pixels, screen.width, screen.height, error)) fail(error, 1);
    return 0;
}
