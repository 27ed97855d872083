# Sourced by run.sh and by the demo test, after scripts/winenv.sh and with
# the Wine machine (WINEPREFIX, display, PulseAudio) already chosen: makes
# that machine the one a user has after the product's installation, with
# every server the program's buttons talk to running on loopback.
#
#   demo_machine_prepare <build folder> <demo folder> [ui type]
#       (demo_servers_start, then demo_install alice)
#       the program folder <demo folder>/alice: a copy of the built one
#       with all it looks for (files\, the ring, skins, codecs, Reelsmith)
#       and the stand-ins of the outside components; every COM server,
#       control, filter and codec registered; the user's name, password and
#       automatic login, the fax account, the installation's product record
#       for the launcher; the stand-in servers started, each on a port it
#       was seen to bind. Returns 1, with a line saying why, when any of it
#       fails.
#   demo_launch [update]
#       starts the suite as a user does, through RuvoRun; with "update" the
#       update server offers a newer version first, a signed package that
#       the launcher downloads, checks and runs before it starts the program.
#       demo_launcher_pid is the launcher's process.
#   demo_start_signal_sent <demo folder> [seconds]
#       whether the program reported its start signal to the launcher sent.
#   demo_brivant_pids <prefix>
#       the processes of that Wine machine that run Brivant.
#   demo_quit <prefix>...
#       the Brivant of each of these Wine machines leaves as a user leaves
#       it, through its quit button and a yes to its question; waits until
#       they have ended, at most 60 s.
#   demo_machine_stop
#       ends the servers and programs started here.
#
# The password of the conference server is the first line of the file
# VISTELLE_CONF_PASSWORD_FILE names, or one made for this machine.
# What the servers and the program write goes to <demo folder>/*.log.

# A user's machine is on a network: the launcher asks its update server, and
# the program logs in without asking whether to go on without an internet
# connection, only when the machine has a route out (a default route). On a
# host without one (a build machine cut off from the network) the demo runs,
# when it may (root, unshare), in a network namespace of its own whose local
# network is a pair of linked interfaces with a default route: the program's
# check is the same, the machine it checks is one on a network. Call it
# first, with the script's own command line: demo_give_network bash "$0" "$@".
demo_give_network() {
  # Read whole, not piped into grep -q: under pipefail the early end of grep
  # would count as a failure of ip.
  local routes
  routes=$(ip -4 route show default 2>/dev/null; ip -6 route show default 2>/dev/null)
  [ -n "$routes" ] && return 0
  if [ -n "${VISTELLE_DEMO_NETNS:-}" ]; then
    # A pair of linked interfaces, both up, is a network whose link is up.
    ip link set lo up && ip link add vistelle0 type veth peer name vistelle1 &&
      ip addr add 192.0.2.1/24 dev vistelle0 && ip link set vistelle1 up && ip link set vistelle0 up &&
      ip route add default via 192.0.2.2 dev vistelle0 && return 0
    echo "demo: the network namespace could not be given a local network" >&2
    return 1
  fi
  if [ "$(id -u)" = 0 ] && command -v unshare >/dev/null 2>&1; then
    echo "demo: this machine has no route out: the demo runs in a network namespace" \
      "of its own with a local network (192.0.2.1), as a user's machine on a network has one"
    VISTELLE_DEMO_NETNS=1 exec unshare -n "$@"
  fi
  echo "demo: this machine has no route out: the program will ask whether to go on" \
    "without an internet connection before it logs in" >&2
}

demo_pids=()
demo_dir=
demo_bin=
demo_program=

demo_winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# A TCP port that nothing listens on at the address now (for the update
# server, whose port is its setting): the server that is given it is then
# seen to bind it (demo_serve); another program may take it in
# between.
demo_free_port() {
  python3 - "${1:-127.0.0.1}" <<'PY'
import socket, sys
s = socket.socket()
s.bind((sys.argv[1], 0))
print(s.getsockname()[1])
s.close()
PY
}

# True when a TCP connection to address:port is accepted.
demo_listening() {
  python3 - "$1" "$2" <<'PY'
import socket, sys
try:
    socket.create_connection((sys.argv[1], int(sys.argv[2])), timeout=1).close()
except OSError:
    sys.exit(1)
PY
}

