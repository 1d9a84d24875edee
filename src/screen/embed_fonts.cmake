# Writes a C++ source holding the gzip-compressed console fonts as byte arrays, so the program
# draws text in graphics modes without the font package on the machine it runs on.
# Arguments: -DFONT8=<psf.gz> -DFONT14=<psf.gz> -DFONT16=<psf.gz> -DOUTPUT=<cpp>. A missing font becomes an
# empty array; the program then looks for the font at run time.

function(embed_font variable path out)
  set(bytes "")
  set(size 0)
  if(EXISTS "${path}")
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" hexLength)
    math(EXPR size "${hexLength} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
  endif()
  set(${out} "${${out}}extern const unsigned char ${variable}[] = {\n    ${bytes}0};\nextern const unsigned long ${variable}Size = ${size};\n" PARENT_SCOPE)
endfunction()

set(text "// Generated from the console fonts at build time; do not edit.\nnamespace olma::fonts {\n")
embed_font(kEmbeddedFont8 "${FONT8}" text)
embed_font(kEmbeddedFont14 "${FONT14}" text)
embed_font(kEmbeddedFont16 "${FONT16}" text)
string(APPEND text "}  // namespace olma::fonts\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
