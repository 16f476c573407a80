/* The console's program layout, for a stand-in program: the code from address 0 (its first
   0x80 bytes are where the packer writes the file's start block and header), then the read-only
   data and the writable data, each segment on a page of its own, and the zeroed data after the
   written data in the last segment. */
ENTRY(_start)
PHDRS {
    text PT_LOAD FLAGS(5);
    rodata PT_LOAD FLAGS(4);
    data PT_LOAD FLAGS(6);
}
SECTIONS {
    . = 0;
    .text : { KEEP(*(.text.start)) *(.text .text.*) } :text
    . = ALIGN(0x1000);
    .rodata : { *(.rodata .rodata.*) } :rodata
    . = ALIGN(0x1000);
    .data : { *(.data .data.*) } :data
    .bss : { *(.bss .bss.* COMMON) } :data
    /DISCARD/ : { *(.comment) *(.note.*) *(.eh_frame*) }
}
