#!/usr/bin/env bash
# Writes Debian's source of the installed cpp-httplib, split into httplib.h and
# httplib.cc the way the package builds its library, to the folder given. The
# ThreadSanitizer build compiles that httplib.cc with its own flags: the
# packaged library is not instrumented, so ThreadSanitizer would not see its
# locks and would report races that are none.
#
# The source list lives in a temporary folder, so the machine's apt set-up is
# left as it is. The split header must equal the installed one, or the build
# would mix two versions of the library.
set -euo pipefail
out=${1:?usage: fetch-httplib-source.sh <folder>}

version=$(dpkg-query -W -f='${Version}' libcpp-httplib-dev)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$work/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $codename main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $codename-security main
EOF
mkdir -p "$work/lists/partial" "$work/src"
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o "Dir::Etc::SourceParts=$work/none"
    -o "Dir::State::Lists=$work/lists" -o "APT::Sandbox::User=root" -qq)
apt-get "${apt_options[@]}" update
(cd "$work/src" && apt-get "${apt_options[@]}" source --download-only "cpp-httplib=$version" >/dev/null)
# apt-get checked the files against the signed Sources index; the key of the
# .dsc's own signature is not on the machine, so dpkg-source's warning is kept
# out of the way unless unpacking fails.
if ! dpkg-source -x "$work"/src/cpp-httplib_*.dsc "$work/tree" >"$work/unpack.log" 2>&1; then
    cat "$work/unpack.log" >&2
    exit 1
fi

mkdir -p "$out"
(cd "$work/tree" && python3 ./split.py --out "$work/split" >/dev/null)
if ! cmp -s "$work/split/httplib.h" /usr/include/httplib.h; then
    echo "Debian's cpp-httplib $version source does not match /usr/include/httplib.h" >&2
    exit 1
fi
cp "$work/split/httplib.h" "$work/split/httplib.cc" "$out/"
echo "cpp-httplib $version source in $out"
