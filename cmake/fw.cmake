# Larger compile units: with FW_UNITY (on by default) a test executable
# compiles FW_UNITY_BATCH of its sources at a time, as one unit (CMake's
# unity build).  Each file keeps its own name in assertion and fatal
# records: FW_SRC_NAME comes from the file itself (core/fw_src.h), and a
# file that names its records otherwise (#undef FW_SRC_NAME, #define
# FW_SRC_NAME "...") has that undone before the next file of its unit.  A
# file that cannot share a unit (a name of file scope that another file of
# its executable defines otherwise) compiles alone: cmake/unity_skip.cmake
# lists them.  The firmware's libraries compile file by file: an image links
# only the archive members it calls, and a member of several files would
# bring calls into code that image does not link (the PCIe-radio image
# links the shared folders without the integrated image's own libraries).
option(FW_UNITY "Compile the test executables in larger units" ON)
set(FW_UNITY_BATCH 8 CACHE STRING "Sources per compile unit of the unity build")
include(${CMAKE_CURRENT_LIST_DIR}/unity_skip.cmake)
# The listed files are looked for once the folder is read, so that sources
# added to the executable later (target_sources) count too.
function(fw_unity_skip target)
  get_target_property(srcs ${target} SOURCES)
  foreach(src IN LISTS srcs)
    get_filename_component(file ${src} NAME)
    if(file IN_LIST FW_UNITY_SKIP)
      set_property(SOURCE ${src} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
function(fw_unity target)
  if(FW_UNITY)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL fw_unity_skip [[${target}]])")
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${FW_UNITY_BATCH}
      UNITY_BUILD_CODE_BEFORE_INCLUDE "#undef FW_SRC_NAME\n#define FW_SRC_NAME FW_SRC_OF_FILE")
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

# fw_test(name [SIM|PCIE] dir... [EXCLUDE dir...]): one GoogleTest executable
# of every .cpp below the folders, except those below an excluded folder (a
# folder of its own executable), linked with the integrated-radio image's
# libraries (with SIM: the simulation's alone; with PCIE: the PCIe-radio
# image's) and discovered by CTest.
function(fw_test name)
  cmake_parse_arguments(T "SIM;PCIE" "" "EXCLUDE" ${ARGN})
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
  # what a test switched).
  list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/death_test_style.cpp
       ${CMAKE_SOURCE_DIR}/tests/support/stand_in_guard.cpp)
  add_executable(${name} ${srcs})
  fw_unity(${name})
  # The host peer first: it uses the image's own codecs.
  target_link_libraries(${name} PRIVATE fwhost GTest::gtest GTest::gtest_main)
  if(T_SIM)
    fw_link_sim(${name})
  elseif(T_PCIE)
    fw_link_pcie_image(${name})
  else()
    fw_link_image(${name})
  endif()
  # GoogleTest's header is parsed once per executable.
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  # Test code is compiled for running, not for stepping through: with
  # debug information and -O2 a test file took more than twice as long to
  # compile as at -O1 without it, and test files dominate the build.  The
  # sanitizer build runs each test executable whole: there the test code
  # compiles unoptimised, faster still.  Elsewhere each test starts its own
  # emulated process, and unoptimised start-up code costs more to translate
  # than it saves to compile.  The firmware keeps the build type's flags.
  if(FW_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  else()
    target_compile_options(${name} PRIVATE -O1 -g0)
  endif()
  # CTest lists an executable's tests when it runs them, not after each
  # link: a build that runs its executables whole lists nothing.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
