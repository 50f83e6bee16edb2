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

# The firmware's libraries are of three kinds, and each image's link line
# is made of exactly its kinds:
#  - the common layer, linked by every radio image: the core services
#    (core), the copy-engine driver (hostif_ce), the HTT statistics TLV
#    builders over plain values (hostif_htt_common) and the platform's part
#    that is the same in every image (platform_common: cache maintenance,
#    caller walk, delay loop, the firmware service's message codec, the
#    writers' side of the binary log's buffer ring, the management
#    buffers' quota manager, and the
#    PCIe and MHI attachment both PCIe-attached images use).  It
#    includes and calls nothing of a family; where it needs the image (the
#    init-group rows, the assertion path, the copy-engine driver's log
#    sink, the diag client's event set-up, the interrupt service thread's
#    step before a registration) it calls one of the entries named in
#    FW_COMMON_ENTRIES, which every family defines once;
#  - the integrated family, linked by wlanfw_int: the integrated image's
#    description (images/wlanfw_int/: its init groups, thread table and the
#    platform's start and stop hooks), its chip information (core_int), the
#    platform, the host interface, the MAC, WAL, PHY, WLAN, scheduler and
#    factory-test layers;
#  - the PCIe family, linked by wlanfw_pcie: its description
#    (images/wlanfw_pcie/: its init groups) and its own code (pcie_radio/).
# Both families keep the system's names where the system gives one name to
# two things (zeph_plat_check_state, cmnos_thread_blk, ...), so they never
# meet in one link.  scripts/checks/families.sh holds all of this over the
# built libraries (`cmake --build DIR --target families_check`): no external
# symbol defined in two libraries of one link, no record type of one name
# with two layouts, no library of the other family, no call of the common
# layer into a family but through its entries.
set(FW_FIRMWARE_DIRS core platform hostif whal wal phy wlan sched ftm pcie_radio ext_radio)
set(FW_COMMON_LIBS core platform_common hostif_ce hostif_htt_common)
set(FW_INT_LIBS wlanfw_int_desc core_int platform hostif_int hostif whal wal_int wal phy wlan_int wlan sched ftm)
# What wlanfw_int links of its own beside the family: its init groups and
# its compile of the sources the attached image compiles a second time
# (wal_rx_layout, the sources of FW_EXT_SECOND_SRCS).
set(FW_INT_OWN_LIBS wlanfw_int_groups wal_rx_layout)
# The attached-radio image (wlanfw_ext_a, wlanfw_ext_b): the integrated
# family with its own init groups and the chip's image (wlanfw_ext_desc)
# and its own code (ext_radio/).  Each library compiles once for both
# slots; an executable adds only its slot's record.  The attached limits
# and layouts that compile a second time, once for both slots, go into
# FW_EXT_SECOND_SRCS, a library of their own (ext_layouts) in place of the
# integrated image's compile of them: the receive status sources, whose
# records hold a user record per status TLV (types/fw_build_cfg.h).  Every
# compile of the attached image, and of what links it, has
# FW_ATTACHED_BUILD=1.
set(FW_EXT_LIBS wlanfw_ext_desc ext_regbase ext_whal ext_phydev ext_wal ext_ftm ext_layouts)
set(FW_EXT_SECOND_SRCS)
foreach(src wal_rx_status wal_rx_phy_decode wal_rx_user wal_rx_ul wal_rx_ul_trig wal_rx_ul_stats wal_rx_frames
            wal_rx_refill)
  list(APPEND FW_EXT_SECOND_SRCS ${CMAKE_SOURCE_DIR}/wal/rx/${src}.cpp)
endforeach()
set(FW_PCIE_LIBS wlanfw_pcie_desc pcie_platform pcie_whal pcie_wal pcie_wlan pcie_phyrf)
set(FW_FIRMWARE_LIBS ${FW_INT_LIBS} ${FW_INT_OWN_LIBS} ${FW_COMMON_LIBS})
set(FW_EXT_IMAGE_LIBS ${FW_EXT_LIBS} ${FW_INT_LIBS} ${FW_COMMON_LIBS})
set(FW_PCIE_IMAGE_LIBS ${FW_PCIE_LIBS} ${FW_COMMON_LIBS})
# What the common layer calls of the image it is linked into.
set(FW_COMMON_ENTRIES "initGroupsRun()" "cmnos_assert_fail(char const*, char const*, unsigned int)" "ce_int::g_log"
    "diag_lsm_setup_events(unsigned int)" "intc_ist_before_register(void*)")
