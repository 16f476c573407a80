// The system services in a console build: libnx, and the few names the framework needs that
// libnx's headers do not give. This header stands where platform/include/vireo/platform.hpp
// stands in a host build; that one declares the same names with the same types.
#pragma once

#include <switch.h>

#include <chrono>

extern "C" {

// Process configuration: libnx defines these with defaults, weakly so that the program can give
// its own, but no header declares them. The framework's start-up header defines them.
extern AppletType __nx_applet_type;
extern u32 __nx_fs_num_sessions;
extern u32 __nx_nv_transfermem_size;
extern u32 __nx_vi_stray_layer_flags;

// The start-up code runs these before main and after it returns; libnx has weak defaults and
// declares neither.
void __appInit(void);
void __appExit(void);

// The layer that viCreateLayer opens; libnx defines it and declares it nowhere. The renderer
// stores the managed layer it creates here.
extern u64 __nx_vi_layer_id;
}

// The framework reads the time of its animations through this name, so that the host can run it on
// the simulated console's clock; on the console it is the standard system clock.
using SystemClock = std::chrono::system_clock;