# demo_wait_until <pid> <log> <what ended> <what is late> <command...>:
# runs the command every 0.2 s until it succeeds; stops with a line when the
# server <pid> ended first (its log's last lines after it) or after 60 s.
demo_wait_until() {
  local pid=$1 log=$2 ended=$3 late=$4
  shift 4
  for _ in $(seq 1 300); do
    "$@" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "demo: $ended ($log):" >&2
      tail -n 3 "$log" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "demo: $late after 60 s ($log)" >&2
  return 1
}

# demo_serve <what> <address> <port> <log> <command...>: starts a stand-in
# server and waits until it listens.
demo_serve() {
  local what=$1 address=$2 port=$3 log=$4
  shift 4
  "$@" </dev/null >"$log" 2>&1 &
  demo_pids+=($!)
  demo_wait_until "$!" "$log" "the $what could not listen on $address:$port and ended" \
    "the $what does not listen on $address:$port" demo_listening "$address" "$port"
}

# demo_port_named <variable> <sed expression> <log>: sets the variable to
# the port the expression takes from the log; false while it names none.
demo_port_named() {
  local named
  named=$(sed -n -E "$2" "$3" 2>/dev/null | head -n 1)
  [ -n "$named" ] && printf -v "$1" '%s' "$named"
}

# demo_serve_free <what> <variable> <log> <sed expression> <command...>:
# starts a stand-in server told to take free ports, waits for the line in
# which it names them, and sets the variable to the port the sed expression
# takes from that line. No port is chosen before the server opens it, so no
# other program can take it in between.
demo_serve_free() {
  local what=$1 variable=$2 log=$3 expression=$4
  shift 4
  "$@" </dev/null >"$log" 2>&1 &
  demo_pids+=("$!")
  demo_wait_until "$!" "$log" "the $what could not open its ports and ended" "the $what does not name its ports" \
    demo_port_named "$variable" "$expression" "$log"
}

# A loopback address whose port 80 is free: the launcher downloads from port
# 80 of its update server, so the update server takes an address of its own.
demo_update_address() {
  python3 <<'PY'
import random, socket, sys
hosts = list(range(2, 255))
random.shuffle(hosts)
for host in hosts:
    address = "127.0.%d.%d" % (random.randint(1, 254), host)
    s = socket.socket()
    try:
        s.bind((address, 80))
    except OSError:
        continue
    finally:
        s.close()
    print(address)
    sys.exit(0)
sys.exit(1)
PY
}

# The stand-in servers, each on ports it took itself, and the address
# and port the update server will take (demo_launch starts it).
demo_servers_start() {
  demo_bin=$1/bin
  demo_dir=$2
  local tests=$demo_bin/tests
  rm -rf "$demo_dir/fax" "$demo_dir/fileserver" "$demo_dir/software" "$demo_dir"/*.transcript "$demo_dir"/*.log
  rm -rf "$demo_dir"/*.out
  mkdir -p "$demo_dir/fax" "$demo_dir/fileserver" "$demo_dir/software"
  demo_password_file=${VISTELLE_CONF_PASSWORD_FILE:-$demo_dir/password}
  if [ ! -s "$demo_password_file" ]; then
    (umask 077 && od -An -N12 -tx1 /dev/urandom | tr -d ' \n' >"$demo_password_file" && echo >>"$demo_password_file")
  fi
  demo_update_address=$(demo_update_address) || {
    echo "demo: no loopback address has port 80 free for the update server" >&2
    return 1
  }
  demo_update_port=$(demo_free_port "$demo_update_address")

  demo_serve_free "conference server" demo_conf_port "$demo_dir/confserver.log" \
    's/^ConfServer listening on [0-9.]+ port ([0-9]+).*/\1/p' \
    "$VISTELLE_WINE" "$tests/ConfServer.exe" 127.0.0.1 0 \
    --transcript "$(demo_winpath "$demo_dir/confserver.transcript")" \
    --password-file "$(demo_winpath "$demo_password_file")" || return 1
  OUTSIDE_RELAYSERVER_LOG=$(demo_winpath "$demo_dir/relay.transcript") \
    demo_serve_free "relay server" demo_relay_port "$demo_dir/relayserver.log" \
    's|^RelayServer listening on [0-9.]+ stream/udp ([0-9]+).*|\1|p' \
    "$VISTELLE_WINE" "$tests/RelayServer.exe" 127.0.0.1 0 --relay-port 0 || return 1
  OUTSIDE_FAXSERVICE_LOG=$(demo_winpath "$demo_dir/fax.transcript") \
    demo_serve_free "fax service" demo_fax_port "$demo_dir/faxservice.log" \
    's/^FaxService listening on [0-9.]+ login ([0-9]+).*/\1/p' \
    "$VISTELLE_WINE" "$tests/FaxService.exe" 127.0.0.1 0 --root "$(demo_winpath "$demo_dir/fax")" || return 1
  OUTSIDE_FILESERVER_LOG=$(demo_winpath "$demo_dir/fileserver.transcript") \
    demo_serve_free "file server" demo_file_port "$demo_dir/fileserver.log" \
    's/^FileServer listening on port ([0-9]+).*/\1/p' \
    "$VISTELLE_WINE" "$tests/FileServer.exe" 127.0.0.1 0 "$(demo_winpath "$demo_dir/fileserver")"
}

