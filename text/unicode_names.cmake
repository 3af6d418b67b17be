#Writes the C++ table of the Unicode names that the text messages use, from
#the Unicode character database(Debian's unicode-data). Run as
#cmake - DINPUT = UnicodeData.txt - DOUTPUT = unicode_name_table.cpp - P unicode_names.cmake
#Only what a message can name is kept : control, format and space
#characters, the combining accents of the diacritical blocks, the general
#punctuation and the variation selectors.Every other character is shown as
#itself, so the program carries a few kilobytes of names, not two megabytes.
if (NOT INPUT OR NOT OUTPUT)
message(FATAL_ERROR "unicode_names.cmake needs INPUT and OUTPUT")
endif()

#A record is "code;name;category;...;old name;..."; the named blocks are
#kept whatever the category, the rest only for these categories.
file(STRINGS ${INPUT} records REGEX
  "^(([0-9A-F]+;[^;]*;(Cc|Cf|Zs|Zl|Zp);)|((03[0-6]|1A[B-F]|1D[C-F]|20[0-6]|20[D-F]|FE[02])[0-9A-F];))")

set(blocks
  "0300 036F" "1AB0 1AFF" "1DC0 1DFF" "2000 206F" "20D0 20FF" "FE00 FE0F" "FE20 FE2F")
set(body "")
set(names "")
set(offset 0)
foreach(record ${records})
  string(REPLACE ";" "\t" fields "${record}")
  string(REGEX MATCH "^([0-9A-F]+)\t([^\t]*)\t([^\t]*)\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t[^\t]*\t([^\t]*)" found "${fields}")
  if(NOT found)
    continue()
  endif()
  set(code ${CMAKE_MATCH_1})
  set(name "${CMAKE_MATCH_2}")
  set(category ${CMAKE_MATCH_3})
  set(old_name "${CMAKE_MATCH_4}")
#Ranges such as "<CJK Ideograph, First>" have no name of their own.
  if(name MATCHES "^<")
    if(name STREQUAL "<control>" AND old_name)
      set(name "${old_name}")
    else()
      continue()
    endif()
  endif()
  if(NOT category MATCHES "^(Cc|Cf|Zs|Zl|Zp)$")
    math(EXPR value "0x${code}" OUTPUT_FORMAT DECIMAL)
    set(inside FALSE)
    foreach(block ${blocks})
      string(REPLACE " " ";" bounds "${block}")
      list(GET bounds 0 low)
      list(GET bounds 1 high)
      math(EXPR low "0x${low}")
      math(EXPR high "0x${high}")
      if(value GREATER_EQUAL low AND value LESS_EQUAL high)
        set(inside TRUE)
        break()
      endif()
    endforeach()
    if(NOT inside)
      continue()
    endif()
  endif()
  string(APPEND body "    {0x${code}, ${offset}},\n")
  string(APPEND names "    \"${name}\\0\"\n")
  string(LENGTH "${name}" length)
  math(EXPR offset "${offset} + ${length} + 1")
endforeach()

file(WRITE ${OUTPUT}.new
  "// Generated from the Unicode character database by text/unicode_names.cmake.\n"
  "#include \"text/unicode_names.h\"\n"
  "\n"
  "namespace text {\n"
  "\n"
  "// The names one after another, each ended by a NUL.\n"
  "const char kUnicodeNameText[] =\n"
  "${names}"
  "    \"\";\n"
  "\n"
  "// In code point order, for a binary search.\n"
  "const UnicodeName kUnicodeNames[] = {\n"
  "${body}"
  "};\n"
  "const std::size_t kUnicodeNameCount = sizeof kUnicodeNames / sizeof kUnicodeNames[0];\n"
  "\n"
  "}  // namespace text\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
