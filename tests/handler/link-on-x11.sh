#!/bin/bash
# A reviewer's road on a real X desktop (run under xvfb-run, with openbox as the window
# manager): she registers the link handler with its window, receives a submission she
# never converted, opens a link into it, finds the file selector in front with the
# focus, types the place of its index.html, and lands in her browser at the linked
# place; then the submission moves and the same happens again. Then the browser is
# registered in each of the ways a desktop names one, and each time the link opens in
# the browser that xdg-settings / xdg-mime name.
#
# link-on-x11.sh BIN_DIR [SCREENSHOT_DIR]
set -euo pipefail
BIN=$1
SHOTS=${2:-}

for tool in openbox xdotool xprop xdg-open; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: run under xvfb-run" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/dorvi-link-x11.XXXXXX")
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  tail -n 5 "$WORK"/*.log >&2 || true
  shot failure
  exit 1
}

# A desktop of the test's own: home, every XDG folder and the programs first on PATH.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
export XDG_CACHE_HOME=$WORK/home/.cache XDG_RUNTIME_DIR=$WORK/run XDG_DATA_DIRS=$WORK/system-data
export XDG_CONFIG_DIRS=$WORK/system-config QT_QPA_PLATFORM=xcb PATH=$WORK/bin:$PATH
unset XDG_CURRENT_DESKTOP XDG_MENU_PREFIX BROWSER DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID \
  WAYLAND_DISPLAY
APPS=$XDG_DATA_HOME/applications
RECORDS=$WORK/records
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$APPS" "$XDG_DATA_DIRS/applications" "$XDG_CONFIG_DIRS" "$WORK/bin" "$RECORDS"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Waits until the command succeeds (checked every 50 ms, at most 30 s).
wait_for() {
  local what=$1 tries=600
  shift
  until "$@" >/dev/null 2>&1; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || fail "waited in vain for $what"
    sleep 0.05
  done
}

# The visible window whose title is exactly $1 (none: fails).
window_named() {
  local w
  for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
  done
  return 1
}
not() { ! "$@"; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }
is_on_top() { [ "$(xprop -root _NET_CLIENT_LIST_STACKING | grep -o '0x[0-9a-f]*' | tail -n 1)" = "$(printf '0x%x' "$1")" ]; }
not_above() { ! xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
# A picture of the screen into SCREENSHOT_DIR (with ImageMagick's import, when there).
shot() {
  [ -n "$SHOTS" ] && command -v import >/dev/null || return 0
  mkdir -p "$SHOTS" && import -window root "$SHOTS/handler-x11-$1.png" || true
}

# The window manager, with the configuration and themes of the system.
XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/local/share:/usr/share openbox >"$WORK/openbox.log" 2>&1 &
PIDS+=($!)
wait_for "the window manager" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# A browser stand-in: records its arguments, one a line, under its own name.
fake_browser() {
  printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done > "%s/%s.tmp"\nmv "%s/%s.tmp" "%s/%s"\n' \
    "$RECORDS" "$1" "$RECORDS" "$1" "$RECORDS" "$1" >"$WORK/bin/$1"
  chmod 755 "$WORK/bin/$1"
}
entry() { # entry FILE EXEC [MORE LINES]
  printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\n%b' "$(basename "$1" .desktop)" "$2" "${3:-}" >"$1"
}
# The browser started by the last link: waits for its record and compares it.
expect_browser() { # expect_browser NAME URL
  wait_for "$1 to be started" test -e "$RECORDS/$1"
  [ "$(cat "$RECORDS/$1")" = "$2" ] || fail "$1 was started with '$(cat "$RECORDS/$1")', not '$2'"
  rm -f "$RECORDS"/*
}

# The sender converts the dossier: her link registration stays on her machine.
"$BIN/dorvi-sample" --pages 60 --documents 4 "$WORK/sample" >"$WORK/sample.log"
SOURCE=$(tail -n 1 "$WORK/sample.log")
XDG_DATA_HOME=$WORK/sender "$BIN/dorvi-convert" --assume-yes "$SOURCE" "$WORK/received" >"$WORK/convert.log"
INDEX=$WORK/received/DS000001/01.00/index.html
KEY=DS000001_01.00
REGISTRATION=$XDG_DATA_HOME/DORVI/$KEY.ini
[ -f "$INDEX" ] || fail "the conversion wrote no $INDEX"
[ ! -e "$REGISTRATION" ] || fail "the receiver already has $REGISTRATION"

# Her browser is named by the system's mimeinfo.cache only.
fake_browser cache-browser
entry "$XDG_DATA_DIRS/applications/cache-browser.desktop" "cache-browser %u"
printf '[MIME Cache]\ntext/html=cache-browser.desktop;\n' >"$XDG_DATA_DIRS/applications/mimeinfo.cache"
[ "$(xdg-mime query default text/html)" = cache-browser.desktop ] || fail "xdg-mime names another browser"

# She registers the handler with its window: the register button has the focus.
"$BIN/DorviProtocolHandler" >"$WORK/options.log" 2>&1 &
OPTIONS=$!
wait_for "the options window" window_named "DORVI.xml (v3) Protocol Handler - Version 3.0.4"
WINDOW=$(window_named "DORVI.xml (v3) Protocol Handler - Version 3.0.4")
xdotool windowactivate --sync "$WINDOW" key space
wait_for "the registration" sh -c '[ "$(xdg-mime query default x-scheme-handler/dorvi)" = dorvi-protocol-handler.desktop ]'
shot options-registered
xdotool windowactivate --sync "$WINDOW" key Escape
wait "$OPTIONS"

# Opens a link as a click on it does, answers the box that asks for the index.html and
# picks the file in the selector, which must be in front with the focus.
open_locating() { # open_locating LINK PATH STEP
  xdg-open "$1" >"$WORK/xdg-open.log" 2>&1 &
  wait_for "the box that asks for the index.html ($3)" window_named "DORVI Protocol Handler"
  local box
  box=$(window_named "DORVI Protocol Handler")
  shot "$3-box"
  xdotool windowactivate --sync "$box" key Return
  local title="Dorvi Protocol Handler - Select index.html file" selector
  wait_for "the file selector ($3)" window_named "$title"
  selector=$(window_named "$title")
  wait_for "the file selector to have the focus ($3)" is_active "$selector"
  wait_for "the file selector to be on top ($3)" is_on_top "$selector"
  wait_for "the file selector to stop being top-most ($3)" not_above "$selector"
  shot "$3-selector"
  xdotool type --delay 2 "$2"
  xdotool key Return
  wait_for "the selector to close ($3)" not window_named "$title"
}

# A submission she never converted: the selector asks for it, the registration is made.
open_locating "dorvi://$KEY/D:IDD00003/2" "$INDEX" received
expect_browser cache-browser "file://$INDEX#doc-id=IDD00003&page=2"
[ "$(grep '^index=' "$REGISTRATION" | tr -d '\r')" = "index=$INDEX" ] || fail "the registration holds $(cat "$REGISTRATION")"

# The submission moved: asked again, the registration follows it.
mv "$WORK/received" "$WORK/moved"
MOVED=$WORK/moved/DS000001/01.00/index.html
open_locating "dorvi://$KEY/T:IDT00002" "$MOVED" moved
expect_browser cache-browser "file://$MOVED#toc-id=IDT00002"
[ "$(grep '^index=' "$REGISTRATION" | tr -d '\r')" = "index=$MOVED" ] || fail "the registration holds $(cat "$REGISTRATION")"

# Each way of naming the browser, each with its own stand-in; the handler must start the
# one that xdg-settings names as the default web browser (the http default) or, where
# the desktop names none for http, the one that xdg-mime names for text/html.
rm -f "$XDG_DATA_DIRS/applications/mimeinfo.cache"
fake_browser http-browser
entry "$APPS/http-browser.desktop" "env FROM=mimeapps http-browser --new-window %u"
fake_browser defaults-browser
entry "$XDG_DATA_DIRS/applications/defaults-browser.desktop" "defaults-browser %U"
fake_browser declaring-browser
entry "$XDG_DATA_DIRS/applications/declaring-browser.desktop" "declaring-browser %u" \
  "MimeType=x-scheme-handler/http;text/html;\nInitialPreference=5\n"
fake_browser variable-browser
entry "$APPS/variable-browser.desktop" "variable-browser %u"
HANDLER_LINE="x-scheme-handler/dorvi=dorvi-protocol-handler.desktop"
printf '[Default Applications]\n%s\n' "$HANDLER_LINE" >"$XDG_CONFIG_HOME/mimeapps.list"

# try_way NAME BROWSER EXPECTED: the way set up, xdg-settings agrees, the link opens there.
try_way() {
  local named
  named=$(xdg-settings get default-web-browser)
  [ "$named" = "$2.desktop" ] || fail "$1: xdg-settings names '$named', not $2.desktop"
  xdg-open "dorvi://$KEY/A:IDA00001" >"$WORK/xdg-open.log" 2>&1
  expect_browser "$2" "$3"
  printf '[Default Applications]\n%s\n' "$HANDLER_LINE" >"$XDG_CONFIG_HOME/mimeapps.list"
  rm -f "$XDG_DATA_DIRS/applications/defaults.list"
  unset BROWSER
}
PLACE="file://$MOVED#att-id=IDA00001"
# Only an entry that declares the web types (the highest InitialPreference of them).
try_way declaring declaring-browser "$PLACE"
printf '[Default Applications]\nx-scheme-handler/http=defaults-browser.desktop\n' >"$XDG_DATA_DIRS/applications/defaults.list"
try_way defaults.list defaults-browser "$PLACE"
printf 'x-scheme-handler/http=http-browser.desktop\n' >>"$XDG_CONFIG_HOME/mimeapps.list"
try_way mimeapps.list http-browser "--new-window
$PLACE"
export BROWSER=variable-browser
try_way '$BROWSER' variable-browser "$PLACE"
echo "ok: the link opened through the file selector, after a move, and in the browser of each way"
