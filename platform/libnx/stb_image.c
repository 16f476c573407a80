/* The picture decoder's code for the console and web builds; the host takes it from Debian's
 * libstb. The framework hands it PNG and JPEG alone (it checks the signature first), so the
 * other formats' readers are left out, and files reach it as bytes read through the card's
 * file system, so it needs no stdio. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#include <stb/stb_image.h>
