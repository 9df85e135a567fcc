/* Lays out the DOS executable: a 32-byte MZ header, then code and data linked for offset 100h
 * of the PSP segment, then (not stored in the file) the static variables and the stack.
 *
 * DOS loads the image right after the 256-byte PSP. The header starts the program with
 * CS = SS = PSP segment (FFF0h paragraphs relative to the load segment: one PSP back),
 * IP = 100h and SP at the top of the stack, so code, data and stack share one segment. It
 * asks for the space of the variables and the stack, at least 1Fh paragraphs, beyond the
 * image, and for at most FFFFh: DOS then hands over the largest free block, and
 * shrinkProgramBlock gives back everything above the stack.
 *
 * StackBytes is defined on the linker's command line. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
  /* At 100h - 20h, so that file offsets are addresses minus E0h throughout. */
  .header 0x100 - 0x20 : {
    SHORT(0x5A4D)                         /* "MZ" */
    SHORT(FileBytes % 512)                /* bytes in the last 512-byte page */
    SHORT((FileBytes + 511) / 512)        /* pages in the file */
    SHORT(0)                              /* relocations: none */
    SHORT(0x20 / 16)                      /* header size in paragraphs */
    SHORT(MinParagraphs)
    SHORT(0xFFFF)                         /* at most: all there is */
    SHORT(0xFFF0)                         /* SS, relative to the load segment */
    SHORT(StackTop)                       /* SP */
    SHORT(0)                              /* checksum, unused */
    SHORT(0x100)                          /* IP */
    SHORT(0xFFF0)                         /* CS, relative to the load segment */
    SHORT(0x1C)                           /* offset of the (empty) relocation table */
    SHORT(0)                              /* overlay number */
    . = 0x20;
  }

  .text 0x100 : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : {
    *(.data .data.*)
    /* Nothing runs static constructors: there must be none. */
    ConstructorsStart = .;
    *(.init_array .init_array.* .ctors .ctors.*)
    ConstructorsEnd = .;
  }
  ImageEnd = .;
  FileBytes = ImageEnd - ADDR(.header);

  .bss (NOLOAD) : ALIGN(4) {
    BssStart = .;
    *(.bss .bss.* COMMON)
    BssEnd = .;
  }
  StackTop = ALIGN(BssEnd, 16) + StackBytes;
  MinParagraphs = MAX(0x1F, (StackTop - ImageEnd + 15) / 16);

  /* Unwind tables: nothing unwinds. */
  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.gcc_except_table*)
    *(.fini_array*) *(.dtors*)
  }
}

ASSERT(ConstructorsEnd == ConstructorsStart, "static constructors are not run on DOS")
ASSERT(StackBytes % 16 == 0, "the stack is a whole number of paragraphs")
ASSERT(StackTop <= 0xFFF0, "code, data and stack must fit in one 64 KiB segment")
