/* The framework's picture decoder (vireo/image.hpp): stb_image with its PNG and JPEG readers
 * alone, its own functions private to this file (the PC's libstb has stb_image's too, with every
 * format and no bound on memory), and each allocation bounded by the caller, so that a small file
 * that inflates to gigabytes fails rather than taking the memory. Compiled once into each
 * flavour's stb library. Files reach it as bytes read through the card's file system: no stdio. */
#include <stddef.h>
#include <stdlib.h>

/* The largest single allocation the decoding on this thread may make. */
static _Thread_local size_t vireo_image_budget;

static void* vireo_image_malloc(size_t size) { return size <= vireo_image_budget ? malloc(size) : NULL; }
static void* vireo_image_realloc(void* p, size_t size) { return size <= vireo_image_budget ? realloc(p, size) : NULL; }

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) vireo_image_malloc(size)
#define STBI_REALLOC(p, size) vireo_image_realloc(p, size)
#define STBI_FREE(p) free(p)
/* Private, stb_image's functions this file does not call are unused (two are declared for formats
 * left out and never defined); the warning comes at the end of the file, so it stays off. */
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>

/* As declared in vireo/image.hpp. */
int vireo_image_info(const unsigned char* bytes, int length, int* width, int* height);
unsigned char* vireo_image_decode(const unsigned char* bytes, int length, int* width, int* height, size_t budget);
const char* vireo_image_failure(void);

int vireo_image_info(const unsigned char* bytes, int length, int* width, int* height) {
    int channels = 0;
    vireo_image_budget = 1 << 20; /* a JPEG reader's state; nothing of the picture's size */
    const int found = stbi_info_from_memory(bytes, length, width, height, &channels);
    vireo_image_budget = 0;
    return found;
}

unsigned char* vireo_image_decode(const unsigned char* bytes, int length, int* width, int* height, size_t budget) {
    int channels = 0;
    vireo_image_budget = budget;
    unsigned char* pixels = stbi_load_from_memory(bytes, length, width, height, &channels, 4);
    vireo_image_budget = 0;
    return pixels;
}

const char* vireo_image_failure(void) { return stbi_failure_reason(); }
