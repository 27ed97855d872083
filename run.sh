#!/usr/bin/env bash
# Installs what is missing, builds the suite and starts it on this machine.
set -uo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1
build=${VISTELLE_BUILD:-$root/build}
bin="$build/bin"

. "$root/scripts/winenv.sh"

# One value of the shipped product file (UTF-16LE): section, key.
product_value() {
  iconv -f UTF-16 -t UTF-8 "$bin/config/kirvs.rvo" | tr -d '\r' | awk -F= -v section="[$1]" -v key="$2" '
    /^\[/ { inside = ($0 == section); next }
    inside && $1 == key { sub(/^[^=]*=/, ""); print; exit }'
}

relay_pid=
conf_pid=
brivant_pid=
stop_all() {
  # Only these two: a bare wait would also wait for the Xvfb that winenv started.
  local pid
  for pid in $brivant_pid $conf_pid $relay_pid; do
    kill "$pid" >/dev/null 2>&1
    wait "$pid" >/dev/null 2>&1
  done
  winenv_stop
}
trap stop_all EXIT
winenv_start
# Wine has no picture editor: its stand-in opens the snapshots of UI type 2.
cp "$bin/tests/mspaint.exe" "$WINEPREFIX/drive_c/windows/" 2>/dev/null || true

# The relay proxy's server: the stream on the product file's SERVER host and FTP port.
relay_host=$(product_value SERVER host)
relay_port=$(product_value FTP port)
if [ -z "$relay_host" ] || [ -z "$relay_port" ]; then
  echo "run: $bin/config/kirvs.rvo names no SERVER host or FTP port" >&2
  exit 1
fi
"$VISTELLE_WINE" "$bin/tests/RelayServer.exe" "$relay_host" "$relay_port" \
  </dev/null >"$build/relayserver.log" 2>&1 &
relay_pid=$!

# The conference server: the product file's SERVER host and port. Its
# password is the first line of the file VISTELLE_CONF_PASSWORD_FILE names;
# without one only the empty password logs in.
conf_host=$(product_value SERVER host)
conf_port=$(product_value SERVER port)
# Wine sees the host's root as drive Z:.
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }
conf_args=(--transcript "$(winpath "$build/confserver.transcript")")
if [ -n "${VISTELLE_CONF_PASSWORD_FILE:-}" ]; then
  conf_args+=(--password-file "$(winpath "$VISTELLE_CONF_PASSWORD_FILE")")
fi
"$VISTELLE_WINE" "$bin/tests/ConfServer.exe" "$conf_host" "$conf_port" "${conf_args[@]}" \
  </dev/null >"$build/confserver.log" 2>&1 &
conf_pid=$!

if [ -z "${OUTSIDE_LOGGER_FILE:-}" ]; then
  export OUTSIDE_LOGGER_FILE="$build/brivant.log"
  rm -f "$OUTSIDE_LOGGER_FILE"
fi
cd "$bin" || exit 1
if [ -n "$winenv_started_x" ]; then
  # No display of its own: Brivant runs on Xvfb, and a screenshot shows how it came up.
  "$VISTELLE_WINE" "$bin/Brivant.exe" </dev/null >"$build/brivant.out" 2>&1 &
  brivant_pid=$!
  sleep "${VISTELLE_RUN_SECONDS:-10}"
  if import -window root "$build/brivant.png"; then
    echo "run: Brivant's screen is in $build/brivant.png, its log in $OUTSIDE_LOGGER_FILE"
  else
    echo "run: no screenshot could be taken of display $DISPLAY" >&2
  fi
else
  echo "run: Brivant is showing on display $DISPLAY (relay server on $relay_host:$relay_port, conference server on $conf_host:$conf_port); close it to end"
  "$VISTELLE_WINE" "$bin/Brivant.exe"
  echo "run: Brivant's log is in $OUTSIDE_LOGGER_FILE"
fi
