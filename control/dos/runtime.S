// memcpy and memset for the freestanding DOS build. The compiler calls them for block copies
// and fills of the program's own data (it is told not to inline string instructions of its
// own): 32 bits per move, then the odd bytes. The frame buffers have routines of their own
// (effects/frame.h).
//
// They are 32-bit cdecl functions in 16-bit code: the return address takes 4 bytes, and the
// addresses are offsets in the program's segment passed as 32-bit values, so the string
// instructions carry the address-size prefix and use ESI, EDI and ECX.
    .code16

    .section .text.memcpy, "ax"
    .globl memcpy
    .type memcpy, @function
memcpy:                         // void* memcpy(void* to, const void* from, size_t count)
    pushl %esi
    pushl %edi
    pushw %es
    pushw %ds
    popw %es
    movl 14(%esp), %edi
    movl 18(%esp), %esi
    movl 22(%esp), %ecx
    movl %edi, %eax
    movl %ecx, %edx
    shrl $2, %ecx
    cld
    rep movsl (%esi), %es:(%edi)
    movl %edx, %ecx
    andl $3, %ecx
    rep movsb (%esi), %es:(%edi)
    popw %es
    popl %edi
    popl %esi
    retl
    .size memcpy, . - memcpy

    .section .text.memset, "ax"
    .globl memset
    .type memset, @function
memset:                         // void* memset(void* to, int value, size_t count)
    pushl %edi
    pushw %es
    pushw %ds
    popw %es
    movl 10(%esp), %edi
    movzbl 14(%esp), %eax
    movl 18(%esp), %ecx
    imull $0x01010101, %eax
    pushl %edi
    movl %ecx, %edx
    shrl $2, %ecx
    cld
    rep stosl %eax, %es:(%edi)
    movl %edx, %ecx
    andl $3, %ecx
    rep stosb %al, %es:(%edi)
    popl %eax
    popw %es
    popl %edi
    retl
    .size memset, . - memset
