# The firmware folders' layout as the code names it, and the directions in
# which the folders may include each other.
#
# A folder's files are sorted into sub-folders by concern (wal/tx/,
# whal/rings/, ...) and each folder's test seams sit in a testing/
# sub-folder, but the include lines name a header by its folder alone
# ("wal/wal_tx.h", "core/ulog/ulog_testing.h"): the include tree in the
# build folder presents that flat view, one link per header.  A source's
# file name, and so its assertion and log records, stays what it was.

# The concern sub-folders that the include lines do not name.  A testing/
# folder anywhere is not named either.
set(FW_CONCERN_DIRS
    wal/ba wal/channel wal/device wal/mlo wal/peer wal/rate wal/rx wal/sawf wal/tqm wal/tx wal/tx_compl
    wal/pktgen wal/tx_send wal/vdev
    whal/coex whal/mac whal/mlo whal/rings whal/rx whal/tx
    wlan/vdev
    phy/dev phy/cal phy/hds phy/hca phy/bdf phy/paprd
    sched/algo sched/rate sched/ru sched/twt)

# fw_view_path(out path): the path by which the include lines name a file
# below the source root.
function(fw_view_path out path)
  foreach(concern IN LISTS FW_CONCERN_DIRS)
    string(FIND "${path}" "${concern}/" at)
    if(at EQUAL 0)
      string(LENGTH "${concern}/" len)
      string(SUBSTRING "${path}" ${len} -1 rest)
      get_filename_component(parent ${concern} DIRECTORY)
      set(path "${parent}/${rest}")
      break()
    endif()
  endforeach()
  string(REGEX REPLACE "(^|/)testing/" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# fw_include_folder(dir): the firmware folder's part of the include tree, a
# link per header at the header's flat name.  Links a previous configure
# made are removed first (file(REMOVE) takes a link, never what it points
# at), so a header that moved or went leaves no stale name behind.
function(fw_include_folder dir)
  set(view ${FW_FIRMWARE_INCLUDE_DIR}/${dir})
  if(IS_SYMLINK ${view})
    file(REMOVE ${view})
  elseif(IS_DIRECTORY ${view})
    file(GLOB_RECURSE old LIST_DIRECTORIES false ${view}/*)
    foreach(link IN LISTS old)
      if(IS_SYMLINK ${link})
        file(REMOVE ${link})
      endif()
    endforeach()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir}/*.h)
  set(seen)
  foreach(hdr IN LISTS headers)
    fw_view_path(name ${hdr})
    if(name IN_LIST seen)
      message(FATAL_ERROR "two headers have the include name ${name} (one of them ${hdr})")
    endif()
    list(APPEND seen ${name})
    fw_include_link(${CMAKE_SOURCE_DIR}/${hdr} ${FW_FIRMWARE_INCLUDE_DIR}/${name})
  endforeach()
endfunction()

# fw_source_paths(out path...): the given sources by where they are, for a
# target that names a firmware source by its flat name (a fuzz target
# compiles the sources it drives).
function(fw_source_paths out)
  set(paths)
  foreach(path IN LISTS ARGN)
    if(IS_ABSOLUTE ${path} AND NOT EXISTS ${path})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
      get_filename_component(name ${rel} NAME)
      get_filename_component(top ${rel} DIRECTORY)
      foreach(concern IN LISTS FW_CONCERN_DIRS)
        get_filename_component(parent ${concern} DIRECTORY)
        if(parent STREQUAL top AND EXISTS ${CMAKE_SOURCE_DIR}/${concern}/${name})
          set(path ${CMAKE_SOURCE_DIR}/${concern}/${name})
          break()
        endif()
      endforeach()
    endif()
    list(APPEND paths ${path})
  endforeach()
  set(${out} ${paths} PARENT_SCOPE)
endfunction()

# The layers of the firmware, lowest first, and for each folder the folders
# its sources may include besides itself: those below it.  A layer that
# must reach one above it calls a hook the higher one registers at attach.
# types/ holds the records several layers share (the channel, the host's
# resource configuration, the WMI ids, the WLAN buffer); every folder may
# include it.  The
# PCIe-radio image's own code sits on the common layers alone; the
# attached-radio image's on them and the integrated family's WHAL and WAL.
# scripts/checks/layer-directions.sh reads these lines and fails on an
# include they do not allow; the configure runs it (FW_LAYER_CHECK).
set(FW_LAYER_ORDER core platform phy whal hostif wal sched ftm wlan pcie_radio ext_radio)
set(FW_LAYER_SHARED types)
set(FW_LAYER_types)
set(FW_LAYER_core)
set(FW_LAYER_platform   core)
set(FW_LAYER_phy        core platform)
set(FW_LAYER_whal       core platform phy)
set(FW_LAYER_hostif     core platform phy whal)
set(FW_LAYER_wal        core platform phy whal hostif)
set(FW_LAYER_sched      core platform phy whal hostif wal)
set(FW_LAYER_ftm        core platform phy whal hostif wal sched)
set(FW_LAYER_wlan       core platform phy whal hostif wal sched ftm)
set(FW_LAYER_pcie_radio core platform hostif)
set(FW_LAYER_ext_radio  core platform phy whal hostif wal sched ftm)

# fw_layer_pair(from to "why"): the system's genuine two-way pairs, whose
# upper member the lower one includes by design.  fw_layer_exception(from
# to "why"): an include up the layers that the table allows by name until
# the call it carries is a hook.  Both name a folder or file (a path below
# the root) and a folder or header, and say why the two call each other.
function(fw_layer_pair from to why)
  set_property(GLOBAL APPEND PROPERTY FW_LAYER_PAIRS "${from} -> ${to}: ${why}")
endfunction()
function(fw_layer_exception from to why)
  set_property(GLOBAL APPEND PROPERTY FW_LAYER_EXCEPTIONS "${from} -> ${to}: ${why}")
endfunction()
fw_layer_pair(wal sched "the WAL hands each TID's queue to the scheduler, whose rounds and completions run on the WAL's queues and peers")
fw_layer_pair(hostif/htt wal "HTT is the WAL's host channel: its messages are the WAL's records, and the WAL sends its events through it")

# Includes up the layers that are still to be turned into hooks the higher
# layer registers, each with the call it carries, would be listed here with
# fw_layer_exception; there are none.  The image's composition (its thread
# table and the platform's WLAN hooks) belongs to the image itself rather
# than to the platform.

# The configure runs the direction check and the test-seam check (a
# production source includes no other module's *_testing.h), so an include
# up the layers or into another module's seam stops the build where it is
# made.
option(FW_LAYER_CHECK "Check the include directions between the firmware folders at configure time" ON)
if(FW_LAYER_CHECK)
  foreach(layer_check layer-directions testing-seams)
    execute_process(COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/checks/${layer_check}.sh ${CMAKE_BINARY_DIR}
                    RESULT_VARIABLE layer_rc OUTPUT_VARIABLE layer_out ERROR_VARIABLE layer_out)
    if(NOT layer_rc EQUAL 0)
      message(FATAL_ERROR "${layer_out}")
    endif()
    string(STRIP "${layer_out}" layer_out)
    message(STATUS "${layer_out}")
  endforeach()
endif()

# The tests, the host peer, the tools, the benchmarks and the fuzz targets
# include from the root, but the firmware's headers by the same flat names:
# the include tree comes first for them.
include_directories(${FW_FIRMWARE_INCLUDE_DIR})

# The shared types' folder is in the include tree of every firmware folder.
foreach(dir IN LISTS FW_LAYER_SHARED)
  fw_include_folder(${dir})
endforeach()
