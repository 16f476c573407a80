/* The lock types of the console's C library (newlib), which libnx's mutex header names. Part of
   the compile-only check against libnx, not of the framework: a console toolchain brings its own. */
#pragma once
#include <stdint.h>

typedef int32_t _LOCK_T;
typedef struct {
    int32_t lock;
    int32_t thread_tag;
    int32_t counter;
} _LOCK_RECURSIVE_T;
