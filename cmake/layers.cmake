# The two link units of an image, and the wall between them.
#
# The simulation (kora/, rootpd/, hw/, hostlink/) sits below the firmware:
# it never includes or calls a firmware header.  The firmware folders call
# each other both ways and reach the simulation only through kora/kora.h
# and the register accessors of hw/hwio.h.  The build holds both rules
# where the compiler and the linker see them:
#  - a firmware library does not get the repository root as include
#    directory but a tree in the build folder that holds the firmware
#    folders and exactly the simulation's interface headers, so a firmware
#    source that includes kora/kora_sim.h or a hw/ model header does not
#    compile;
#  - the simulation's libraries link as a group of their own, after the
#    firmware's; the simulation's test executables link them without any
#    firmware library, and sim_link_check links every object of them whole,
#    so a call from the simulation up into the firmware does not link.
# Tests, the host peer, tools, benchmarks and fuzz targets see the root.

# The firmware folders, and what each image links of them: a folder's common
# library, and where the images differ, a library of the files that only
# one image takes (core_int, hostif_int, platform_int, wal_int, wlan_int); the PCIe-radio image takes its own
# code (pcie_radio/) in their place.  No two libraries of one image define
# the same symbol, so the archive order never chooses between definitions.
set(FW_FIRMWARE_DIRS core platform hostif whal wal phy wlan sched ftm pcie_radio)
set(FW_FIRMWARE_LIBS core_int hostif_int platform_int wal_int wlan_int core platform hostif whal wal phy wlan sched ftm)
# The shared folders' code calls into the WLAN layers below it (the error
# path's crash dump, the platform's WLAN hooks), so the PCIe-radio image
# links them too; the linker takes only what is called.
set(FW_PCIE_LIBS pcie_platform core platform hostif whal wal phy wlan sched ftm)
set(FW_SIM_LIBS kora rootpd hw hostlink)
set(FW_SIM_INTERFACE kora/kora.h hw/hwio.h)
set(FW_FIRMWARE_INCLUDE_DIR ${CMAKE_BINARY_DIR}/fw_include)

# The firmware's include tree: links to the firmware folders and to each
# interface header.  A stale link is replaced (file(REMOVE) takes the link,
# never what it points at).
function(fw_include_link target link)
  if(IS_SYMLINK ${link})
    file(REMOVE ${link})
  endif()
  get_filename_component(parent ${link} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${target} ${link} SYMBOLIC)
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/layer_directions.cmake)
foreach(dir IN LISTS FW_FIRMWARE_DIRS)
  fw_include_folder(${dir})
endforeach()
foreach(hdr IN LISTS FW_SIM_INTERFACE)
  fw_include_link(${CMAKE_SOURCE_DIR}/${hdr} ${FW_FIRMWARE_INCLUDE_DIR}/${hdr})
endforeach()

# fw_firmware_library(name dir...): a firmware folder's library, compiled
# against the firmware's include tree only, and free of warnings (with
# FW_WERROR, on by default and so in CI, a warning fails the build; g++
# and clang both hold it).
function(fw_firmware_library name)
  fw_library(${name} ${ARGN})
  set_property(TARGET ${name} PROPERTY INCLUDE_DIRECTORIES ${FW_FIRMWARE_INCLUDE_DIR})
  if(FW_WERROR)
    target_compile_options(${name} PRIVATE -Werror)
  endif()
endfunction()

# clang calls the atomic library for the 64-bit signal words of kora on
# i386.
function(fw_link_atomic target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_link_libraries(${target} PRIVATE atomic)
  endif()
endfunction()

# The simulation alone.  The runtime stand-in reserves the image's windows,
# so a sanitized executable carries the runtime start that knows them.
function(fw_link_sim target)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${FW_SIM_LIBS}>" pthread rt)
  fw_link_atomic(${target})
  if(FW_SANITIZE)
    fw_sanitizer_runtime(${target} image)
  endif()
endfunction()

# A whole image: the firmware folders as one group (they call each other
# both ways), then the simulation under them.
function(fw_link_image target)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${FW_FIRMWARE_LIBS}>"
                        "$<LINK_GROUP:RESCAN,${FW_SIM_LIBS}>" pthread rt)
  fw_link_atomic(${target})
  if(FW_SANITIZE)
    fw_sanitizer_runtime(${target} image)
  endif()
endfunction()

# The PCIe-radio image: its own code and the shared folders as one group,
# then the simulation under them.
function(fw_link_pcie_image target)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${FW_PCIE_LIBS}>"
                        "$<LINK_GROUP:RESCAN,${FW_SIM_LIBS}>" pthread rt)
  fw_link_atomic(${target})
  if(FW_SANITIZE)
    fw_sanitizer_runtime(${target} image)
  endif()
endfunction()

# Every object of the simulation's libraries in one executable without the
# firmware: a reference from any of them into the firmware fails this link.
function(fw_sim_link_check)
  add_executable(sim_link_check ${CMAKE_SOURCE_DIR}/cmake/sim_link_check.cpp)
  target_link_libraries(sim_link_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${FW_SIM_LIBS}>" pthread rt)
endfunction()
