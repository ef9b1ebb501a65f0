#!/bin/sh
# The package's window, unpacked into a folder that stands in for /usr and run headless (a
# virtual display) as an ordinary user, reads the shipped default and keeps the place in the
# user's own file, never beside itself, even where its folder may be written.
#   package_window.sh PACKAGE.deb X11_CLOSE WORK_DIR
set -eu
deb=$1 close=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/home" "$work/xdg/Lumitra" "$work/runtime"
chmod 700 "$work/runtime"
dpkg-deb -x "$deb" "$work/root"
printf '[Main]\nLat=12.5\nLon=-45.25\n' >"$work/xdg/Lumitra/LumitraDemo.ini"
as_user=
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody:nogroup "$work/home" "$work/runtime" "$work/root/usr/bin"
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
fi
chmod u+w "$work/root/usr/bin"

Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$(cat "$work/display")

# One run of the window: shown, then asked to close as by its close button.
run_window() {
    env -i HOME="$work/home" PATH=/usr/bin:/bin DISPLAY="$display" QT_QPA_PLATFORM=xcb \
        XDG_CONFIG_DIRS="$work/xdg" XDG_RUNTIME_DIR="$work/runtime" \
        $as_user "$work/root/usr/bin/LumitraDemo" 2>"$work/window.log" &
    window=$!
    DISPLAY=$display "$close" "Lumitra Demo" 30 || { kill $window; fail "no window: $(cat "$work/window.log")"; }
    for _ in $(seq 100); do kill -0 $window 2>/dev/null || break; sleep 0.1; done
    if kill -0 $window 2>/dev/null; then kill $window; fail "the window did not close"; fi
    wait $window || fail "the window ended with status $?: $(cat "$work/window.log")"
}

user_file=$work/home/.config/Lumitra/LumitraDemo.ini
run_window
[ -f "$user_file" ] || fail "no user file; the folder holds: $(find "$work" -name '*.ini')"
[ "$(cat "$user_file")" = "$(printf '[Main]\nLat=12.5\nLon=-45.25')" ] ||
    fail "the user file holds: $(cat -A "$user_file")"
[ ! -e "$work/root/usr/bin/LumitraDemo.ini" ] || fail "settings written beside the executable"

# Once the user's file exists it is the one read: a changed default no longer counts.
printf '[Main]\nLat=1\nLon=2\n' >"$work/xdg/Lumitra/LumitraDemo.ini"
run_window
grep -q '^Lat=12.5' "$user_file" && grep -q '^Lon=-45.25' "$user_file" ||
    fail "the place was not kept: $(cat -A "$user_file")"
echo "installed window keeps its place in the user's file: ok"
