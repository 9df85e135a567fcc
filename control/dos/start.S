// Entry point of the DOS executable.
//
// The header (link.ld) has DOS start us with CS = SS = the PSP segment, IP = 100h and SP at the
// top of the stack above the image, so that code, data and stack share one segment as the
// compiled code expects. Everything up to the processor check is 8086 code, so that an older
// processor gets a message instead of a crash.
    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    cld

    // An 8086 or 80186 keeps FLAGS bits 12-15 set; an 80286 in real mode keeps them clear.
    pushf
    pop %bx
    mov %bx, %ax
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lnot386
    mov %bx, %ax
    or $0xF000, %ax
    push %ax
    popf
    pushf
    pop %ax
    push %bx
    popf
    test $0xF000, %ax
    jnz .L386
    // A 386 that runs DOS in virtual-8086 mode (under a memory manager) may keep them clear
    // as well, where the manager carries out POPF for the program; it alone has PE set.
    smsw %ax
    test $1, %al
    jz .Lnot386
.L386:

    // Zero the static variables: they are not stored in the file. DS = ES = PSP already.
    mov $BssStart, %di
    mov $BssEnd, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb

    // From here on 32-bit registers may be used. The compiled code addresses its stack
    // through ESP, so the upper half must be 0.
    movzwl %sp, %esp
    mov %sp, DosStackTop
    mov %ds, DosProgramSegment

    calll dosMain               // it ends the program itself

.Lnot386:
    mov $0x4000, %ax            // write to a handle
    mov $2, %bx                 // standard error
    mov $(.Lnot386MessageEnd - .Lnot386Message), %cx
    mov $.Lnot386Message, %dx
    int $0x21
    mov $0x4C07, %ax            // ExitNo386 in control/exit_codes.h
    int $0x21

    .section .rodata.not386, "a"
.Lnot386Message:
    .ascii "vorn-intro: needs an 80386 or later processor\r\n"
.Lnot386MessageEnd:
