/* A stand-in for an overlay program, to be packed as an overlay file: code, read-only data,
   written data and zeroed data, in the console's layout (standin.ld). It is never run. */
/* The packer writes the file's start block and header over the first 0x80 bytes. */
__asm__(".section .text.start, \"ax\"\n.global _start\n_start:\n.space 0x80\n.previous");

static const char greeting[] = "a stand-in, never run";
int counter = 7;
char scratch[0x3000];

__attribute__((used)) int touch(int i) {
    scratch[i] = greeting[i % (int)sizeof greeting];
    return counter += scratch[i];
}
