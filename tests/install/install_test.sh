#!/usr/bin/env bash
# The install tests; the first word picks one. Each prints what it found wrong and exits 1.
set -euo pipefail
fail() { echo "FAIL: $*"; exit 1; }

case "$1" in
help)
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$2" --help) || fail "--help exited $?"
  for sw in -nogui -demo -net -russian -german QENAPPDATA LC_ALL LC_MESSAGES LANG; do
    grep -q -- "$sw" <<<"$out" || fail "--help does not name $sw"
  done
  # -demo runs the time trial, as the README says.
  grep -q -- "-demo .*time trial as -nogui" <<<"$out" || fail "--help does not say what -demo runs"
  ;;
install)
  build=$2 prefix=$3
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
  for f in bin/torvane bin/pemcor share/torvane/torvane.xfs share/applications/torvane.desktop \
           share/icons/hicolor/scalable/apps/torvane.svg; do
    [ -e "$prefix/$f" ] || fail "$f was not installed"
  done
  # The desktop entry starts the installed game by its full path, whatever PATH holds.
  exec_line=$(grep '^Exec=' "$prefix/share/applications/torvane.desktop")
  [ "$exec_line" = "Exec=$prefix/bin/torvane" ] || fail "the desktop entry says $exec_line"
  # A prefix with a blank: the path in double quotes, as the entry's Exec key wants it.
  spaced="$prefix-with a blank"
  rm -rf "$spaced"
  cmake --install "$build" --prefix "$spaced" >/dev/null || fail "cmake --install into a path with a blank failed"
  exec_line=$(grep '^Exec=' "$spaced/share/applications/torvane.desktop")
  rm -rf "$spaced"
  [ "$exec_line" = "Exec=\"$spaced/bin/torvane\"" ] || fail "with a blank in the prefix the desktop entry says $exec_line"
  # No data folder named anywhere: the game must find the installed one by itself.
  home="$prefix/home"
  mkdir -p "$home/run"
  # This run checks where the data is found; leaks and races are the other runs' business.
  rc=0
  env -u QENAPPDATA HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_STATE_HOME="$home/state" \
    XDG_DATA_HOME="$home/share" XDG_CONFIG_HOME="$home/config" SDL_VIDEODRIVER=offscreen \
    ALSOFT_DRIVERS=null TORVANE_QUIT_AFTER=20 ASAN_OPTIONS=detect_leaks=0 \
    TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}report_bugs=0" \
    "$(grep '^Exec=' "$prefix/share/applications/torvane.desktop" | cut -d= -f2-)" -nogui >"$prefix/log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || { tail -20 "$prefix/log"; fail "the installed game exited $rc"; }
  ;;
twice)
  tool=$2 data=$3 out=$4
  rm -rf "$out" && mkdir -p "$out"
  # The first set may be the one another test stored (TORVANE_SAMPLE_CACHE: made by the same
  # builder from the same sources, in another run); the second is always made here and now.
  "$tool" "$data" "$out/a" >/dev/null || fail "the first build failed"
  TORVANE_SAMPLE_CACHE= "$tool" "$data" "$out/b" >/dev/null || fail "the second build failed"
  diff -r "$out/a" "$out/b" >/dev/null || fail "two builds from the same sources differ: $(diff -rq "$out/a" "$out/b" | head -5)"
  ;;
*) fail "unknown test $1" ;;
esac
echo ok
