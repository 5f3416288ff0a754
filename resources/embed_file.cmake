# Writes a C++ source holding the bytes of INPUT from byte OFFSET on as the array SYMBOL.
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -DOFFSET=n -P embed_file.cmake
if(NOT DEFINED OFFSET)
  set(OFFSET 0)
endif()
file(SIZE "${INPUT}" total)
math(EXPR length "${total} - ${OFFSET}")
if(length LESS_EQUAL 0)
  message(FATAL_ERROR "${INPUT} holds no bytes after offset ${OFFSET}")
endif()
file(READ "${INPUT}" hex OFFSET ${OFFSET} HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT} by embed_file.cmake; do not edit.\n"
  "#include <cstdint>\n"
  "extern const std::uint8_t ${SYMBOL}[];\n"
  "extern const std::uint32_t ${SYMBOL}_size;\n"
  "alignas(4) const std::uint8_t ${SYMBOL}[] = {\n${bytes}\n};\n"
  "const std::uint32_t ${SYMBOL}_size = ${length};\n")
