// Picture bytes: Bitmap::decode on arbitrary input under small limits, stb_image's PNG and JPEG
// readers compiled into the target so that libFuzzer sees their branches. Besides crashes: a
// picture is empty exactly when it failed, a decoded one keeps within the limits, and fitting
// one into a box gives a picture within the box, which draws into the framebuffer anywhere.
#define VIREO_MAIN
#include "fuzz_support.hpp"

#include <cstddef>
#include <cstdint>

namespace {

using vireo::fuzz::ByteReader;
using vireo::fuzz::require;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vireo::fuzz::bootConsole("en-US");
    vro::log::threshold() = vro::log::Level::Error;  // a warning per input would drown the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const s32 boxW = in.take<u8>() % 128, boxH = in.take<u8>() % 128;
    const s16 x = in.take<s16>(), y = in.take<s16>();
    const std::string bytes = in.rest();
    vro::ImageLimits limits;
    limits.maxPixels = 256 * 256;
    limits.maxSide = 1024;
    limits.maxFileBytes = 64 * 1024;
    const vro::Bitmap b = vro::Bitmap::decode(bytes.data(), bytes.size(), "fuzz", limits);
    require(b.empty() == (b.error() != vro::ImageError::None));
    require(b.empty() == (b.pixels() == nullptr));
    if (b.empty()) return 0;
    require(b.width() > 0 && b.height() > 0 && u64(b.width()) * u64(b.height()) <= limits.maxPixels);
    require(b.width() <= 1024 && b.height() <= 1024);
    const vro::Bitmap fitted = b.fittedInto(boxW, boxH);
    require(fitted.empty() == (boxW == 0 || boxH == 0));
    require(fitted.width() <= boxW && fitted.height() <= boxH);
    vro::gfx::Renderer& r = vro::gfx::Renderer::get();
    r.startFrame();
    b.draw(r, x, y);
    fitted.draw(r, x, y);
    r.endFrame();
    return 0;
}
