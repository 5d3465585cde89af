# Every third-party library the system links, found once here. A missing library
# stops the configure step, so later code only has to link the targets below.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Intl REQUIRED)

find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Sql Svg Test)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(pugixml REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(fmt REQUIRED)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(JPEG REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(X11 REQUIRED)
find_package(ALSA REQUIRED)
find_package(SDL2 REQUIRED)
include(GoogleTest)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
pkg_check_modules(SHOUT REQUIRED IMPORTED_TARGET shout)
pkg_check_modules(LAME REQUIRED IMPORTED_TARGET lame)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
pkg_check_modules(FLAC REQUIRED IMPORTED_TARGET flac)
pkg_check_modules(SOUNDTOUCH REQUIRED IMPORTED_TARGET soundtouch)
pkg_check_modules(TAGLIB REQUIRED IMPORTED_TARGET taglib)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# ThreadSanitizer sees only instrumented code. Debian's compiled cpp-httplib is
# not, so the locks it takes between its threads are invisible and reported as
# races. Under thread sanitizing the library is compiled here from Debian's
# source of the installed version, with the flags of the package's own build,
# and linked in place of the shared library; the header stays the installed one.
if("thread" IN_LIST _sanitizers)
    set(_httplib_source ${PROJECT_BINARY_DIR}/cpp-httplib)
    if(NOT EXISTS ${_httplib_source}/httplib.cc)
        execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-httplib-source.sh ${_httplib_source}
                        RESULT_VARIABLE _httplib_fetched)
        if(NOT _httplib_fetched EQUAL 0)
            message(FATAL_ERROR "Could not fetch cpp-httplib's source for the ThreadSanitizer build")
        endif()
    endif()
    pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
    add_library(korvandi_httplib_instrumented STATIC ${_httplib_source}/httplib.cc)
    target_compile_options(korvandi_httplib_instrumented PRIVATE ${HTTPLIB_CFLAGS_OTHER} -w)
    target_compile_definitions(korvandi_httplib_instrumented PRIVATE CPPHTTPLIB_USE_POLL)
    target_link_libraries(korvandi_httplib_instrumented PUBLIC OpenSSL::SSL OpenSSL::Crypto ZLIB::ZLIB
                          PkgConfig::BROTLI Threads::Threads)
    set_target_properties(PkgConfig::HTTPLIB PROPERTIES INTERFACE_LINK_LIBRARIES korvandi_httplib_instrumented)
endif()
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
pkg_check_modules(LILV REQUIRED IMPORTED_TARGET lilv-0)
# Plug-in editors: suil embeds an LV2 plug-in's X11 editor in our windows.
pkg_check_modules(SUIL REQUIRED IMPORTED_TARGET suil-0)

# Qt Test defines the build and source folders of each target that links it, for
# QTEST_MAIN and QFINDTESTDATA, which the GoogleTest binaries do not use. Its
# headers test those macros, so with them every GUI test binary would need a
# precompiled header of its own.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)

# PCRE2 is used through its 8-bit API only.
set_property(TARGET PkgConfig::PCRE2 APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS PCRE2_CODE_UNIT_WIDTH=8)

# SOCI ships neither a CMake package nor a pkg-config file. Its headers include Boost.
find_path(SOCI_INCLUDE_DIR soci/soci.h REQUIRED)
find_package(Boost REQUIRED)
add_library(korvandi_soci INTERFACE)
target_include_directories(korvandi_soci INTERFACE ${SOCI_INCLUDE_DIR})
target_link_libraries(korvandi_soci INTERFACE Boost::headers)
foreach(_backend core sqlite3 postgresql odbc mysql)
    find_library(SOCI_${_backend}_LIBRARY soci_${_backend} REQUIRED)
    target_link_libraries(korvandi_soci INTERFACE ${SOCI_${_backend}_LIBRARY})
endforeach()
add_library(Soci::soci ALIAS korvandi_soci)
