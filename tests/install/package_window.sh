#!/bin/sh
# The package's window, unpacked into a folder that stands in for /usr and run headless (a
# virtual display) as an ordinary user, reads the shipped default and keeps the place in the
# user's own file, never beside itself, even where its folder may be written.
#   package_window.sh PACKAGE.deb X11_CLOSE
# Run by root, the window runs as nobody. Its files live in a fresh folder under $TMPDIR (or
# /tmp) that the user nobody can enter, whatever folder the package was built in, removed
# at the end. A failure says what the test found: the window's standard error, the windows on
# the display, whether the user can reach and write its home, and the settings files there.
set -eu
deb=$1 close=$2
umask 022
work=$(mktemp -d "${TMPDIR:-/tmp}/lumitra-package-window.XXXXXX")
work=$(cd "$work" && pwd)
chmod 755 "$work"
xvfb='' window=''
finish() {
    [ -z "$window" ] || { kill "$window" 2>/dev/null || true; wait "$window" 2>/dev/null || true; }
    [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; }
    rm -rf "$work"
}
trap finish EXIT
trap 'exit 1' HUP INT PIPE TERM

as_user='' user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    user=nobody
fi
home=$work/home
user_file=$home/.config/Lumitra/LumitraDemo.ini

# The first folder on the way to the path that the user may not enter, if any.
closed_folder() {
    rest=${1#/} dir=
    while [ -n "$rest" ]; do
        dir=$dir/${rest%%/*}
        case $rest in */*) rest=${rest#*/} ;; *) rest= ;; esac
        $as_user test -x "$dir" || { echo "$dir"; return 0; }
    done
}

# What the user can do with its home, in words.
home_state() {
    closed=$(closed_folder "$home")
    if [ -n "$closed" ]; then
        echo "$user cannot enter $closed, on the way to its home $home"
    elif $as_user test -w "$home"; then
        echo "$user can reach and write its home $home"
    else
        echo "$user can reach its home $home but not write it: $(ls -ld "$home")"
    fi
}

report() {
    echo "the window's standard error:"
    if [ ! -e "$work/window.log" ]; then
        echo "  (none: the window was not started)"
    elif [ ! -s "$work/window.log" ]; then
        echo "  (empty)"
    else
        sed 's/^/  /' "$work/window.log"
    fi
    if [ -n "${display:-}" ]; then
        echo "the display $display shows:"
        DISPLAY=$display "$close" --list 2>&1 | sed 's/^/  /'
    fi
    home_state
    echo "the settings files under $work:"
    find "$work" -name '*.ini' >"$work/found" 2>&1 || true
    [ -s "$work/found" ] || echo "  (none)"
    while IFS= read -r f; do
        echo "  $(ls -l "$f")"
        sed 's/^/    /' "$f"
    done <"$work/found"
}

fail() {
    { echo "FAIL: $*"; report; } >&2
    exit 1
}

# Waits up to a minute, in tenths of a second, for the command to succeed: generous, for a
# machine that is busy with other work; it ends as soon as the command succeeds.
within_a_minute() {
    deadline=$(($(date +%s) + 61)) # whole seconds: at least 60 s
    until "$@"; do
        [ "$(date +%s)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

mkdir -p "$home" "$work/xdg/Lumitra" "$work/runtime"
chmod 700 "$work/runtime"
dpkg-deb -x "$deb" "$work/root"
printf '[Main]\nLat=12.5\nLon=-45.25\n' >"$work/xdg/Lumitra/LumitraDemo.ini"
if [ -n "$as_user" ]; then
    chown -R nobody:nogroup "$home" "$work/runtime" "$work/root/usr/bin"
fi
chmod u+w "$work/root/usr/bin"
[ -z "$(closed_folder "$work/root/usr/bin")" ] && $as_user test -w "$home" ||
    fail "the window's folders are not open to $user (they are made under ${TMPDIR:-/tmp})"

Xvfb -displayfd 3 -ac -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
numbered_or_ended() { [ -s "$work/display" ] || ! kill -0 "$xvfb" 2>/dev/null; }
within_a_minute numbered_or_ended && [ -s "$work/display" ] || {
    kill -0 "$xvfb" 2>/dev/null && state="was still running after 60 s" || state="had ended"
    fail "Xvfb gave no display number (it $state); its log: $(cat "$work/xvfb.log")"
}
display=:$(cat "$work/display")

running() { kill -0 "$window" 2>/dev/null; }
ended() { ! running; }

# One run of the window: shown, then asked to close as by its close button.
run_window() {
    env -i HOME="$home" PATH=/usr/bin:/bin DISPLAY="$display" QT_QPA_PLATFORM=xcb \
        XDG_CONFIG_DIRS="$work/xdg" XDG_RUNTIME_DIR="$work/runtime" \
        $as_user "$work/root/usr/bin/LumitraDemo" 2>"$work/window.log" &
    window=$!
    shown=0
    DISPLAY=$display "$close" "Lumitra Demo" 60 2>"$work/close.log" || shown=$?
    if [ "$shown" -ne 0 ]; then
        running && state="still running" || state="no longer running"
        fail "no window \"Lumitra Demo\" came up (the window is $state): $(cat "$work/close.log")"
    fi
    within_a_minute ended ||
        fail "the window was still running 60 s after it was asked to close"
    status=0
    wait "$window" || status=$?
    window=
    [ "$status" -eq 0 ] || fail "the window ended with status $status"
}

run_window
[ -f "$user_file" ] || fail "no user file $user_file"
[ "$(cat "$user_file")" = "$(printf '[Main]\nLat=12.5\nLon=-45.25')" ] ||
    fail "the user file holds: $(cat -A "$user_file")"
[ ! -e "$work/root/usr/bin/LumitraDemo.ini" ] || fail "settings written beside the executable"

# Once the user's file exists it is the one read: a changed default no longer counts.
printf '[Main]\nLat=1\nLon=2\n' >"$work/xdg/Lumitra/LumitraDemo.ini"
run_window
grep -q '^Lat=12.5' "$user_file" && grep -q '^Lon=-45.25' "$user_file" ||
    fail "the place was not kept: $(cat -A "$user_file")"
echo "installed window keeps its place in the user's file: ok"
