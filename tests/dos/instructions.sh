#!/usr/bin/env bash
# No DOS executable holds an instruction that a processor in virtual-8086 mode refuses to a
# DOS program (as under EMM386 and other memory managers, or in a Windows DOS box): loading
# descriptor tables, the machine status word, moves to or from control, debug and test
# registers, CLTS, HLT and the cache flushes.
#
#   instructions.sh PROGRAM.EXE...   each with its linked PROGRAM.elf beside it
#
# The code checked is the executable's own bytes where the ELF's .text lies, disassembled as
# 16-bit code. The checker is first shown each forbidden instruction, and a few allowed ones.
. "$(dirname "$0")/../cli/common.sh"

FORBIDDEN='\b(lgdt|lidt|lldt|ltr|lmsw|clts|hlt|invd|wbinvd)[wl]?\b|%(cr|db|dr|tr)[0-9]'

disassemble() { # a file of 16-bit code, loaded at 100h
    objdump -D -b binary -m i8086 --adjust-vma=0x100 "$1" | awk -F '\t' 'NF >= 3'
}
forbidden_in() { disassemble "$1" | grep -E "$FORBIDDEN"; }

assembled() { # one instruction as a file of 16-bit code
    printf '.code16\n%s\n' "$1" >"$WORK/one.s"
    as --32 "$WORK/one.s" -o "$WORK/one.o" && objcopy -O binary "$WORK/one.o" "$WORK/one.bin"
}
for instruction in 'lgdtl (%bx)' 'lidtw (%bx)' 'lmsw %ax' 'movl %cr0, %eax' 'movl %eax, %cr0' \
    'movl %eax, %cr3' 'movl %cr4, %eax' 'movl %db7, %eax' 'movl %eax, %db0' 'clts' 'hlt' \
    'invd' 'wbinvd' 'lldt %ax' 'ltr %ax' 'movl %tr6, %eax'; do
    assembled "$instruction"
    check "the checker finds '$instruction'" test -n "$(forbidden_in "$WORK/one.bin")"
done
for instruction in 'smsw %ax' 'addl %ebx, %fs:(%esi)' 'rep movsl %gs:(%si), %es:(%di)' \
    'movw %ax, %fs' 'int $0x21' 'inb $0x60, %al' 'fninit'; do
    assembled "$instruction"
    check "the checker lets '$instruction' pass" test -z "$(forbidden_in "$WORK/one.bin")"
done

for program in "$@"; do
    name=$(basename "$program")
    elf=${program%.*}.elf
    # .text's address and size; the file holds the image from the header's address (E0h) on.
    read -r size address < <(objdump -h "$elf" | awk '$2 == ".text" { print $3, $4 }')
    offset=$((0x$address - 0xE0))
    tail -c +$((offset + 1)) "$program" | head -c $((0x$size)) >"$WORK/code.bin"
    objcopy -O binary --only-section=.text "$elf" "$WORK/text.bin"
    check "$name: the code checked is the linked .text ($((0x$size)) bytes at $address)" \
        cmp -s "$WORK/code.bin" "$WORK/text.bin"
    disassemble "$WORK/code.bin" >"$WORK/code.txt"
    check "$name: it disassembles as code throughout" \
        test "$(grep -c '(bad)' "$WORK/code.txt")" -eq 0 -a -s "$WORK/code.txt"
    found=$(grep -E "$FORBIDDEN" "$WORK/code.txt")
    [ -n "$found" ] && echo "$found" >&2
    check "$name: no instruction that virtual-8086 mode refuses" test -z "$found"
done
finish
