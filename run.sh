#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts it on this machine.
#   ./run.sh            Brivant with the test camera, logged in to the stand-in servers
#   ./run.sh meeting    and a second participant who joins it in a meeting
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
mode=${1:-}
if [ -n "$mode" ] && [ "$mode" != meeting ]; then
  echo "usage: ./run.sh [meeting]" >&2
  exit 2
fi
"$root/scripts/setup.sh" || exit 1
# The 32-bit check is for test runs (test.sh); the demo needs the runnable build.
VISTELLE_I686=${VISTELLE_I686:-0} "$root/scripts/build.sh" || exit 1
build=${VISTELLE_BUILD:-$root/build}
bin="$build/bin"

. "$root/scripts/winenv.sh"

# One value of the shipped product file (UTF-16LE): section, key.
product_value() {
  iconv -f UTF-16 -t UTF-8 "$bin/config/kirvs.rvo" | tr -d '\r' | awk -F= -v section="[$1]" -v key="$2" '
    /^\[/ { inside = ($0 == section); next }
    inside && $1 == key { sub(/^[^=]*=/, ""); print; exit }'
}
# Wine sees the host's root as drive Z:.
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

pids=()
second=
stop_all() {
  # Only these: a bare wait would also wait for the Xvfb that winenv started.
  local pid
  for pid in "${pids[@]}"; do
    kill "$pid" >/dev/null 2>&1
    wait "$pid" >/dev/null 2>&1
  done
  [ -n "$second" ] && winenv_machine_stop "$second"
  winenv_stop
}
trap stop_all EXIT
winenv_start

# The relay proxy's server: the stream on the product file's SERVER host and FTP port.
relay_host=$(product_value SERVER host)
relay_port=$(product_value FTP port)
if [ -z "$relay_host" ] || [ -z "$relay_port" ]; then
  echo "run: $bin/config/kirvs.rvo names no SERVER host or FTP port" >&2
  exit 1
fi
"$VISTELLE_WINE" "$bin/tests/RelayServer.exe" "$relay_host" "$relay_port" \
  </dev/null >"$build/relayserver.log" 2>&1 &
pids+=($!)

# The conference server: the product file's SERVER host and port. Its
# password is the first line of the file VISTELLE_CONF_PASSWORD_FILE names;
# without one, a password made for this machine in build/demo/password.
demo=$build/demo
mkdir -p "$demo"
password_file=${VISTELLE_CONF_PASSWORD_FILE:-$demo/password}
if [ ! -s "$password_file" ]; then
  (umask 077 && od -An -N12 -tx1 /dev/urandom | tr -d ' \n' >"$password_file" && echo >>"$password_file")
fi
conf_host=$(product_value SERVER host)
conf_port=$(product_value SERVER port)
"$VISTELLE_WINE" "$bin/tests/ConfServer.exe" "$conf_host" "$conf_port" \
  --transcript "$(winpath "$build/confserver.transcript")" --password-file "$(winpath "$password_file")" \
  </dev/null >"$build/confserver.log" 2>&1 &
pids+=($!)

# A participant: a copy of the program folder whose product file offers the
# meetings, logs in at start (UI type 1) and answers invitations by itself;
# the machine (the current Wine prefix) gets the test camera, the codec, the
# user's name and password and automatic login.
participant() {
  local name=$1 folder=$demo/$1
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$bin" && tar --exclude=./tests --exclude=./bench --exclude=./files -cf - .) | (cd "$folder" && tar -xf -)
  iconv -f UTF-16 -t UTF-8 "$bin/config/kirvs.rvo" | tr -d '\r' | sed \
    -e 's/^login\.login_method=.*/login.login_method=1/' \
    -e 's/^option\.ui_typeid=.*/option.ui_typeid=1/' \
    -e 's/^option\.call_auto_answer=.*/option.call_auto_answer=1/' >"$folder/config/kirvs.utf8"
  python3 "$root/config/to_utf16le.py" "$folder/config/kirvs.utf8" "$folder/config/kirvs.rvo" &&
    rm "$folder/config/kirvs.utf8" &&
    "$VISTELLE_WINE" "$bin/tests/MeetingHand.exe" prepare "$(winpath "$folder")" grp "$name" \
      "$(winpath "$password_file")" </dev/null >>"$build/run-prepare.log" 2>&1
}
# In a meeting each participant's machine shows its programs on a screen of
# its own, a Wine desktop: the program centres its window on its screen
# whenever the meeting changes, so the two stay apart. Side by side where
# the display is wide enough for two windows of UI type 1 (767 x 544 in a
# meeting); on a smaller one Alice's screen takes the top right corner and
# Bob's the bottom left, over a corner of Alice's picture only.
own_screen() {
  local name=$1 left=$2 top=$3 width=$4 height=$5
  "$VISTELLE_WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$name" /f </dev/null >/dev/null 2>&1 &&
    "$VISTELLE_WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$name" /d "${width}x${height}" /f \
      </dev/null >/dev/null 2>&1 || return 1
  # The desktop's window appears with the first program; then it moves to its half.
  (timeout 120 xdotool search --sync --name "^$name - Wine desktop\$" windowmove "$left" "$top" >/dev/null 2>&1 &)
}
# Starts a participant's Brivant with its log in build/<name>.log.
start_participant() {
  local name=$1
  rm -f "$build/$name.log"
  # Its log: the logger takes the path as Windows sees it.
  (cd "$demo/$name" && OUTSIDE_LOGGER_FILE=$(winpath "$build/$name.log") "$VISTELLE_WINE" Brivant.exe \
    </dev/null >"$build/$name.out" 2>&1) &
  pids+=($!)
}
logged_in() { grep -qa "login state 1" "$build/$1.log" 2>/dev/null; }
wait_for() {  # wait_for <seconds> <command...>
  local seconds=$1
  shift
  for _ in $(seq 1 $((seconds * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

participant alice || { echo "run: the participant could not be prepared (build/run-prepare.log)" >&2; exit 1; }
if [ "$mode" = meeting ]; then
  read -r screen_width screen_height < <(xdotool getdisplaygeometry 2>/dev/null || echo "1280 1024")
  if [ $((screen_width / 2)) -ge 768 ]; then
    screen=$((screen_width / 2))x$screen_height
    alice_at="0 0" bob_at="$((screen_width / 2)) 0"
  else
    screen=768x548
    alice_at="$((screen_width - 768)) 0" bob_at="0 $((screen_height - 548))"
  fi
  own_screen alice $alice_at ${screen%x*} ${screen#*x}
fi
start_participant alice
alice_pid=$!
if [ "$mode" = meeting ]; then
  # Bob: a machine of his own (prefix, wineserver, PulseAudio) on the same display.
  second=$(mktemp -d /tmp/vistelle-run.XXXXXX)
  winenv_machine "$second" "$bin/tests/WarmUp.exe" || exit 1
  (winenv_machine_env "$second" && participant bob && own_screen bob $bob_at ${screen%x*} ${screen#*x} &&
    start_participant bob) ||
    { echo "run: the second participant could not be started" >&2; exit 1; }
  # Once both are logged in, Alice invites Bob from her user list and confirms.
  if wait_for 120 logged_in alice && wait_for 120 logged_in bob; then
    hand() { "$VISTELLE_WINE" "$bin/tests/MeetingHand.exe" "$@" </dev/null >/dev/null 2>&1; }
    wait_for 30 hand invite bob && wait_for 30 hand answer-boxes
  else
    echo "run: the participants did not log in (build/alice.log, build/bob.log)" >&2
  fi
fi

echo "run: relay server on $relay_host:$relay_port, conference server on $conf_host:$conf_port; logs in $build"
if [ -n "$winenv_started_x" ]; then
  # No display of its own: the suite runs on Xvfb, and a screenshot shows how it came up.
  wait_for 120 logged_in alice
  sleep "${VISTELLE_RUN_SECONDS:-10}"
  if import -window root "$build/brivant.png"; then
    echo "run: the screen is in $build/brivant.png"
  else
    echo "run: no screenshot could be taken of display $DISPLAY" >&2
  fi
else
  echo "run: Brivant is showing on display $DISPLAY; close it to end"
  wait "$alice_pid"
fi
