# Larger compile units: with FW_UNITY (on by default) a test executable
# compiles FW_UNITY_BATCH of its sources at a time, as one unit.  Each file
# keeps its own name in assertion and fatal records: FW_SRC_NAME comes from
# the file itself (core/fw_src.h), and a file that names its records
# otherwise (#undef FW_SRC_NAME, #define FW_SRC_NAME "...") has that undone
# before the next file of its unit.  A file that cannot share a unit (a name
# of file scope that another file of its executable defines otherwise)
# compiles alone: cmake/unity_skip.cmake lists them, and so does a file with
# compile options of its own.  The firmware's libraries compile file by
# file: an image links only the archive members it calls, and a member of
# several files would bring calls into code that image does not link (the
# PCIe-radio image links the shared folders without the integrated image's
# own libraries).
option(FW_UNITY "Compile the test executables in larger units" ON)
set(FW_UNITY_BATCH 8 CACHE STRING "Sources per compile unit of the unity build")
include(${CMAKE_CURRENT_LIST_DIR}/unity_skip.cmake)
# fw_unity_names(out uses path): the names a test file defines at file
# scope, as its lines at the start of a line show them (the format puts
# every declaration of file scope, in a namespace or not, there): macros it
# does not undefine again, types, aliases, functions and variables; and the
# namespaces it uses whole (using namespace) in one word.  Two files that
# share one of these names do not meet in a unit, nor two files that use
# other namespaces whole (the names of one would meet the other's).
function(fw_unity_names out uses path)
  file(STRINGS ${path} lines REGEX "^[A-Za-z#]")
  set(names)
  set(undone)
  set(used)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^(alignas\\([^)]*\\)|\\[\\[[^]]*\\]\\]|static|inline|const|constexpr)[ ]+" "" line "${line}")
    string(REGEX REPLACE "^(alignas\\([^)]*\\)|\\[\\[[^]]*\\]\\]|static|inline|const|constexpr)[ ]+" "" line "${line}")
    if(line MATCHES "^using namespace[ ]+([A-Za-z0-9_:]+)")
      list(APPEND used ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#[ ]*define[ ]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^#[ ]*undef[ ]+([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND undone ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(TEST|INSTANTIATE|template|namespace|extern \"C\"|using namespace|#)")
    elseif(line MATCHES "^typedef .*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)[ ]*[;[]")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^(struct|class|union|enum)[ ]+(class[ ]+|struct[ ]+)?([A-Za-z_][A-Za-z0-9_]*)[ ]*(;?)")
      if(NOT CMAKE_MATCH_4)
        list(APPEND names ${CMAKE_MATCH_3})
      endif()
    elseif(line MATCHES "^using[ ]+([A-Za-z_][A-Za-z0-9_]*)[ ]*=")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^using[ ]+[A-Za-z0-9_:]*::([A-Za-z_][A-Za-z0-9_]*)[ ]*;")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^([^(=;{]*[^A-Za-z0-9_(=;{])?([A-Za-z_][A-Za-z0-9_]*)[ ]*[([={;]")
      list(APPEND names ${CMAKE_MATCH_2})
      # More variables of the same declaration: "int a = 1, b = 2;".
      if(line MATCHES "^[^(]*=")
        string(REGEX MATCHALL ",[ ]*[A-Za-z_][A-Za-z0-9_]*[ ]*=" more "${line}")
        foreach(m IN LISTS more)
          string(REGEX REPLACE "[, =]" "" m "${m}")
          list(APPEND names ${m})
        endforeach()
      endif()
    endif()
  endforeach()
  if(undone)
    list(REMOVE_ITEM names ${undone})
  endif()
  list(REMOVE_ITEM names operator return)
  list(REMOVE_DUPLICATES names)
  list(SORT used)
  list(JOIN used "," used)
  set(${out} "${names}" PARENT_SCOPE)
  set(${uses} "${used}" PARENT_SCOPE)
endfunction()

