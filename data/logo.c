/* The logo image built into the menu: logo_bin .. logo_bin_end, 84 x 31 pixels of 4 bytes
 * (alpha, blue, green, red). The bytes come from logo.bin, made by tools/make_logo.py. */
__asm__(
    ".section .rodata\n"
    ".global logo_bin\n"
    ".global logo_bin_end\n"
    ".type logo_bin, %object\n"
    ".balign 4\n"
    "logo_bin:\n"
    ".incbin \"" VIREO_LOGO_BIN "\"\n"
    "logo_bin_end:\n"
    ".size logo_bin, logo_bin_end - logo_bin\n"
    ".previous\n");
