# Compiler set-up shared by every target: warnings, sanitizers, ccache, static
# libraries and the shared precompiled headers.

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
# Every file compiles with -pthread, as several packages' pkg-config flags ask
# for: it defines _REENTRANT, which the C library's headers test, and a
# precompiled header serves only files that agree with it on that macro.
add_compile_options(-pthread)
# Debug information is kept compressed in objects and binaries: it is most of a
# Debug build folder's size, and gdb reads it as it is.
set(CMAKE_CXX_FLAGS_DEBUG "-Og -g -gz")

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

# The standard library headers nearly every file pulls in.
set(KORVANDI_PCH_HEADERS
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <functional>
    <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view>
    <thread> <unordered_map> <utility> <vector>)
# The Qt headers most windows and dialogs include; parsing them is half the cost
# of a GUI file. The precompiled header of every target that links Qt Widgets,
# directly or through one of our libraries, holds them as well.
set(KORVANDI_QT_PCH_HEADERS
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFormLayout> <QGroupBox>
    <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPainter>
    <QPushButton> <QSpinBox> <QTabWidget> <QTimer> <QToolBar> <QTreeWidget> <QVBoxLayout>
    <QWidget>)
# And Qt Test's, for the targets linking it (the GUI tests).
set(KORVANDI_QT_TEST_PCH_HEADERS <QTest>)
# Libraries that link fmt directly use its printf-style formatting nearly everywhere.
set(KORVANDI_FMT_PCH_HEADERS <fmt/printf.h>)

