/* The menu's logo for a web build: the same bytes as data/logo.c, in the section syntax of the
 * WebAssembly assembler. */
__asm__(
    ".section .rodata.logo_bin,\"\",@\n"
    ".globl logo_bin\n"
    ".globl logo_bin_end\n"
    ".type logo_bin,@object\n"
    ".type logo_bin_end,@object\n"
    ".p2align 2\n"
    "logo_bin:\n"
    ".incbin \"" VIREO_LOGO_BIN "\"\n"
    "logo_bin_end:\n"
    ".size logo_bin, logo_bin_end - logo_bin\n"
    ".size logo_bin_end, 0\n");
