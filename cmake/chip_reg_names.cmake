# cmake -DOUT=FILE -DROOT=DIR -DCHIP=int -P chip_reg_names.cmake: writes
# the register name table of the chip headers DIR/chips/CHIP/*.h (host/chip_reg_names.h)
# as a source whose every entry is the header's own constant, so the table
# holds names only and the addresses stay the headers'.  A constant
# function of the MAC index gets an entry for MAC 0 and MAC 1.  The file
# is rewritten only when its text changes.
file(GLOB HEADERS ${ROOT}/chips/${CHIP}/*.h)
list(SORT HEADERS)
set(entries "")
set(includes "")
foreach(hdr IN LISTS HEADERS)
  file(RELATIVE_PATH rel ${ROOT} ${hdr})
  string(APPEND includes "#include \"${rel}\"\n")
  file(STRINGS ${hdr} lines REGEX "^constexpr uint32_t [A-Z][A-Z0-9_]*( =|\\(uint32_t mac\\))")
  foreach(line IN LISTS lines)
    if(line MATCHES "^constexpr uint32_t ([A-Z][A-Z0-9_]*)\\(uint32_t mac\\)")
      set(n ${CMAKE_MATCH_1})
      string(APPEND entries "    {\"${n}(0)\", ${n}(0)},\n    {\"${n}(1)\", ${n}(1)},\n")
    elseif(line MATCHES "^constexpr uint32_t ([A-Z][A-Z0-9_]*) =")
      string(APPEND entries "    {\"${CMAKE_MATCH_1}\", ${CMAKE_MATCH_1}},\n")
    endif()
  endforeach()
endforeach()
set(text "// Generated from the chip headers by cmake/chip_reg_names.cmake.
${includes}#include \"host/chip_reg_names.h\"

namespace host {

const chip_reg_name chip_int_reg_names[] = {
${entries}};
const size_t chip_int_reg_name_count = sizeof chip_int_reg_names / sizeof chip_int_reg_names[0];

}  // namespace host
")
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
