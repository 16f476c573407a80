/* The font rasteriser's code for the console build; the host takes it from Debian's libstb. */
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
