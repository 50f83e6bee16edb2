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
    wal/tx_send wal/vdev
    whal/coex whal/mac whal/mlo whal/rings whal/rx whal/tx
    wlan/vdev)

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

# The tests, the host peer, the tools, the benchmarks and the fuzz targets
# include from the root, but the firmware's headers by the same flat names:
# the include tree comes first for them.
include_directories(${FW_FIRMWARE_INCLUDE_DIR})