set(FW_SIM_LIBS kora rootpd hw hostlink)
set(FW_SIM_INTERFACE kora/kora.h hw/hwio.h)
# The chip descriptions (constants only), which the firmware and the hardware
# model both include.
set(FW_CHIP_HEADERS chips)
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
foreach(hdr IN LISTS FW_SIM_INTERFACE FW_CHIP_HEADERS)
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

# fw_link_record(target family libs...): writes down, in the build folder's
# fw_links/, the libraries the executable links (the firmware's, the
# simulation's and the host peer's), for scripts/checks/families.sh.
set(FW_LINKS_DIR ${CMAKE_BINARY_DIR}/fw_links)
set_property(GLOBAL PROPERTY FW_LINKED_TARGETS "")
function(fw_link_record target family)
  set(lines "family ${family}\nexe $<TARGET_FILE:${target}>\n")
  get_target_property(linked ${target} LINK_LIBRARIES)
  set(libs ${ARGN} ${FW_SIM_LIBS})
  if(linked AND "fwhost" IN_LIST linked)
    list(APPEND libs fwhost)
  endif()
  foreach(lib IN LISTS libs)
    string(APPEND lines "lib ${lib} $<TARGET_FILE:${lib}>\n")
  endforeach()
  file(GENERATE OUTPUT ${FW_LINKS_DIR}/${target}.txt CONTENT "${lines}")
  set_property(GLOBAL APPEND PROPERTY FW_LINKED_TARGETS ${target})
endfunction()

# The kinds themselves, and the check as a target of its own.
function(fw_families_check)
  set(lines "")
  foreach(kind COMMON INT INT_OWN EXT PCIE)
    string(TOLOWER ${kind} k)
    foreach(lib IN LISTS FW_${kind}_LIBS)
      string(APPEND lines "${k} ${lib} $<TARGET_FILE:${lib}>\n")
    endforeach()
  endforeach()
  foreach(entry IN LISTS FW_COMMON_ENTRIES)
    string(APPEND lines "entry ${entry}\n")
  endforeach()
  file(GENERATE OUTPUT ${FW_LINKS_DIR}/families.txt CONTENT "${lines}")
  get_property(targets GLOBAL PROPERTY FW_LINKED_TARGETS)
  add_custom_target(families_check COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/checks/families.sh ${CMAKE_BINARY_DIR}
                    VERBATIM USES_TERMINAL)
  if(targets)
    add_dependencies(families_check ${targets})
  endif()
endfunction()
# Once every executable of the build has been written down.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL fw_families_check)

# A whole integrated-radio image: its family and the common layer as one
# group (the family's layers call each other both ways), then the
# simulation under them.
function(fw_link_image target)
  fw_link_record(${target} int ${FW_FIRMWARE_LIBS})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${FW_FIRMWARE_LIBS}>"
                        "$<LINK_GROUP:RESCAN,${FW_SIM_LIBS}>" pthread rt)
  fw_link_atomic(${target})
  if(FW_SANITIZE)
    fw_sanitizer_runtime(${target} image)
  endif()
endfunction()

# An attached-radio slot: the integrated family without wlanfw_int's own
# start-up, its own libraries and the common layer as one group, then the
# simulation.
function(fw_link_ext_image target)
  target_compile_definitions(${target} PRIVATE FW_ATTACHED_BUILD=1)
  fw_link_record(${target} ext ${FW_EXT_IMAGE_LIBS})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${FW_EXT_IMAGE_LIBS}>"
                        "$<LINK_GROUP:RESCAN,${FW_SIM_LIBS}>" pthread rt)
  fw_link_atomic(${target})
  if(FW_SANITIZE)
    fw_sanitizer_runtime(${target} image)
  endif()
endfunction()

# The PCIe-radio image: its family and the common layer as one group, then
# the simulation under them.
function(fw_link_pcie_image target)
  fw_link_record(${target} pcie ${FW_PCIE_IMAGE_LIBS})
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${FW_PCIE_IMAGE_LIBS}>"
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
