// vireo-frames KIND N: draws N frames of one kind of bench/menu_bench.cpp's menu frames and exits,
// for counting instructions where neither callgrind nor Google Benchmark runs (an arm64 build
// under qemu, bench/arm64_counts.sh). A run of N frames and one of 2N differ by N frames alone.
//   menu  the menu with twelve overlays, the focus on the third, whole (BM_MenuFrame)
//   fade  the same at 60 % opacity (BM_MenuFadeFrame)
//   idle  the settled menu left alone, by damage, into the two buffers in turn (BM_MenuIdleFrame),
//         the buffer switch included
//   swap  the buffer switch alone, without drawing (idle less swap: BM_MenuIdleFrame's drawing)
#include "menu_screen.hpp"

#include <vireo.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    const char* kind = argc == 3 ? argv[1] : "";
    const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : -1;
    const bool menu = std::strcmp(kind, "menu") == 0, fade = std::strcmp(kind, "fade") == 0,
               idle = std::strcmp(kind, "idle") == 0, swap = std::strcmp(kind, "swap") == 0;
    if (!(menu || fade || idle || swap) || frames < 0) {
        std::fprintf(stderr, "usage: vireo-frames menu|fade|idle|swap FRAMES\n");
        return 2;
    }
    vireo::test::SwitchableCard::get().use("twelve", vireo::test::twelveOverlays());
    vro::gfx::Renderer& renderer = vro::gfx::Renderer::get();
    if (renderer.getCurrentFramebuffer() == nullptr) renderer.startFrame();
    vro::gfx::Renderer::setOpacity(1.0f);
    {
        vireo::test::MenuScreen screen;
        screen.focus(2);
        for (int i = 0; i < 120; i++) screen.draw();
        const auto next = [&] {
            renderer.endFrame();
            renderer.startFrame();
        };
        if (idle || swap) {
            for (int i = 0; i < 4; i++) {  // both buffers hold the settled menu
                next();
                screen.draw();
            }
        }
        if (fade) vro::gfx::Renderer::setOpacity(0.6f);
        for (long i = 0; i < frames; i++) {
            if (idle || swap) next();
            if (!swap) screen.draw();
        }
        vro::gfx::Renderer::setOpacity(1.0f);
    }
    return 0;
}
