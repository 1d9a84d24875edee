# Writes a C++ source holding the gzip-compressed Unicode console fonts for the child's terminal
# in the window, as byte arrays: the characters code page 437 lacks, drawn without the font
# package on the machine the window runs on. Arguments: -DFONTS=<psf.gz|...> -DOUTPUT=<cpp>.
# A missing font is left out; the child's screen then shows '?' for what no font has.

set(text "// Generated from the console fonts at build time; do not edit.\n#include <cstddef>\n")
string(APPEND text "namespace olma::window::fonts {\n")
string(REPLACE "|" ";" FONTS "${FONTS}")
set(index 0)
set(table "")
foreach(path ${FONTS})
  if(EXISTS "${path}")
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
    string(APPEND text "static const unsigned char kFont${index}[] = {\n    ${bytes}};\n")
    string(APPEND table "    {kFont${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endif()
endforeach()
string(APPEND text "struct EmbeddedFont {\n  const unsigned char* data;\n  std::size_t size;\n};\n")
string(APPEND text "extern const EmbeddedFont kUnicodeFonts[] = {\n${table}    {nullptr, 0}};\n")
string(APPEND text "}  // namespace olma::window::fonts\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