# Unity builds: the files of a test binary (and of the benchmarks) are compiled
# in batches, so the headers and the test framework's templates are compiled
# once per batch instead of once per file.
option(KORVANDI_UNITY_BUILD "Compile test and benchmark binaries in batches of files" ON)
set(KORVANDI_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of a unity build")

# Static libraries are thin archives: they name their objects instead of holding
# a second copy of them (the objects' debug information makes that a large copy).
foreach(_lang C CXX)
    set(CMAKE_${_lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${_lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
endforeach()

# lld links the large Debug binaries in a fraction of the time of GNU ld.
find_program(KORVANDI_LLD ld.lld)
if(KORVANDI_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld KORVANDI_HAVE_LLD)
    if(KORVANDI_HAVE_LLD)
        add_link_options(-fuse-ld=lld $<$<CONFIG:Debug>:-Wl,--compress-debug-sections=zlib>)
    endif()
endif()

# True when <target> links <library>, directly or through the libraries it links.
function(_korvandi_links target library out)
    set(_queue ${target})
    set(_seen)
    set(_found FALSE)
    while(_queue)
        list(POP_FRONT _queue _t)
        if(_t IN_LIST _seen OR NOT TARGET ${_t})
            continue()
        endif()
        list(APPEND _seen ${_t})
        get_target_property(_type ${_t} TYPE)
        set(_links)
        if(NOT _type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(_direct ${_t} LINK_LIBRARIES)
            if(_direct)
                list(APPEND _links ${_direct})
            endif()
        endif()
        get_target_property(_interface ${_t} INTERFACE_LINK_LIBRARIES)
        if(_interface)
            list(APPEND _links ${_interface})
        endif()
        foreach(_l IN LISTS _links)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _l "${_l}")
            if(_l STREQUAL library)
                set(_found TRUE)
                break()
            endif()
            if(TARGET ${_l})
                list(APPEND _queue ${_l})
            endif()
        endforeach()
        if(_found)
            break()
        endif()
    endwhile()
    set(${out} ${_found} PARENT_SCOPE)
endfunction()

# Precompiled headers are shared: every target whose header set and compile
# flags match reuses the header of one owner, a small object library made for
# that set (korvandi_pch_std, korvandi_pch_std_qt_qttest_gtest, ...). A
# precompiled header is a memory image of the compiler, about 80 MB for the
# standard headers and 270 MB with Qt, Qt Test and GoogleTest; one per target
# was most of a build folder. A header that a target cannot use shows as a
# -Winvalid-pch warning in its compile, which then parses the headers itself.
#
# GCC uses a precompiled header only when every macro defined where it was
# built is defined the same way where it is used, and no macro its headers
# mention is defined only where it is used (-Winvalid-pch says which). So the
# owners link no more than the libraries that put their headers in the set,
# compile options that define macros are the same for every target (-pthread
# above, Qt Test's folder macros in Dependencies.cmake), and the macros a
# target adds for itself must not appear in those headers. Position-independent
# code is part of the set: the targets linking Qt build with -fPIC, the others
# without.

# _korvandi_set_pch(<target> [<header>...] [LIBS <library>...]): registers
# <target> for a precompiled header of the standard headers plus <header...>,
# which come from the libraries in LIBS. The header is chosen at the end of the
# configure step, once every folder has named what each target links: Qt's
# headers join when the target links Qt Widgets, Qt Test's when it links Qt
# Test and fmt's when it is a library linking fmt itself (few test files use
# fmt). Extra headers without LIBS give the target a header of its own.
function(_korvandi_set_pch target)
    set_property(GLOBAL APPEND PROPERTY KORVANDI_PCH_TARGETS ${target})
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    set_property(GLOBAL PROPERTY KORVANDI_PCH_HEADERS_${target} ${ARG_UNPARSED_ARGUMENTS})
    set_property(GLOBAL PROPERTY KORVANDI_PCH_LIBS_${target} ${ARG_LIBS})
endfunction()

# _korvandi_reuse_pch(<target> <library>): <target> uses the precompiled header
# <library> uses.
function(_korvandi_reuse_pch target library)
    set_property(GLOBAL APPEND PROPERTY KORVANDI_PCH_TARGETS ${target})
    set_property(GLOBAL PROPERTY KORVANDI_PCH_FROM_${target} ${library})
endfunction()

# Gives every registered target its shared precompiled header; runs once the
# top-level CMakeLists.txt has been read.
function(_korvandi_assign_pchs)
    get_property(_targets GLOBAL PROPERTY KORVANDI_PCH_TARGETS)
    set(_pch_source ${PROJECT_BINARY_DIR}/korvandi_pch.cpp)
    file(CONFIGURE OUTPUT ${_pch_source}
        CONTENT "// The source of the targets that own the shared precompiled headers.\n")
    set(_reusing)
    foreach(_target IN LISTS _targets)
        get_property(_from GLOBAL PROPERTY KORVANDI_PCH_FROM_${_target})
        if(_from)
            list(APPEND _reusing ${_target})
            continue()
        endif()
        get_property(_extra GLOBAL PROPERTY KORVANDI_PCH_HEADERS_${_target})
        get_property(_extra_libs GLOBAL PROPERTY KORVANDI_PCH_LIBS_${_target})
        if(_extra AND NOT _extra_libs)
            _korvandi_pch_headers(${_target} _headers _libs _key)
            target_precompile_headers(${_target} PRIVATE ${_headers} ${_extra})
            set_property(GLOBAL PROPERTY KORVANDI_PCH_OWNER_${_target} ${_target})
            continue()
        endif()
        _korvandi_pch_headers(${_target} _headers _libs _key)
        foreach(_header IN LISTS _extra)
            string(REGEX REPLACE "^<(.*)>$" "\\1" _name "${_header}")
            get_filename_component(_name "${_name}" NAME_WE)
            string(MAKE_C_IDENTIFIER "${_name}" _name)
            string(APPEND _key "_${_name}")
        endforeach()
        set(_owner korvandi_pch_${_key})
        if(NOT TARGET ${_owner})
            add_library(${_owner} OBJECT EXCLUDE_FROM_ALL ${_pch_source})
            target_link_libraries(${_owner} PRIVATE ${_libs} ${_extra_libs})
            target_precompile_headers(${_owner} PRIVATE ${_headers} ${_extra})
        endif()
        target_precompile_headers(${_target} REUSE_FROM ${_owner})
        set_property(GLOBAL PROPERTY KORVANDI_PCH_OWNER_${_target} ${_owner})
    endforeach()
    foreach(_target IN LISTS _reusing)
        get_property(_from GLOBAL PROPERTY KORVANDI_PCH_FROM_${_target})
        get_property(_owner GLOBAL PROPERTY KORVANDI_PCH_OWNER_${_from})
        if(NOT _owner)
            message(FATAL_ERROR "${_target} reuses the precompiled header of ${_from}, which has none")
        endif()
        target_precompile_headers(${_target} REUSE_FROM ${_owner})
    endforeach()
endfunction()

# The header set of <target> without extra headers, the libraries whose usage
# requirements compile it, and a name for the set.
function(_korvandi_pch_headers target out_headers out_libs out_key)
    set(_headers ${KORVANDI_PCH_HEADERS})
    set(_libs)
    set(_key std)
    _korvandi_links(${target} Qt6::Widgets _widgets)
    if(_widgets)
        list(APPEND _headers ${KORVANDI_QT_PCH_HEADERS})
        list(APPEND _libs Qt6::Widgets)
        string(APPEND _key _qt)
    endif()
    _korvandi_links(${target} Qt6::Test _qttest)
    if(_qttest)
        list(APPEND _headers ${KORVANDI_QT_TEST_PCH_HEADERS})
        list(APPEND _libs Qt6::Test)
        string(APPEND _key _qttest)
        # Qt Test's header adds its network helpers when Qt Network is linked.
        _korvandi_links(${target} Qt6::Network _network)
        if(_network)
            list(APPEND _libs Qt6::Network)
            string(APPEND _key _network)
        endif()
    endif()
    get_target_property(_type ${target} TYPE)
    get_target_property(_direct ${target} LINK_LIBRARIES)
    if(_type STREQUAL "STATIC_LIBRARY" AND _direct AND "fmt::fmt" IN_LIST _direct)
        list(APPEND _headers ${KORVANDI_FMT_PCH_HEADERS})
        list(APPEND _libs fmt::fmt)
        string(APPEND _key _fmt)
    endif()
    set(${out_headers} ${_headers} PARENT_SCOPE)
    set(${out_libs} ${_libs} PARENT_SCOPE)
    set(${out_key} ${_key} PARENT_SCOPE)
endfunction()

cmake_language(DEFER CALL _korvandi_assign_pchs)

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
    COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/scripts/check-layers.py ${PROJECT_SOURCE_DIR}/src
            ${PROJECT_BINARY_DIR}/layers.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check-layers.py ${PROJECT_SOURCE_DIR}/scripts/build_check.py
            ${KORVANDI_LAYERED_SOURCES}
    COMMENT "Checking that no layer includes a header of a layer above it"
    VERBATIM)
add_custom_target(korvandi_layer_check DEPENDS ${PROJECT_BINARY_DIR}/layers.stamp)

# The size check: a file under src/ of more than 1,000 lines or a class of more
# than 1,500 stops the build unless src/size-allow-list.txt names it with its
# reason; an entry that gives none, or is no longer needed, stops it too
# (scripts/check-sizes.py, which counts classes as scripts/class-lines.py does).
add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/sizes.stamp
    COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/scripts/check-sizes.py ${PROJECT_SOURCE_DIR}/src
            ${PROJECT_SOURCE_DIR}/src/size-allow-list.txt ${PROJECT_BINARY_DIR}/sizes.stamp
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/check-sizes.py ${PROJECT_SOURCE_DIR}/scripts/class-lines.py
            ${PROJECT_SOURCE_DIR}/scripts/build_check.py
            ${PROJECT_SOURCE_DIR}/src/size-allow-list.txt ${KORVANDI_LAYERED_SOURCES}
    COMMENT "Checking that no source file or class passes its size ceiling"
    VERBATIM)
add_custom_target(korvandi_size_check DEPENDS ${PROJECT_BINARY_DIR}/sizes.stamp)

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
        _korvandi_reuse_pch(${name} ${ARG_PCH_FROM})
    else()
        _korvandi_set_pch(${name})
    endif()
    add_dependencies(${name} korvandi_layer_check korvandi_size_check)
endfunction()

# korvandi_test(<name> LIBS ...): one GoogleTest binary from every .cpp of a folder.
# A folder whose tests make objects of the system has a main.cpp that registers
# the assembly they run with (the program's or a library's) before any test;
# the others use GoogleTest's main.
function(korvandi_test name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    # Keeps what libraries write to the user's folders in a folder of the run's own.
    list(APPEND _sources ${PROJECT_SOURCE_DIR}/tests/support/test_home.cpp)
    add_executable(${name} ${_sources})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    _korvandi_set_pch(${name} <gtest/gtest.h> LIBS GTest::gtest)
    if(KORVANDI_UNITY_BUILD)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${KORVANDI_UNITY_BATCH_SIZE})
        # Xlib's macros (None, Bool, Status ...) would reach every file after
        # them in a batch: files that include X11 headers compile alone.
        foreach(_source IN LISTS _sources)
            file(STRINGS ${_source} _x11 REGEX "#include [<\"](X11/|support/x_windows\\.h|support/x_mouse\\.h)")
            if(_x11)
                set_source_files_properties(${_source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
            endif()
        endforeach()
        # GCC warns about every test fixture in an anonymous namespace once the
        # test file is no longer the main file of its compilation.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300)
endfunction()