# demo_install <user> [ui type]: the program folder <demo folder>/<user>,
# installed into the current Wine machine for that user (demo_program).
demo_install() {
  local user=$1 ui=${2:-1} tests=$demo_bin/tests part
  demo_program=$demo_dir/$user
  rm -rf "$demo_program"
  mkdir -p "$demo_program"
  # The program folder as the installation leaves it, and beside the
  # product's files the stand-ins of the outside components it installs:
  # the test camera's filter, the file-client control and the launcher's
  # video codec.
  (cd "$demo_bin" && tar --exclude=./tests --exclude=./bench -cf - .) | (cd "$demo_program" && tar -xf -) || {
    echo "demo: the program folder could not be copied from $demo_bin" >&2
    return 1
  }
  for part in vcam.ax FileClient.dll VfwDesc.dll; do
    cp "$tests/$part" "$demo_program/" || { echo "demo: $tests/$part is missing" >&2; return 1; }
  done
  for part in files/amcap.exe files/avc2avi.exe files/Reelsmith.exe files/ringing.wav skins skins1 \
      config/kirvs.rvo Brivant.exe RuvoRun.exe Probenix.dll FennikCtrl.ocx ComCapture.dll X264Codec.dll; do
    [ -e "$demo_program/$part" ] || { echo "demo: the program folder has no $part" >&2; return 1; }
  done
  # The installation's own steps, inside the machine.
  "$VISTELLE_WINE" "$tests/DemoMachine.exe" install "$(demo_winpath "$demo_program")" name="$user" group=grp \
    password-file="$(demo_winpath "$demo_password_file")" ui="$ui" auto-answer=1 conf-port="$demo_conf_port" \
    relay-port="$demo_relay_port" fax-port="$demo_fax_port" update-address="$demo_update_address" \
    update-port="$demo_update_port" </dev/null >"$demo_dir/install-$user.log" 2>&1 || {
    echo "demo: the machine of $user could not be prepared ($demo_dir/install-$user.log):" >&2
    cat "$demo_dir/install-$user.log" >&2
    return 1
  }
}

demo_machine_prepare() {
  demo_servers_start "$1" "$2" && demo_install alice "${3:-1}"
}

# The update server, offering version $1: the installed one, or a newer one
# whose package is the signed installer stand-in (it writes the new version
# into the installation's record, as a real package's installer does).
demo_update_pid=
demo_update_server() {
  local version=$1
  cp "$demo_bin/tests/installers/Installer.exe" "$demo_dir/software/pack.exe" || return 1
  OUTSIDE_UPDATESERVER_VERSION=$version OUTSIDE_UPDATESERVER_PACKAGE=pack.exe \
    OUTSIDE_UPDATESERVER_TCPPORT=$demo_update_port \
    OUTSIDE_UPDATESERVER_LOG=$(demo_winpath "$demo_dir/update.transcript") \
    demo_serve "update server" "$demo_update_address" "$demo_update_port" "$demo_dir/updateserver.log" \
    "$VISTELLE_WINE" "$demo_bin/tests/UpdateServer.exe" "$demo_update_address" \
    "$(demo_winpath "$demo_dir/software")" || return 1
  demo_update_pid=${demo_pids[-1]}
}

