// The process start-up and shut-down hooks and the process configuration that the platform reads
// at start-up. Defined only in the one source file that defines VIREO_MAIN, the one with main().
#pragma once

#include <vireo/helpers.hpp>
#include <vireo/platform.hpp>

#ifdef VIREO_MAIN

extern "C" {

// The host's start-up asks for this symbol, so that a program none of whose files defines
// VIREO_MAIN fails to link with an error that names the fix, not only the hooks' names.
extern const int vireo_define_VIREO_MAIN_in_the_file_with_main;
const int vireo_define_VIREO_MAIN_in_the_file_with_main = 1;

// A plain process rather than an applet, one file-system session, 256 KiB of transfer memory for
// the graphics driver, no stray-layer flags.
AppletType __nx_applet_type = AppletType_None;
u32 __nx_fs_num_sessions = 1;
u32 __nx_nv_transfermem_size = 0x40000;
u32 __nx_vi_stray_layer_flags = 0;

/// Opens the process-wide services; the overlay cannot run without any of them.
void __appInit(void) {
    vro::hlp::doWithSmSession([] {
        const auto required = [](Result rc) {
            if (R_FAILED(rc)) fatalThrow(rc);
        };
        required(fsInitialize());
        required(hidInitialize());
        required(plInitialize(hosversionAtLeast(16, 0, 0) ? PlServiceType_User : PlServiceType_System));
        required(pmdmntInitialize());
        required(hidsysInitialize());
        required(setsysInitialize());
    });
}

void __appExit(void) {
    fsExit();
    hidExit();
    plExit();
    pmdmntExit();
    hidsysExit();
    setsysExit();
}

}  // extern "C"

#endif  // VIREO_MAIN
