#!/bin/sh
# Builds the Debian package from a build tree, unpacks it into a scratch root
# and checks what it holds and depends on; then starts the unpacked program on
# an X server of its own and waits for its window.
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
for needed in sox fonts-liberation qt6-qpa-plugins qt6-wayland libqt6core6 libqt6gui6 libqt6widgets6; do
    case " $names " in
    *" $needed "*) ;;
    *) fail "Depends lacks $needed" ;;
    esac
done
[ "$(dpkg-deb -f "$deb" Recommends)" = qt6-translations-l10n ] ||
    fail "Recommends: $(dpkg-deb -f "$deb" Recommends), not qt6-translations-l10n"

root="$scratch/root"
dpkg -x "$deb" "$root"
expected="./usr/bin/wavoria
./usr/share/applications/org.wavoria.Wavoria.desktop
./usr/share/icons/hicolor/scalable/apps/org.wavoria.Wavoria.svg
./usr/share/metainfo/org.wavoria.Wavoria.metainfo.xml"
files=$(cd "$root" && find . ! -type d | sort)
[ "$files" = "$expected" ] || fail "the package holds
$files
rather than
$expected"
[ -x "$root/usr/bin/wavoria" ] || fail "usr/bin/wavoria is not executable"

# The entry, the description and the icon as installed, and that they name
# each other.
desktop-file-validate "$root/usr/share/applications/org.wavoria.Wavoria.desktop" ||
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
wm_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/org.wavoria.Wavoria.desktop")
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