demo_machine_stop_update() {
  [ -n "$demo_update_pid" ] || return 0
  kill "$demo_update_pid" >/dev/null 2>&1
  wait "$demo_update_pid" >/dev/null 2>&1
  demo_update_pid=
}

demo_launch() {
  local mode=${1:-}
  local version=1.0
  [ "$mode" = update ] && version=2.0
  demo_update_server "$version" || return 1
  rm -f "$demo_dir/alice.log"
  # The program's log, the package installer's and the picture editor's go
  # where the run keeps them.
  (cd "$demo_program" &&
    OUTSIDE_LOGGER_FILE=$(demo_winpath "$demo_dir/alice.log") \
    OUTSIDE_INSTALLER_LOG=$(demo_winpath "$demo_dir/installer.log") \
    OUTSIDE_INSTALLER_RECORD=$(demo_winpath "$demo_program/config/Ruvo.dat") \
    OUTSIDE_INSTALLER_VERSION=$version \
    OUTSIDE_MSPAINT_LOG=$(demo_winpath "$demo_dir/mspaint.log") \
    exec "$VISTELLE_WINE" RuvoRun.exe </dev/null >"$demo_dir/ruvorun.out" 2>&1) &
  demo_launcher_pid=$!
  demo_pids+=("$demo_launcher_pid")
}

# True once the program logged in.
demo_logged_in() { grep -qa "login state 1" "$demo_dir/${1:-alice}.log" 2>/dev/null; }

# Brivant's report of its start signal to the launcher: waits until the
# program's log (alice.log in the demo folder $1) says whether it was sent,
# at most $2 seconds (10); true when it says sent. The program writes the
# line just after the signal, when the launcher may already have ended.
demo_start_signal_sent() {
  local log=$1/alice.log
  for _ in $(seq 1 $((${2:-10} * 5))); do
    grep -qa "start signal to the launcher sent" "$log" 2>/dev/null && return 0
    grep -qa "start signal to the launcher failed" "$log" 2>/dev/null && return 1
    sleep 0.2
  done
  return 1
}

# The processes of the Wine machine whose prefix is $1 that run Brivant.
demo_brivant_pids() {
  local environ p
  # One grep reads every process's environment: a grep for each is slow on a
  # busy machine. The grep itself, run from a shell of that machine, is among
  # them and gone when its command line is read, as others may be.
  for environ in $(grep -lsxzF "WINEPREFIX=$1" /proc/[0-9]*/environ); do
    p=${environ%/environ}
    { tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null | grep -q 'Brivant\.exe' && echo "${p#/proc/}"
  done
}

# Taking a machine down ends its threads one by one, in the middle of
# whatever they do: the programs are left first, as a user's session ends
# them, so that they log out of the servers and end by themselves.
demo_quit() {
  local prefix pid pids=() running
  for prefix in "$@"; do
    running=$(demo_brivant_pids "$prefix")
    [ -n "$running" ] || continue
    pids+=($running)
    (WINEPREFIX=$prefix "$VISTELLE_WINE" "$demo_bin/tests/MeetingHand.exe" quit </dev/null >/dev/null 2>&1) ||
      echo "demo: the program in $prefix did not ask whether to quit; the machine's stop ends it" >&2
  done
  for _ in $(seq 1 300); do
    running=
    for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null && running+=" $pid"; done
    [ -z "$running" ] && return 0
    sleep 0.2
  done
  echo "demo: Brivant (process$running) did not end within 60 s of its quit; the machine's stop ends it" >&2
  return 1
}

demo_machine_stop() {
  local pid
  for pid in "${demo_pids[@]}"; do
    kill "$pid" >/dev/null 2>&1
    wait "$pid" >/dev/null 2>&1
  done
  demo_pids=()
}
