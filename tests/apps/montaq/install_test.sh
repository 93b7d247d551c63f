#!/usr/bin/env bash
# Installs the built program into a scratch tree (DESTDIR) and checks what
# the desktop sees of it: the layout, the desktop entry, the file types
# against a copy of the MIME database, the manual page, and the installed
# program answering its command line without a display.
#   install_test.sh <build folder> <scratch folder>
set -euo pipefail
build=$1
scratch=$2
prefix=/opt/montaq-test
rm -rf "$scratch"
mkdir -p "$scratch"
root=$scratch/root
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$scratch/install.log"
tree=$root$prefix

for f in bin/montaq lib/montaq/MontaqRes.so lib/montaq/NoxDVOutLib.so lib/montaq/MontaqSound.so \
         "share/montaq/Presets/DV NTSC 48 kHz.mtp" "share/montaq/Presets/DV NTSC 32 kHz.mtp" \
         "share/montaq/Presets/DV PAL 48 kHz.mtp" "share/montaq/Presets/DV PAL 32 kHz.mtp" \
         share/applications/montaq.desktop share/mime/packages/montaq.xml \
         share/man/man1/montaq.1; do
  [ -f "$tree/$f" ] || fail "$f is not installed"
done
[ -x "$tree/bin/montaq" ] || fail "bin/montaq cannot be run"
[ -n "$(find "$tree/lib/montaq" -name '*.mfx' -o -name '*.hfx' | head -1)" ] ||
  fail "no effect module under lib/montaq"
for size in 16 32 48 64 128 256; do
  [ -f "$tree/share/icons/hicolor/${size}x$size/apps/montaq.png" ] || fail "no ${size}px icon"
done
# The shipped presets are read-only.
[ -z "$(find "$tree/share/montaq/Presets" -type f -perm /222)" ] || fail "a shipped preset is writable"

desktop-file-validate "$tree/share/applications/montaq.desktop" || fail "desktop entry"

# The file types, in a copy of the system's MIME database with ours added.
mimedb=$scratch/mimedb
mkdir -p "$mimedb/mime/packages" "$scratch/empty"
cp /usr/share/mime/packages/*.xml "$mimedb/mime/packages/"
cp "$tree/share/mime/packages/montaq.xml" "$mimedb/mime/packages/"
update-mime-database "$mimedb/mime" >/dev/null 2>&1 || fail "update-mime-database"
mkdir -p "$scratch/files"
for name in Show.mtq Old.KPQ Older.wpq "DV PAL 48 kHz.mtp"; do
  printf 'not much' >"$scratch/files/$name"
done
query() {
  XDG_CURRENT_DESKTOP=GNOME XDG_DATA_DIRS=$mimedb XDG_DATA_HOME=$scratch/empty \
    xdg-mime query filetype "$1"
}
for name in Show.mtq Old.KPQ Older.wpq; do
  got=$(query "$scratch/files/$name")
  [ "$got" = application/x-montaq-project ] || fail "$name is '$got'"
done
got=$(query "$scratch/files/DV PAL 48 kHz.mtp")
[ "$got" = application/x-montaq-preset ] || fail "a preset is '$got'"
grep -q 'MimeType=application/x-montaq-project;' "$tree/share/applications/montaq.desktop" ||
  fail "the desktop entry does not open projects"

# The manual page reads without warnings and tells what matters.
page=$(MANWIDTH=80 man --warnings -l "$tree/share/man/man1/montaq.1" 2>"$scratch/man.err")
[ ! -s "$scratch/man.err" ] || fail "man page warnings: $(cat "$scratch/man.err")"
for word in --help --version MONTAQ_DV_BACKEND MONTAQ_SIM_TAPE MONTAQ_CONFIG_HOME \
            XDG_DATA_HOME Presets Work; do
  grep -q -e "$word" <<<"$page" || fail "the man page says nothing of $word"
done

# The installed program, without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/bin/montaq" --version) ||
  fail "--version ended with $?"
[[ $out == "montaq "* ]] || fail "--version said '$out'"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/bin/montaq" --no-such-option 2>/dev/null
status=$?
set -e
[ $status -eq 2 ] || fail "an unknown option ended with $status"

# The installed interchange dump tool finds its library by its own run path.
out=$(env -u LD_LIBRARY_PATH "$tree/bin/omfdump" "$tree/share/montaq/Presets/DV PAL 48 kHz.mtp") ||
  fail "omfdump ended with $?"
[[ $out == *"revision 1.x"* ]] || fail "omfdump said '$out'"
echo "installed program checked"
