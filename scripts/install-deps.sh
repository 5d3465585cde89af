#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the test servers need.
# Only missing packages are installed, so a second run costs a dpkg query.
# With the argument "bench" it also installs the programs the benchmarks
# measure ours against (ffmpeg, Liquidsoap, nginx).
set -euo pipefail

PACKAGES=(
    # tool chain
    build-essential cmake ninja-build ccache pkg-config gettext git python3
    # lld links the Debug binaries several times faster than GNU ld
    lld
    # clang and libFuzzer for the fuzz targets
    clang libclang-rt-14-dev
    # GUI
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6sql6-sqlite
    # fonts of the metrics of the skins' Arial and Arial Narrow (Liberation Sans, Sans Narrow)
    fonts-liberation
    # audio decoding, output, processing and encoding
    libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
    portaudio19-dev libjack-jackd2-dev libsoundtouch-dev libmp3lame-dev
    libvorbis-dev libogg-dev libflac-dev libshout-dev libtag1-dev libebur128-dev liblilv-dev
    # the LV2 plug-in editors embedded in our dialogs
    libsuil-dev
    # LV2 effects that the plug-in host tests run; x42's compressor has an X11
    # editor for the editor dialog's test under Xvfb
    swh-lv2 x42-plugins
    # databases
    libsqlite3-dev libpq-dev libsoci-dev libboost-dev libsoci-mysql4.0 libsoci-firebird4.0
    # ODBC for the SQL Server back end (FreeTDS); psqlODBC runs its tests on PostgreSQL
    unixodbc-dev tdsodbc odbc-postgresql
    # formats, text, network
    libpugixml-dev nlohmann-json3-dev libfmt-dev libpcre2-dev libcurl4-openssl-dev
    libcpp-httplib-dev libssl-dev zlib1g-dev libjpeg-dev
    # hardware and desktop
    librtmidi-dev libhidapi-dev libsdl2-dev libx11-dev libasound2-dev
    # tests and benchmarks (XTest and xdotool type keys on Xvfb)
    libgtest-dev libgmock-dev libbenchmark-dev libxtst-dev xdotool
    # the load that make test-under-load runs the tests beside
    stress-ng
    # the desktop's file type tools the file extensions page writes for
    xdg-utils shared-mime-info desktop-file-utils
    # the reference compiler the script interpreter's output is compared with
    fp-compiler
    # the stream encoders the streaming connections start
    lame vorbis-tools
    # servers started by tests
    postgresql mariadb-server icecast2 jackd2 jack-tools socat xvfb xauth
    # a session bus of the test run's own (dbus-run-session)
    dbus-daemon
)
if [[ "${1:-}" == bench ]]; then
    PACKAGES+=(ffmpeg liquidsoap nginx-light)
fi

missing=()
for p in "${PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=()
[[ $(id -u) -eq 0 ]] || SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
