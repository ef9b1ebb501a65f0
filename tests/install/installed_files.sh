#!/bin/sh
# An install into a staging folder (DESTDIR) holds every file a Debian desktop program
# installs, and the validators accept them; the manual page of lumitra names every option
# that the help of lumitra and of its commands names; the pages of docs/ are installed, and
# the manual pages name them where they are.
#   installed_files.sh BUILD_DIR STAGE_DIR
set -eu
build=$1 stage=$2
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
usr=$stage/usr
id=org.lumitra.LumitraDemo
fail() { echo "FAIL: $*" >&2; exit 1; }

for f in bin/LumitraDemo bin/lumitra bin/lumitra-chart; do
    [ -x "$usr/$f" ] || fail "$f is not installed as a program"
done
for f in share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
         share/man/man1/lumitra.1.gz share/man/man1/lumitra-chart.1.gz share/man/man1/LumitraDemo.1.gz \
         share/doc/lumitra/copyright share/doc/lumitra/changelog.gz share/lumitra/README; do
    [ -f "$usr/$f" ] || fail "$f is not installed"
done
for size in 16 22 24 32 48 64 128 256 512; do
    icon=$usr/share/icons/hicolor/${size}x$size/apps/$id.png
    [ -f "$icon" ] || fail "no ${size}x$size icon"
    # The PNG header's width and height (bytes 17 to 24) are the icon's size.
    dims=$(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ' | sed 's/^ //')
    expected=$(printf '0 0 %d %d 0 0 %d %d' $((size / 256)) $((size % 256)) $((size / 256)) $((size % 256)))
    [ "$dims" = "$expected" ] || fail "the ${size}x$size icon is $dims"
done

desktop-file-validate "$usr/share/applications/$id.desktop" || fail "desktop-file-validate"
grep -qx "Exec=LumitraDemo" "$usr/share/applications/$id.desktop" || fail "the desktop entry does not start LumitraDemo"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "the desktop entry names another icon"
appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
    fail "appstreamcli validate: $(appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml")"
version=$("$usr/bin/lumitra" --version | sed 's/^lumitra //')
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" ||
    fail "the AppStream release is not version $version"
zcat "$usr/share/doc/lumitra/changelog.gz" | head -1 | grep -q "^lumitra ($version)" ||
    fail "the changelog's latest entry is not version $version"
[ -f "$usr/share/doc/lumitra/CHANGELOG.md" ] || fail "share/doc/lumitra/CHANGELOG.md is not installed"
latest=$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$usr/share/doc/lumitra/CHANGELOG.md" | head -1)
[ "$latest" = "$version" ] || fail "CHANGELOG.md's latest entry is version '$latest', not $version"

# man --warnings exits 0 even on an undefined macro: anything on standard error fails.
for page in lumitra lumitra-chart LumitraDemo; do
    warnings=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings $page.1: $warnings"
done
page=$(MANWIDTH=200 man -l "$usr/share/man/man1/lumitra.1.gz" 2>/dev/null | col -b)
for option in $({ "$usr/bin/lumitra" --help; "$usr/bin/lumitra" almanac --help;
                  "$usr/bin/lumitra" batch --help; "$usr/bin/lumitra" chart --help;
                  "$usr/bin/lumitra" zones --help; } |
                grep -o -- '--[a-z][a-z-]*' | sort -u); do
    printf '%s\n' "$page" | grep -q -- "$option" || fail "lumitra.1 does not name $option"
done
# Every command that the usage names, in the manual page's synopsis.
for verb in $("$usr/bin/lumitra" --help | sed -n 's/^ *lumitra \([a-z][a-z]*\) .*/\1/p' | sort -u); do
    printf '%s\n' "$page" | sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' | grep -q "lumitra $verb" ||
        fail "the synopsis of lumitra.1 does not name lumitra $verb"
done
# The documents: every page of docs/ is installed beside the copyright, the page of JSON keys
# and CSV columns among them, with every page and picture that a page links to; and the
# manual pages name them by the path they are installed at.
docs=$usr/share/doc/lumitra
for f in commands json-and-csv models batch charts settings performance testing; do
    [ -f "$docs/$f.md" ] || fail "share/doc/lumitra/$f.md is not installed"
done
for f in "$docs"/*.md; do
    for target in $(grep -o '\]([^)]*)' "$f" | sed 's/^](//; s/)$//; s/#.*//' | grep -v -e '^[a-z]*:' -e '^$' | sort -u); do
        [ -f "$docs/$target" ] || fail "$(basename "$f") links to $target, which is not installed"
    done
done
printf '%s\n' "$page" | grep -qF "/usr/share/doc/lumitra/json-and-csv.md lists its keys" ||
    fail "lumitra.1 does not name /usr/share/doc/lumitra/json-and-csv.md for the JSON keys"
for named in $(for p in lumitra lumitra-chart LumitraDemo; do
                   MANWIDTH=200 man -l "$usr/share/man/man1/$p.1.gz" 2>/dev/null | col -b
               done | grep -o '/usr/share/doc/lumitra/[a-z-]*\.md' | sort -u); do
    [ -f "$stage$named" ] || fail "a manual page names $named, which is not installed"
done
for status in 0 1 2; do
    printf '%s\n' "$page" | sed -n '/^EXIT STATUS/,/^[A-Z]/p' | grep -q "^ *$status  " ||
        fail "lumitra.1 does not give exit status $status"
done
echo "installed files and validators: ok"
