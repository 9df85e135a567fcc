# Run by the install script once the desktop entry is in place. Installed under /usr or
# /usr/local, the entry names the program and its icon by name: the program is on every
# user's path and the icon in the desktop's icon theme. Under any other prefix it names them
# by their full paths, quoted and escaped as the freedesktop.org desktop entry format has it.
#
# Needs VORN_PREFIX (the install prefix), VORN_ENTRY (the installed entry, DESTDIR included),
# VORN_PROGRAM and VORN_ICON (their paths under the prefix).

get_filename_component(prefix "${VORN_PREFIX}" ABSOLUTE)
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
if(prefix STREQUAL "/usr" OR prefix STREQUAL "/usr/local")
  return()
endif()

# A value of the string type: a backslash is written as two. (Control characters cannot be
# written at all: make install refuses a prefix that holds one.)
function(desktop_string text out)
  string(REPLACE "\\" "\\\\" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# An argument of Exec: in double quotes when it holds a reserved character, with ", `, $ and
# \ escaped inside them by a backslash; a % as %%. Then written as a string value.
function(exec_argument text out)
  string(REPLACE "%" "%%" text "${text}")
  # (";" separates the items of a CMake list: it is looked for on its own.)
  string(FIND "${text}" ";" found)
  set(quote FALSE)
  if(found GREATER_EQUAL 0)
    set(quote TRUE)
  endif()
  foreach(character " " "\"" "'" "\\" ">" "<" "~" "|" "&" "$" "*" "?" "#" "(" ")" "`")
    string(FIND "${text}" "${character}" found)
    if(found GREATER_EQUAL 0)
      set(quote TRUE)
    endif()
  endforeach()
  if(quote)
    foreach(character "\\" "\"" "`" "$")
      string(REPLACE "${character}" "\\${character}" text "${text}")
    endforeach()
    set(text "\"${text}\"")
  endif()
  desktop_string("${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

exec_argument("${prefix}/${VORN_PROGRAM}" program)
desktop_string("${prefix}/${VORN_ICON}" icon)
file(READ "${VORN_ENTRY}" entry)
string(REPLACE "\nExec=vorn-intro" "\nExec=${program}" entry "${entry}")
string(REPLACE "\nIcon=vorn-intro\n" "\nIcon=${icon}\n" entry "${entry}")
file(WRITE "${VORN_ENTRY}" "${entry}")
