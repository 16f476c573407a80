// Helpers for the renderer and text tests: a frame opened on the booted console and the
// current buffer read back in linear order.
#pragma once

#include <vireo.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace vireo::test {

/// The current buffer de-swizzled to FramebufferWidth x FramebufferHeight words, row by row.
/// Reads with an empty scissoring stack, so call it only while no rectangle is pushed.
inline std::vector<u16> linearFrame(vro::gfx::Renderer& r) {
    const auto* fb = static_cast<const u16*>(r.getCurrentFramebuffer());
    const s32 w = vro::cfg::FramebufferWidth, h = vro::cfg::FramebufferHeight;
    std::vector<u16> out(static_cast<size_t>(w) * h);
    for (s32 y = 0; y < h; y++)
        for (s32 x = 0; x < w; x++) out[static_cast<size_t>(y) * w + x] = fb[r.getPixelOffset(x, y)];
    return out;
}

inline u16 pixel(vro::gfx::Renderer& r, s32 x, s32 y) {
    return static_cast<const u16*>(r.getCurrentFramebuffer())[r.getPixelOffset(x, y)];
}

/// Every test draws inside one frame that starts cleared to transparent black.
class FrameTest : public ::testing::Test {
protected:
    vro::gfx::Renderer& r = vro::gfx::Renderer::get();

    void SetUp() override {
        r.startFrame();
        ASSERT_NE(r.getCurrentFramebuffer(), nullptr);
        r.clearScreen();
    }
    void TearDown() override {
        r.endFrame();
        vro::gfx::Renderer::setOpacity(1.0f);
    }

    /// The pixels that differ from transparent black, as (x, y) pairs in row order.
    std::vector<std::pair<s32, s32>> touched() {
        std::vector<std::pair<s32, s32>> out;
        const std::vector<u16> f = linearFrame(r);
        const s32 w = vro::cfg::FramebufferWidth;
        for (size_t i = 0; i < f.size(); i++)
            if (f[i] != 0) out.emplace_back(static_cast<s32>(i % w), static_cast<s32>(i / w));
        return out;
    }
};

}  // namespace vireo::test