# fw_unity_namespace_names(out ns): the names the test headers define at
# file scope in namespace ns (read once per namespace).
function(fw_unity_namespace_names out ns)
  get_property(known GLOBAL PROPERTY FW_UNITY_NS_${ns} SET)
  if(NOT known)
    get_property(headers GLOBAL PROPERTY FW_UNITY_TEST_HEADERS)
    if(NOT headers)
      file(GLOB_RECURSE headers ${PROJECT_SOURCE_DIR}/tests/*.h)
      set_property(GLOBAL PROPERTY FW_UNITY_TEST_HEADERS "${headers}")
    endif()
    set(all)
    foreach(h IN LISTS headers)
      file(STRINGS ${h} opens REGEX "^namespace ${ns}[ ]*{")
      if(opens)
        fw_unity_names(h_names h_uses ${h})
        list(APPEND all ${h_names})
      endif()
    endforeach()
    set_property(GLOBAL PROPERTY FW_UNITY_NS_${ns} "${all}")
  endif()
  get_property(names GLOBAL PROPERTY FW_UNITY_NS_${ns})
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# fw_unity_meets(out names seen other_names other_seen): whether a file of
# names (defined) and seen (through the namespaces it uses whole) meets a
# unit of other_names and other_seen: a name defined on both sides, or
# defined on one and seen on the other (the unit's one anonymous namespace
# would take the unqualified uses of the seen one).  Names both sides only
# see are the same names.
function(fw_unity_meets out names seen other_names other_seen)
  set(mine ${names})
  set(theirs ${other_names} ${other_seen})
  set(meets OFF)
  foreach(pair "mine;theirs" "seen;other_names")
    list(GET pair 0 a)
    list(GET pair 1 b)
    if(${a} AND ${b})
      set(left ${${a}})
      list(REMOVE_ITEM left ${${b}})
      list(LENGTH left n_left)
      list(LENGTH ${a} n_all)
      if(NOT n_left EQUAL n_all)
        set(meets ON)
      endif()
    endif()
  endforeach()
  set(${out} ${meets} PARENT_SCOPE)
endfunction()

# The units are written here rather than by CMake's UNITY_BUILD: each unit
# includes its files by their path relative to the unit, the same in every
# clone, so that a compiler cache shared by two clones hands the second one
# the first one's objects (CMake's units name each file by its absolute
# path).  A unit is rewritten only when its files change.  The units are
# made once the folder is read, so that sources added to the executable
# later (target_sources) count too.  The files of cmake/unity_skip.cmake
# share names of file scope with other files, and so does a file whose
# names (fw_unity_names) meet a name of the batch it would join: each of
# them goes to the first of their own units that holds none of its names.
# fw_build_paths(target NAME PATH ...): each NAME reads in the target's
# sources as its PATH (a const char *, generator expressions allowed), while
# the compile lines stay the same in every clone: the paths are compiled
# once, in a source the build writes (<target>_build_paths.cpp, the only
# object of the target a second clone does not find in the compiler cache),
# and every source of the target takes the names from a header the build
# writes with the same text in every clone (-include).  A name given as a
# definition with its path (-DNAME="/path") would make every object of the
# target the clone's own.
function(fw_build_paths target)
  get_target_property(bin_dir ${target} BINARY_DIR)
  set(src ${bin_dir}/${target}_build_paths.cpp)
  set(hdr ${bin_dir}/${target}_build_paths.h)
  get_target_property(names ${target} FW_BUILD_PATH_NAMES)
  if(NOT names)
    set(names)
    target_sources(${target} PRIVATE ${src})
    set_source_files_properties(${src} PROPERTIES GENERATED ON)
    target_compile_options(${target} PRIVATE -include ${hdr})
    cmake_language(EVAL CODE "cmake_language(DEFER CALL fw_build_paths_write [[${target}]])")
  endif()
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name path)
    list(APPEND names ${name})
    set_property(TARGET ${target} PROPERTY FW_BUILD_PATH_${name} "${path}")
  endwhile()
  set_property(TARGET ${target} PROPERTY FW_BUILD_PATH_NAMES "${names}")
endfunction()
function(fw_build_paths_write target)
  get_target_property(bin_dir ${target} BINARY_DIR)
  get_target_property(names ${target} FW_BUILD_PATH_NAMES)
  set(h "/* The paths of the build this target's sources name (cmake/fw.cmake). */\n#pragma once\n")
  set(c "/* The paths of this build, each once. */\n")
  foreach(name IN LISTS names)
    get_target_property(path ${target} FW_BUILD_PATH_${name})
    string(APPEND h "const char *fw_build_path_${name}();\n#define ${name} fw_build_path_${name}()\n")
    string(APPEND c "const char *fw_build_path_${name}() { return \"${path}\"; }\n")
  endforeach()
  file(CONFIGURE OUTPUT ${bin_dir}/${target}_build_paths.h CONTENT "${h}" @ONLY)
  file(GENERATE OUTPUT ${bin_dir}/${target}_build_paths.cpp CONTENT "${c}")
endfunction()

function(fw_unity_write target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(src_dir ${target} SOURCE_DIR)
  get_target_property(bin_dir ${target} BINARY_DIR)
  set(unit_dir ${bin_dir}/${target}.units)
  set(kept)
  set(batches)
  set(batch)
  set(batch_names)
  set(batch_seen)
  set(n 0)
  # The apart units: apart_<i> their files, apart_names_<i> their names,
  # apart_uses_<i> the namespaces their files use whole.
  set(apart 0)
  foreach(src IN LISTS srcs)
    get_filename_component(file ${src} NAME)
    get_source_file_property(options ${src} COMPILE_OPTIONS)
    get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
    get_source_file_property(generated ${src} GENERATED)
    if(NOT file MATCHES "\\.cpp$" OR options OR defs OR generated)
      list(APPEND kept ${src})
      continue()
    endif()
    get_filename_component(path ${src} ABSOLUTE BASE_DIR ${src_dir})
    fw_unity_names(names uses ${path})
    set(seen)
    string(REPLACE "," ";" used_list "${uses}")
    # A test header it includes may use a namespace whole for it.
    file(STRINGS ${path} includes REGEX "^#include \"tests/.*\\.h\"")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE "^#include \"(tests/[^\"]*)\".*" "\\1" inc "${inc}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${inc})
        file(STRINGS ${PROJECT_SOURCE_DIR}/${inc} header_uses REGEX "^using namespace[ ]+[A-Za-z0-9_:]+;")
        foreach(u IN LISTS header_uses)
          string(REGEX REPLACE "^using namespace[ ]+([A-Za-z0-9_:]+);.*" "\\1" u "${u}")
          list(APPEND used_list ${u})
        endforeach()
      endif()
    endforeach()
    list(REMOVE_DUPLICATES used_list)
    # A source it includes defines its names in the file.
    file(STRINGS ${path} sources REGEX "^#include \"[^\"]*\\.cpp\"")
    foreach(inc IN LISTS sources)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" inc "${inc}")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${inc})
        fw_unity_names(inc_names inc_uses ${PROJECT_SOURCE_DIR}/${inc})
        list(APPEND names ${inc_names})
      endif()
    endforeach()
    foreach(ns IN LISTS used_list)
      fw_unity_namespace_names(ns_names ${ns})
      list(APPEND seen ${ns_names})
    endforeach()
    set(apart_file OFF)
    if(file IN_LIST FW_UNITY_SKIP)
      set(apart_file ON)
    else()
      # A file that would meet a name of its batch goes apart too.
      fw_unity_meets(apart_file "${names}" "${seen}" "${batch_names}" "${batch_seen}")
    endif()
    if(apart_file)
      set(placed OFF)
      foreach(i RANGE ${apart})
        if(i EQUAL apart)
          break()
        endif()
        list(LENGTH apart_${i} size)
        if(NOT size LESS FW_UNITY_BATCH OR NOT apart_uses_${i} STREQUAL uses)
          continue()
        endif()
        fw_unity_meets(meets "${names}" "${seen}" "${apart_names_${i}}" "${apart_seen_${i}}")
        if(NOT meets)
          list(APPEND apart_${i} ${path})
          list(APPEND apart_names_${i} ${names})
          list(APPEND apart_seen_${i} ${seen})
          set(placed ON)
          break()
        endif()
      endforeach()
      if(NOT placed)
        set(apart_${apart} ${path})
        set(apart_names_${apart} ${names})
        set(apart_seen_${apart} ${seen})
        set(apart_uses_${apart} "${uses}")
        math(EXPR apart "${apart} + 1")
      endif()
      continue()
    endif()
    list(APPEND batch ${path})
    list(APPEND batch_names ${names})
    list(APPEND batch_seen ${seen})
    list(LENGTH batch size)
    if(NOT size LESS FW_UNITY_BATCH)
      list(JOIN batch "|" joined)
      list(APPEND batches ${joined})
      set(batch)
      set(batch_names)
      set(batch_seen)
    endif()
  endforeach()
  if(batch)
    list(JOIN batch "|" joined)
    list(APPEND batches ${joined})
  endif()
  foreach(i RANGE ${apart})
    if(i EQUAL apart)
      break()
    endif()
    list(JOIN apart_${i} "|" joined)
    list(APPEND batches ${joined})
  endforeach()
  set(units)
  foreach(joined IN LISTS batches)
    string(REPLACE "|" ";" batch "${joined}")
    set(text "/* The unit ${n} of ${target}: these files compiled as one. */\n")
    foreach(path IN LISTS batch)
      file(RELATIVE_PATH rel ${unit_dir} ${path})
      string(APPEND text "#undef FW_SRC_NAME\n#define FW_SRC_NAME FW_SRC_OF_FILE\n#include \"${rel}\"\n")
    endforeach()
    file(CONFIGURE OUTPUT ${unit_dir}/unit_${n}.cpp CONTENT "${text}" @ONLY)
    list(APPEND units ${unit_dir}/unit_${n}.cpp)
    math(EXPR n "${n} + 1")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
endfunction()
function(fw_unity target)
  if(FW_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL fw_unity_write [[${target}]])")
  endif()
endfunction()

# fw_library(name path... [EXCLUDE file...]): a static library of every .cpp
# below the given folders and of the given .cpp files, except the excluded
# files (which another library of the folder takes).  In a build with the
# fuzz targets every library carries the fuzzer's coverage, so that the
# fuzz targets link the same objects the tests link.
function(fw_library name)
  cmake_parse_arguments(L "" "" "EXCLUDE" ${ARGN})
  set(srcs)
  foreach(path IN LISTS L_UNPARSED_ARGUMENTS)
    if(IS_DIRECTORY ${path})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${path}/*.cpp)
      list(APPEND srcs ${found})
    else()
      list(APPEND srcs ${path})
    endif()
  endforeach()
  if(L_EXCLUDE)
    list(REMOVE_ITEM srcs ${L_EXCLUDE})
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  if(FW_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# fw_sanitizer_runtime(target kind): links the sanitizer runtime's start
# into an executable, once; kind "image" where the image's windows are
# reserved in the process, "plain" elsewhere.
function(fw_sanitizer_runtime target kind)
  get_target_property(done ${target} FW_SANITIZER_RUNTIME)
  if(done)
    return()
  endif()
  target_link_libraries(${target} PRIVATE fw_san_runtime_${kind})
  set_target_properties(${target} PROPERTIES FW_SANITIZER_RUNTIME ON)
endfunction()

# fw_test(name [SIM|PCIE|HCA_MEM] dir... [EXCLUDE dir...]): one GoogleTest executable
# of every .cpp below the folders, except those below an excluded folder (a
# folder of its own executable), linked with the integrated-radio image's
# libraries (with SIM: the simulation's alone; with PCIE: the PCIe-radio
# image's) and discovered by CTest.
function(fw_test name)
  cmake_parse_arguments(T "SIM;PCIE;EXT;HCA_MEM" "" "EXCLUDE" ${ARGN})
  set(srcs)
  foreach(dir IN LISTS T_UNPARSED_ARGUMENTS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  foreach(dir IN LISTS T_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "^${dir}/")
  endforeach()
  # An area whose first test is still to come has no executable yet.
  if(NOT srcs)
    return()
  endif()
  # Death tests start their children as new processes, never by fork, and
  # every test leaves the stand-ins as it found them (the guard switches back
  # what a test switched); the log's in-memory copy is kept for the run.
  list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/death_test_style.cpp
       ${CMAKE_SOURCE_DIR}/tests/support/stand_in_guard.cpp ${CMAKE_SOURCE_DIR}/tests/support/log_mem_keep.cpp)
  # The hardware component objects of the integrated image's tests live in
  # memory no test lays afresh (the fixtures lay the soc arena again and
  # again; the objects stay the PHY/RF attach's).  With HCA_MEM the image
  # keeps its own component allocator.
  if(NOT T_SIM AND NOT T_PCIE AND NOT T_HCA_MEM)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/hca_mem_double.cpp)
  endif()
  # The receive suspend and resume the WAL's callers reach, counted and
  # scripted, and the receive path's per-user update and uplink hook,
  # counted, by the tests of the integrated family's layers, in either
  # image (tests/support/wal_rx_suspend_double.h, wal_rx_user_entry_double.h).
  if(NOT T_SIM AND NOT T_PCIE)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/wal_rx_suspend_double.cpp
         ${CMAKE_SOURCE_DIR}/tests/support/wal_rx_user_entry_double.cpp)
  endif()
  # The vdev pause and unpause, the peer creation's transmit calls, the
  # vdev up's and the frames handed to the TID enqueue and the discard, kept
  # by the tests of the integrated image's layers
  # (tests/support/wal_vdev_tx_pause_double.h, wal_tx_peer_calls_double.h,
  # wal_tx_vdev_up_calls_double.h, wal_tx_enque_entry_double.h), and the
  # peer parameters and key-parameter changes the peer calls hand on
  # (wal_peer_param_call_double.h, wal_peer_key_params_call_double.h).
  if(NOT T_SIM AND NOT T_PCIE AND NOT T_EXT)
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/wal_peer_param_call_double.cpp
         ${CMAKE_SOURCE_DIR}/tests/support/wal_peer_key_params_call_double.cpp
         ${CMAKE_SOURCE_DIR}/tests/support/wal_vdev_tx_pause_double.cpp
         ${CMAKE_SOURCE_DIR}/tests/support/wal_tx_peer_calls_double.cpp
         ${CMAKE_SOURCE_DIR}/tests/support/wal_tx_vdev_up_calls_double.cpp
         ${CMAKE_SOURCE_DIR}/tests/support/wal_tx_enque_entry_double.cpp)
  endif()
  add_executable(${name} ${srcs})
  fw_unity(${name})
  # The host peer first: it uses the image's own codecs.
  target_link_libraries(${name} PRIVATE fwhost GTest::gtest GTest::gtest_main)
  if(T_SIM)
    fw_link_sim(${name})
  elseif(T_PCIE)
    fw_link_pcie_image(${name})
  elseif(T_EXT)
    fw_link_ext_image(${name})
  else()
    fw_link_image(${name})
  endif()
  # No precompiled header: clang's holds the absolute paths of the clone
  # that made it, so that no object compiled with it would be found in a
  # compiler cache by a second clone; in units of several files GoogleTest's
  # header is parsed once per unit.
  # Test code is compiled for running, not for stepping through: with
  # debug information and -O2 a test file took more than twice as long to
  # compile as at -O1 without it, and test files dominate the build.  The
  # sanitizer build runs each test executable whole: there the test code
  # compiles unoptimised, faster still.  Elsewhere each test starts its own
  # emulated process, and unoptimised start-up code costs more to translate
  # than it saves to compile.  The firmware keeps the build type's flags.
  # Of the debug information only the line tables: the sanitizers' reports
  # name each frame's file and line, and no test reads more of a test
  # object (the crash decoder and gdb read the images').
  # The undefined-behaviour checks stay with the code under test: in the
  # test code itself they made a test unit a third slower to compile, and
  # test units are half of a build from scratch on CI's two cores.
  # AddressSanitizer stays on, so that the stack and global buffers a test
  # hands to the firmware keep their redzones.
  if(FW_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
    if(FW_SANITIZERS MATCHES "undefined")
      target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${name} PRIVATE -gline-tables-only)
    endif()
  else()
    target_compile_options(${name} PRIVATE -O1 -g0)
  endif()
  # CTest lists an executable's tests when it runs them, not after each
  # link: a build that runs its executables whole lists nothing.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
