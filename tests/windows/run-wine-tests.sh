#!/bin/sh
# The Windows console build, tested under wine: cross-builds the windows
# preset, runs its portable suite, then runs the programs from outside as
# a user would: a headless patch of the stand-in QBASIC.EXE that must be
# byte for byte the POSIX build's, the same patch inside a floppy image
# (read back with mtools, checked by fsck.fat), a headless whole
# installation from the installation disk, and the console in a tmux pane
# (the introduction's texts on the screen, Esc ending with status 0; the
# attributes read back in-process, as wine's terminal output loses some
# background colours; the console's keys and its pace of questions
# in-process; a console too small refused). Then the release's
# zip (the windows-release preset) as a user gets it: unpacked, its
# SELMASK.EXE patches as the POSIX build does, its INSTALL.EXE installs
# from the zip's folder.
#
# Needs the POSIX build (build/, for the stand-in, its patch and the floppy
# writer), the MinGW-w64 cross compiler, wine, tmux, mtools and dosfstools;
# installs nothing. Uses WINEPREFIX when set, otherwise a temporary prefix
# made for this run.
set -eu
cd "$(dirname "$0")/../.."
source_dir=$(pwd)

scratch=$(mktemp -d /tmp/selmask-wine-XXXXXX)
tmux_socket="$scratch/tmux.sock"
cleanup() {
  tmux -S "$tmux_socket" kill-server 2>/dev/null || true
  if [ -n "${own_prefix:-}" ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$scratch/prefix"
  own_prefix=1
fi
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG

step() {
  printf '== %s\n' "$1"
  step_start=$(date +%s)
}
step_done() {
  printf '   %s s\n' "$(($(date +%s) - step_start))"
}
fail() {
  echo "run-wine-tests: $*" >&2
  exit 1
}

step "wine prefix"
wineboot -i >/dev/null 2>&1 || true
step_done

step "cross-build (windows preset)"
cmake --preset windows ${WINDOWS_CMAKE_ARGS:-} >/dev/null
cmake --build --preset windows
step_done
exe_dir="$source_dir/build-windows"
for exe in selmask/selmask.exe install/program/install.exe; do
  printf '   %s: %s bytes\n' "$exe" "$(stat -c %s "$exe_dir/$exe")"
done

step "portable suite under wine"
# Under load wine now and then fails to start a process (a test ends in
# no time with no output, or a program it runs never starts): a test that
# fails is run once more, and only a second failure counts.
ctest --preset windows -j 8 --repeat until-pass:2
step_done

# A Windows path on wine's drive Z:, which is the POSIX root.
on_z() { printf 'Z:%s' "$1" | tr / '\\'; }

# The headless patch of the stand-in by the POSIX build and by SELMASK.EXE
# (its path the argument), in folders under $scratch/$2: the same bytes.
[ -x build/selmask/demo/make_demo_qbasic ] && [ -x build/selmask/selmask ] ||
  cmake --build --preset default --target make_demo_qbasic selmask >/dev/null
keys='{Enter}{Ctrl-X}BAS{Enter}{Until:Press any key}x'
check_patch() {
  for host in posix windows; do
    mkdir -p "$scratch/$2/$host/C/DOS"
    build/selmask/demo/make_demo_qbasic "$scratch/$2/$host/C/DOS/QBASIC.EXE"
  done
  (cd "$scratch/$2/posix/C" && DOS_SCREEN=headless DOS_KEYS="$keys" DOS_DRIVE_C="$scratch/$2/posix/C" \
    DOS_PATH='C:\DOS' "$source_dir/build/selmask/selmask") || fail "the POSIX selmask failed"
  (cd "$scratch/$2/windows/C" && DOS_SCREEN=headless DOS_KEYS="$keys" DOS_DRIVE_C="$(on_z "$scratch/$2/windows/C")" \
    DOS_PATH='C:\DOS' wine "$1") || fail "$1 failed"
  for name in QBASIC.EXE QBASIC.BAK; do
    cmp "$scratch/$2/posix/C/DOS/$name" "$scratch/$2/windows/C/DOS/$name" || fail "$name differs"
  done
  cmp -s "$scratch/$2/windows/C/DOS/QBASIC.EXE" "$scratch/$2/windows/C/DOS/QBASIC.BAK" && fail "nothing was patched"
  echo "   QBASIC.EXE and QBASIC.BAK equal"
}

step "headless patch, byte for byte the POSIX build's"
check_patch "$exe_dir/selmask/selmask.exe" build
step_done

step "headless patch on a floppy image, byte for byte the folder run's"
[ -x build/platform/fat/tools/make_floppy_image ] ||
  cmake --build --preset default --target make_floppy_image >/dev/null
mkdir -p "$scratch/image-source"
build/selmask/demo/make_demo_qbasic "$scratch/image-source/QBASIC.EXE"
for host in posix windows; do
  build/platform/fat/tools/make_floppy_image "$scratch/$host.img" "$scratch/image-source/QBASIC.EXE" >/dev/null
done
(cd "$scratch" && DOS_SCREEN=headless DOS_KEYS="$keys" DOS_DRIVE_C="$scratch/posix.img" DOS_CWD='C:\' \
  DOS_PATH='C:\' "$source_dir/build/selmask/selmask") || fail "the POSIX selmask failed on the image"
(cd "$scratch" && DOS_SCREEN=headless DOS_KEYS="$keys" DOS_DRIVE_C="$(on_z "$scratch/windows.img")" DOS_CWD='C:\' \
  DOS_PATH='C:\' wine "$exe_dir/selmask/selmask.exe") || fail "SELMASK.EXE failed on the image"
for host in posix windows; do
  for name in QBASIC.EXE QBASIC.BAK; do
    MTOOLS_SKIP_CHECK=1 mcopy -n -i "$scratch/$host.img" "::$name" "$scratch/$host-$name"
    cmp "$scratch/build/windows/C/DOS/$name" "$scratch/$host-$name" || fail "$name on the $host image differs"
  done
  fsck.fat -n "$scratch/$host.img" >/dev/null || fail "fsck.fat finds the $host image damaged"
done
echo "   QBASIC.EXE and QBASIC.BAK on both images equal the folder run's; fsck.fat finds them clean"
step_done

# A headless whole installation by INSTALL.EXE from its own folder (the
# argument) onto a folder drive C: under $scratch/$2: both files as they
# are in the folder, AUTOEXEC.BAT with the PATH line.
check_install() {
  drive_c="$scratch/$2/C"
  mkdir -p "$drive_c"
  printf '@ECHO OFF\r\nPATH C:\\DOS\r\n' >"$drive_c/AUTOEXEC.BAT"
  (cd "$1" && DOS_SCREEN=headless DOS_DRIVE_C="$(on_z "$drive_c")" DOS_DRIVE_D="$(on_z "$1")" \
    DOS_PATH='C:\DOS' \
    DOS_KEYS='{Enter}{Enter}{Enter}{Until:create it}y{Until:AUTOEXEC.BAT'"'"' file?}y{Until:sucessfully updated}x' \
    wine "$1/INSTALL.EXE") || fail "$1/INSTALL.EXE failed"
  for name in SELMASK.EXE SELMASK.DOC; do
    cmp "$1/$name" "$drive_c/KESTOR/$name" || fail "$name was not installed whole"
  done
  printf '@ECHO OFF\r\nPATH C:\\DOS\r\nPATH C:\\KESTOR;%%PATH%%\r\n' | cmp - "$drive_c/AUTOEXEC.BAT" ||
    fail "AUTOEXEC.BAT was not updated"
  echo "   C:\\KESTOR holds both files, AUTOEXEC.BAT has the PATH line"
}

step "headless whole installation from the installation disk"
check_install "$exe_dir/install-disk" install
step_done

# The pane: a console for wine, written to the pty as terminal output.
pane() { tmux -S "$tmux_socket" "$@"; }
# Waits for a text in the pane of session $2 (default console).
wait_for_screen() {
  i=0
  until pane capture-pane -p -t "${2:-console}" | grep -q "$1"; do
    i=$((i + 1))
    [ "$i" -lt 300 ] || { pane capture-pane -p -t "${2:-console}" >&2; fail "no '$1' in the pane"; }
    sleep 0.1
  done
}
# Waits for a file to be written (a program's status), at most $2 tenths
# of a second, else fails with $3.
wait_for_file() {
  i=0
  until [ -s "$1" ]; do
    i=$((i + 1))
    [ "$i" -lt "$2" ] || fail "$3"
    sleep 0.1
  done
}

step "the console in a tmux pane"
mkdir -p "$scratch/pane/C/DOS"
build/selmask/demo/make_demo_qbasic "$scratch/pane/C/DOS/QBASIC.EXE"
cat >"$scratch/pane.sh" <<SCRIPT
cd '$scratch/pane/C'
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all DOS_DRIVE_C='$(on_z "$scratch/pane/C")' DOS_PATH='C:\\DOS'
unset DOS_SCREEN NO_COLOR
wine '$exe_dir/selmask/selmask.exe' 2>'$scratch/pane.err'
echo \$? >'$scratch/pane.status'
wine '$exe_dir/tests/platform_console_screen_test.exe' >'$scratch/console-test.log' 2>&1
echo \$? >'$scratch/console-test.status'
wine '$exe_dir/tests/platform_console_input_test.exe' >'$scratch/console-input-test.log' 2>&1
echo \$? >'$scratch/console-input-test.status'
exec sleep 600
SCRIPT
pane -f /dev/null new-session -d -x 100 -y 30 -s console "sh '$scratch/pane.sh'"
wait_for_screen 'SELMASK'
wait_for_screen 'Quit'
# A lone Esc is told by its virtual key; let it stand apart from anything
# after it.
sleep 0.5
pane send-keys -t console Escape
wait_for_file "$scratch/pane.status" 300 "selmask did not end after Esc"
[ "$(cat "$scratch/pane.status")" = 0 ] || fail "selmask ended with status $(cat "$scratch/pane.status")"
echo "   the introduction was shown; Esc ended it with status 0"
wait_for_file "$scratch/console-test.status" 600 "the console screen test did not end"
grep -E '^\[ *(PASSED|FAILED|SKIPPED)' "$scratch/console-test.log" | sed 's/^/   /'
[ "$(cat "$scratch/console-test.status")" = 0 ] || fail "the console screen test failed"
grep -q SKIPPED "$scratch/console-test.log" && fail "the console screen test found no console"
wait_for_file "$scratch/console-input-test.status" 600 "the console input test did not end"
grep -E '^\[ *(PASSED|FAILED|SKIPPED)|polls asked' "$scratch/console-input-test.log" | sed 's/^/   /'
[ "$(cat "$scratch/console-input-test.status")" = 0 ] || fail "the console input test failed"
grep -q SKIPPED "$scratch/console-input-test.log" && fail "the console input test found no console"
step_done

step "a console smaller than 80 by 25 is refused"
cat >"$scratch/small.sh" <<SCRIPT
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all DOS_DRIVE_C='$(on_z "$scratch/pane/C")'
unset DOS_SCREEN
wine '$exe_dir/selmask/selmask.exe' 2>'$scratch/small.err'
echo \$? >'$scratch/small.status'
exec sleep 600
SCRIPT
pane new-session -d -x 70 -y 20 -s small "sh '$scratch/small.sh'"
wait_for_file "$scratch/small.status" 300 "selmask did not end in a small console"
[ "$(cat "$scratch/small.status")" = 1 ] || fail "a small console ended with status $(cat "$scratch/small.status")"
grep -q 'the console must be at least 80 columns by 25 rows (it is 70x20)' "$scratch/small.err" ||
  fail "no message for a small console: $(cat "$scratch/small.err")"
echo "   status 1: $(cat "$scratch/small.err")"
step_done
step "an image that another program changes during the run is not written"
build/platform/fat/tools/make_floppy_image "$scratch/changed.img" "$scratch/image-source/QBASIC.EXE" >/dev/null
cat >"$scratch/changed.sh" <<SCRIPT
cd '$scratch'
export WINEPREFIX='$WINEPREFIX' WINEDEBUG=-all DOS_DRIVE_C='$(on_z "$scratch/changed.img")' DOS_CWD='C:\\'
unset DOS_SCREEN NO_COLOR
wine '$exe_dir/selmask/selmask.exe' 2>'$scratch/changed.err'
echo \$? >'$scratch/changed.status'
exec sleep 600
SCRIPT
pane new-session -d -x 100 -y 30 -s changed "sh '$scratch/changed.sh'"
wait_for_screen 'This program is used to change' changed
# mtools takes no lock: it writes past the one SELMASK.EXE holds.
head -c 50000 /dev/urandom >"$scratch/new.exe"
MTOOLS_SKIP_CHECK=1 mcopy -i "$scratch/changed.img" "$scratch/new.exe" ::NEW.EXE || fail "mcopy failed"
cp "$scratch/changed.img" "$scratch/changed-by-mcopy.img"
pane send-keys -t changed Enter
wait_for_screen 'Enter New File Extension Mask Value' changed
pane send-keys -t changed C-x BAS Enter
wait_for_screen "An error occured while outputing updated 'QBASIC.EXE'" changed
pane send-keys -t changed x
wait_for_file "$scratch/changed.status" 300 "selmask did not end after the error box"
[ "$(cat "$scratch/changed.status")" = 0 ] || fail "selmask ended with status $(cat "$scratch/changed.status")"
cmp -s "$scratch/changed.img" "$scratch/changed-by-mcopy.img" || fail "SELMASK.EXE wrote over mcopy's change"
report=$(fsck.fat -n "$scratch/changed.img" | grep -v -e '^fsck.fat ' -e ' files, ') || true
[ -z "$report" ] || fail "fsck.fat finds: $report"
echo "   the write-error box; the image is as mcopy left it, and clean"
step_done
step "the release's zip (windows-release preset)"
# Built with an emulator that fails, which shows that building runs no
# Windows program.
cmake --preset windows-release -DCMAKE_CROSSCOMPILING_EMULATOR=false ${WINDOWS_CMAKE_ARGS:-} >/dev/null
cmake --build --preset windows-release --target package >/dev/null
zip=$(echo "$source_dir"/build-windows-release/selmask-*-win64.zip)
mkdir "$scratch/zip"
(cd "$scratch/zip" && cmake -E tar xf "$zip")
unpacked=$(echo "$scratch"/zip/selmask-*-win64)
ls "$unpacked" | sed 's/^/   /'
for name in SELMASK.DOC INSTALL.NFO README.TXT LICENSE.TXT; do
  # Windows text: every line ends in CR LF (no line ends in another
  # character, and none is empty).
  if grep -q -e "$(printf '[^\r]$')" -e '^$' "$unpacked/$name"; then
    fail "$name in the zip is not a Windows text file"
  fi
done
check_patch "$unpacked/SELMASK.EXE" zip-patch
check_install "$unpacked" zip-install
step_done
echo "run-wine-tests: all passed"
