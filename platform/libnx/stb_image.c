/* The framework's picture decoder (vireo/image.hpp): stb_image with its PNG and JPEG readers
 * alone, its own functions private to this file (the PC's libstb has stb_image's too, with every
 * format and no bound on memory), and each allocation bounded by the caller, so that a small file
 * that inflates to gigabytes fails rather than taking the memory. Compiled once into each
 * flavour's stb library. Files reach it as bytes read through the card's file system: no stdio. */
#include <stddef.h>
#include <stdlib.h>

/* The largest single allocation the decoding on this thread may make. */
static _Thread_local size_t vireo_image_budget;

/* Zeroed: Debian's stb_image leaves its JPEG reader's state uninitialised, and a scan that names a
 * Huffman table no segment defined would decode with whatever the heap held (a read far out of
 * bounds). A zeroed table decodes every code as the first symbol, without reading bits. */
static void* vireo_image_malloc(size_t size) { return size <= vireo_image_budget ? calloc(1, size) : NULL; }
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

/* Debian's stb_image builds a JPEG Huffman table without checking that the code counts of a
 * table (DHT segment) add up to at most 256, the size of the table: a hostile file writes past
 * it. The tables are checked here before stb reads them, walking the segments as stb does
 * (it reads a table's 17 bytes and values even where the segment's length says less, and reads
 * past the end as zeros). Progressive JPEGs are refused: on damaged ones stb's reader of them
 * reads memory it has freed. A scan that names a table no segment before it defined is refused:
 * stb would decode it with a table it never set. */
static int vireo_jpeg_readable(const unsigned char* bytes, int length) {
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 1; /* not a JPEG */
    unsigned defined = 0; /* bit 4 * class + slot: the tables defined so far */
    long i = 2;
    while (i + 1 < length) {
        if (bytes[i] != 0xFF) { /* entropy-coded data */
            ++i;
            continue;
        }
        const int marker = bytes[i + 1];
        if (marker == 0xFF) { /* fill */
            ++i;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2; /* a stuffed zero, or a marker without a segment */
            continue;
        }
        if (marker == 0xD9 || i + 3 >= length) return 1; /* the end of the picture */
        const long segment = ((long)bytes[i + 2] << 8) | bytes[i + 3];
        if (marker == 0xC2) return 0; /* progressive: stb's reader of it reads freed memory */
        if (marker == 0xC4) {
            const long end = i + 2 + segment;
            long p = i + 4;
            do {
                if (p < length && bytes[p] >> 4 <= 1) defined |= 1u << ((bytes[p] >> 4) * 4 + (bytes[p] & 3));
                long codes = 0;
                for (long k = p + 1; k <= p + 16; ++k) codes += k < length ? bytes[k] : 0;
                if (codes > 256) return 0;
                p += 17 + codes;
            } while (p < end);
        }
        if (marker == 0xDA) { /* a scan: the components and the tables each takes */
            const int components = i + 4 < length ? bytes[i + 4] : 0;
            for (long c = i + 6; c < i + 6 + 2L * components && c < length; c += 2) {
                const unsigned dc = 1u << (bytes[c] >> 4 & 3), ac = 1u << (4 + (bytes[c] & 3));
                if (!(defined & dc) || !(defined & ac)) return 0;
            }
        }
        i += 2 + segment;
    }
    return 1;
}

static const char* const vireo_jpeg_refused = "a progressive JPEG, or a Huffman table past its size or never defined";
/* Why this file refused a picture before stb saw it, if it did. */
static _Thread_local const char* vireo_image_refused;

/* As declared in vireo/image.hpp. */
int vireo_image_info(const unsigned char* bytes, int length, int* width, int* height);
unsigned char* vireo_image_decode(const unsigned char* bytes, int length, int* width, int* height, size_t budget);
const char* vireo_image_failure(void);

int vireo_image_info(const unsigned char* bytes, int length, int* width, int* height) {
    int channels = 0;
    vireo_image_refused = vireo_jpeg_readable(bytes, length) ? NULL : vireo_jpeg_refused;
    if (vireo_image_refused) return 0;
    vireo_image_budget = 1 << 20; /* a JPEG reader's state; nothing of the picture's size */
    const int found = stbi_info_from_memory(bytes, length, width, height, &channels);
    vireo_image_budget = 0;
    return found;
}

unsigned char* vireo_image_decode(const unsigned char* bytes, int length, int* width, int* height, size_t budget) {
    int channels = 0;
    vireo_image_refused = vireo_jpeg_readable(bytes, length) ? NULL : vireo_jpeg_refused;
    if (vireo_image_refused) return NULL;
    vireo_image_budget = budget;
    unsigned char* pixels = stbi_load_from_memory(bytes, length, width, height, &channels, 4);
    vireo_image_budget = 0;
    return pixels;
}

const char* vireo_image_failure(void) { return vireo_image_refused ? vireo_image_refused : stbi_failure_reason(); }
