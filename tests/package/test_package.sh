#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from a build tree, has lintian check it, unpacks
# it into a scratch root and checks what it holds and depends on, and that
# cmake --install puts the same files in the same places; then starts the
# unpacked program on an X server of its own and waits for its window.
# Usage: test_package.sh BUILD_DIR VERSION
set -eu
build=$1
version=$2

scratch=$(mktemp -d)
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
    cat "$scratch/cpack.log" >&2
    fail "cpack could not build the package"
fi
deb="$scratch/out/wavoria_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$scratch/out")"

# Debian's own checks: no error and no warning, only informational tags.
command -v lintian >/dev/null || fail "lintian is missing: scripts/install-deps --with-tests installs it"
status=0
lintian --display-info --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 || status=$?
cat "$scratch/lintian.log"
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings, or could not check (status $status)"

[ "$(dpkg-deb -f "$deb" Package)" = wavoria ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "package version $(dpkg-deb -f "$deb" Version), project version $version"

# Every dependency is a package this machine has, in a version it satisfies,
# and those the program needs beyond what it links are among them.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=""
while read -r name relation wanted; do
    names="$names $name"
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null)" = installed ] ||
        fail "depends on $name, which is no installed package"
    installed=$(dpkg-query -W -f='${Version}' "$name")
    if [ -n "$relation" ]; then
        relation=$(echo "$relation" | tr -d '(')
        wanted=$(echo "$wanted" | tr -d ')')
        dpkg --compare-versions "$installed" "$relation" "$wanted" ||
            fail "depends on $name $relation $wanted, installed is $installed"
    fi
done <<EOF
$(echo "$depends" | tr ',' '\n')
EOF
# Debian 13 renamed Qt's libraries for the 64-bit time transition (t64).
for needed in sox fonts-liberation qt6-qpa-plugins qt6-wayland libqt6core6 libqt6gui6 libqt6widgets6; do
    case " $names " in
    *" $needed "* | *" ${needed}t64 "*) ;;
    *) fail "Depends lacks $needed" ;;
    esac
done
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-translations-l10n ] ||
    fail "Recommends: $(dpkg-deb -f "$deb" Recommends), not qt6-translations-l10n"

root="$scratch/root"
dpkg -x "$deb" "$root"
expected="./usr/bin/wavoria
./usr/share/applications/org.wavoria.wavoria.desktop
./usr/share/doc/wavoria/changelog.gz
./usr/share/doc/wavoria/copyright
./usr/share/icons/hicolor/128x128/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/16x16/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/22x22/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/24x24/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/256x256/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/32x32/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/48x48/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/64x64/apps/org.wavoria.wavoria.png
./usr/share/icons/hicolor/scalable/apps/org.wavoria.wavoria.svg
./usr/share/man/man1/wavoria.1.gz"
# The metainfo, which AppStream 1.0 takes only with a home page, comes with one.
homepage=$(dpkg-deb -f "$deb" Homepage)
metainfo="$root/usr/share/metainfo/org.wavoria.wavoria.metainfo.xml"
if [ -n "$homepage" ]; then
    expected="$expected
./usr/share/metainfo/org.wavoria.wavoria.metainfo.xml"
fi
files=$(cd "$root" && find . ! -type d | sort)
[ "$files" = "$expected" ] || fail "the package holds
$files
rather than
$expected"
[ -x "$root/usr/bin/wavoria" ] || fail "usr/bin/wavoria is not executable"

cmake --install "$build" --prefix "$scratch/installed" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    fail "cmake --install"
}
installed=$(cd "$scratch/installed" && find . ! -type d | sed 's|^\./|./usr/|' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install puts
$installed
where the package has
$expected"

# The manual page, the history and the metainfo name the same release, and
# the manual page and the copyright file the same copyright holder.
doc="$root/usr/share/doc/wavoria"
man="$root/usr/share/man/man1/wavoria.1.gz"
read -r released man_version <<EOF
$(zcat "$man" | sed -n 's/^\.TH WAVORIA 1 \([^ ]*\) "Wavoria \([^"]*\)".*/\1 \2/p')
EOF
[ "$man_version" = "$version" ] || fail "the manual page is of version \"$man_version\", the package $version"
entry=$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Version)
# The day as the entry writes it, in its own time zone.
entry_day=$(date -d "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l - -S Date | cut -d ' ' -f 2-4)" +%F)
[ "$entry $entry_day" = "$version $released" ] ||
    fail "the changelog's latest entry is version $entry of $entry_day, not $version of $released"
[ -f "$metainfo" ] || metainfo="$build/data/org.wavoria.wavoria.metainfo.xml"
release=$(grep -m 1 '<release ' "$metainfo" | tr -s ' ')
[ "$release" = " <release version=\"$version\" date=\"$released\"/>" ] ||
    fail "the metainfo's latest release is \"$release\", not $version of $released"
holder=$(sed -n 's/^Copyright: //p' "$doc/copyright")
[ -n "$holder" ] || fail "the copyright file names no copyright holder"
zcat "$man" | grep -qxF "Copyright $holder." ||
    fail "the manual page does not name the copyright holder \"$holder\""
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" ||
    fail "the copyright file is not in the machine-readable format"
# Compressed without name or time, so that the same sources give the same package.
for gz in "$doc/changelog.gz" "$man"; do
    [ "$(od -An -tu4 -j4 -N4 "$gz" | tr -d ' ')" = 0 ] || fail "$gz holds a time stamp"
done

# A home page, when the build was given one, is the package's and the
# metainfo's alike; without one, neither names any.
named=$(sed -n 's|^ *<url type="homepage">\(.*\)</url>$|\1|p' "$metainfo")
[ "$homepage" = "$named" ] ||
    fail "the package's Homepage is \"$homepage\", the metainfo's \"$named\""

# The entry, the description and the icon as installed, and that they name
# each other.
desktop-file-validate "$root/usr/share/applications/org.wavoria.wavoria.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"

mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
read -r display <"$scratch/display" || true
[ -n "$display" ] || {
    cat "$scratch/xvfb.log" >&2
    fail "Xvfb did not start"
}
export DISPLAY=":$display"

mkdir -m 700 "$scratch/home" "$scratch/runtime"
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" QT_QPA_PLATFORM=xcb \
    "$root/usr/bin/wavoria" >"$scratch/wavoria.log" 2>&1 &
program=$!

# The main window is mapped with the window class the desktop entry names.
wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/org.wavoria.wavoria.desktop")
window=""
tries=0
while [ -z "$window" ]; do
    kill -0 "$program" 2>/dev/null || {
        cat "$scratch/wavoria.log" >&2
        fail "the installed program ended before showing its window"
    }
    tries=$((tries + 1))
    [ "$tries" -le 200 ] || {
        xwininfo -root -tree >&2
        fail "no window titled Wavoria of class $wm_class appeared"
    }
    sleep 0.1
    for id in $(xwininfo -root -tree | grep -F "\"Wavoria\": (\"$wm_class\" " | awk '{ print $1 }'); do
        xwininfo -id "$id" | grep -q 'Map State: IsViewable' && window=$id
    done
done
echo "window $window: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' \n' ' ')"

kill "$program"
wait "$program" 2>/dev/null || true
program=""
echo "PASS"
