# Compiler set-up shared by every target: warnings, sanitizers, ccache and
# the precompiled standard-library header.

find_program(KORVANDI_CCACHE ccache)
if(KORVANDI_CCACHE)
    # The sloppiness settings let ccache serve objects built with a PCH.
    set(_launcher env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${KORVANDI_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_launcher})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g")

if(KORVANDI_SANITIZE)
    string(REPLACE "," ";" _sanitizers "${KORVANDI_SANITIZE}")
    foreach(_s IN LISTS _sanitizers)
        add_compile_options(-fsanitize=${_s})
        add_link_options(-fsanitize=${_s})
    endforeach()
    add_compile_options(-fno-omit-frame-pointer)
    if("undefined" IN_LIST _sanitizers)
        # vptr checks need the type info of every polymorphic class they meet, and
        # SOCI's shared library does not export its own.
        add_compile_options(-fno-sanitize-recover=undefined -fno-sanitize=vptr)
    endif()
endif()

# The standard library headers nearly every file pulls in, compiled once per target.
set(KORVANDI_PCH_HEADERS
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional>
    <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view>
    <thread> <unordered_map> <utility> <vector>)

# The layer check: every file under src/ may include headers of its own library
# and of the libraries it links, directly or through others (scripts/check-layers.py
# reads the links from the CMakeLists.txt files under src/). It runs before any
# library is compiled and again whenever a source or one of those files changes;
# a wrong-way include stops the build with its file and line.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB_RECURSE KORVANDI_LAYERED_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*CMakeLists.txt)
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/layers.stamp
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/check-layers.py ${PROJECT_SOURCE_DIR}/src
            ${PROJECT_BINARY_DIR}/layers.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check-layers.py ${KORVANDI_LAYERED_SOURCES}
    COMMENT "Checking that no layer includes a header of a layer above it"
    VERBATIM)
add_custom_target(korvandi_layer_check DEPENDS ${PROJECT_BINARY_DIR}/layers.stamp)

# korvandi_library(<name> [SUBDIRS <folder>...] [PCH_FROM <library>]): a static
# library from every .cpp of the current folder and of the sub-folders named.
# Sources are globbed so that adding a file needs no edit of the CMakeLists.
# PCH_FROM uses the precompiled header of a library built with the same flags
# instead of compiling another copy.
function(korvandi_library name)
    cmake_parse_arguments(ARG "" "PCH_FROM" "SUBDIRS" ${ARGN})
    set(_patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(_dir IN LISTS ARG_SUBDIRS)
        list(APPEND _patterns ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/*.cpp)
    endforeach()
    file(GLOB _sources CONFIGURE_DEPENDS ${_patterns})
    list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(ARG_PCH_FROM)
        target_precompile_headers(${name} REUSE_FROM ${ARG_PCH_FROM})
    else()
        target_precompile_headers(${name} PRIVATE ${KORVANDI_PCH_HEADERS})
    endif()
    add_dependencies(${name} korvandi_layer_check)
endfunction()

# korvandi_test(<name> LIBS ...): one GoogleTest binary from every .cpp of a folder.
# A folder whose tests make objects of the system has a main.cpp that registers
# the assembly they run with (the program's or a library's) before any test;
# the others use GoogleTest's main.
function(korvandi_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${_sources})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_precompile_headers(${name} PRIVATE ${KORVANDI_PCH_HEADERS} <gtest/gtest.h>)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()
