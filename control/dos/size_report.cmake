# Prints what a DOS executable takes: the file, and the program block DOS must give it (the
# PSP, the image, the variables and the stack), read from the linked ELF's symbols.
#
#   cmake -DELF=path/VORN.elf [-DBLOCKS=2] -P size_report.cmake
#
# BLOCKS: how many 64 KiB blocks the program allocates besides.
if(NOT DEFINED BLOCKS)
  set(BLOCKS 0)
endif()
execute_process(COMMAND nm "${ELF}" OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm could not read ${ELF}")
endif()

function(symbol name variable)
  if(NOT symbols MATCHES "([0-9a-f]+) [A-Za-z] ${name}\n")
    message(FATAL_ERROR "${ELF} has no symbol ${name}")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${variable} ${value} PARENT_SCOPE)
endfunction()

# The image is linked for offsets from the PSP's start, so the top of the stack is the size
# of the block.
symbol(FileBytes file)
symbol(StackTop block)
math(EXPR total "${block} + ${BLOCKS} * 65536")
cmake_path(GET ELF STEM name)
set(report "${name}.EXE: ${file} bytes; program block ${block} bytes")
if(BLOCKS GREATER 0)
  string(APPEND report ", ${total} with its ${BLOCKS} blocks of 64 KiB")
endif()
message("${report}")
