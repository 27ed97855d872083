# Sourced by test.sh and run.sh: a throwaway Wine prefix, a persistent
# wineserver, a display and a private PulseAudio with null sinks.
# winenv_start sets up what is missing; winenv_stop ends only what it started.

winenv_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
winenv_arch=$("$winenv_root/scripts/arch.sh")
winenv_cache=${VISTELLE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vistelle}
winenv_started_pulse=
winenv_tmp=
winenv_started_displays=()
winenv_started_wms=()
winenv_desktop_dirs=()

if [ "$winenv_arch" = i686 ]; then
  export VISTELLE_WINE=/usr/lib/wine/wine WINEARCH=win32
else
  export VISTELLE_WINE=/usr/lib/wine/wine64 WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="

# A run killed before winenv_stop leaves its folder (a prefix of about 700 MB),
# its wineserver and its PulseAudio behind: remove those whose owner has ended.
winenv_sweep() {
  local dir owner
  for dir in /tmp/vistelle-run.*; do
    [ -f "$dir/owner" ] || continue
    owner=$(cat "$dir/owner" 2>/dev/null)
    [ -n "$owner" ] && kill -0 "$owner" 2>/dev/null && continue
    WINEPREFIX="$dir/prefix" /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
    winenv_end_pulse "$dir/xdg"
    rm -rf "$dir"
  done
}

# A fresh prefix at $1, copied from the booted template (made when missing).
winenv_make_prefix() {
  # A freshly booted prefix is kept as a template: booting takes far longer than copying.
  local wine_version template
  wine_version=$("$VISTELLE_WINE" --version 2>/dev/null | tr -c 'A-Za-z0-9.\n' _)
  # The number after the version names the settings made below: raise it when they change.
  template="$winenv_cache/prefix-$winenv_arch-$wine_version-8"
  mkdir -p "$winenv_cache"
  (
    # Runs started at the same time share one template: one boots it, the others wait.
    flock 9
    if [ ! -f "$template/system.reg" ]; then
      echo "winenv: creating the Wine prefix template $template"
      rm -rf "$template.tmp"
      WINEPREFIX="$template.tmp" "$VISTELLE_WINE" wineboot -i </dev/null >/dev/null 2>&1 || true
      # Wine has no Korean faces: Hangul in them, or through the dialog face's
      # font link to Gulim, shows as boxes; the Nanum font stands in. Wine reads
      # the Korean names in the host's encoding, hence UTF-8 here.
      for face in Gulim 굴림 돋움; do
        LC_ALL=C.UTF-8 WINEPREFIX="$template.tmp" "$VISTELLE_WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' \
          /v "$face" /t REG_SZ /d NanumGothic /f </dev/null >/dev/null 2>&1 || true
      done
      # Wine's own faces are not installed, so the face that the English
      # dialogs name fell back to the Korean face, which draws a won sign for
      # the backslash of a path: a Latin face with a backslash stands in.
      WINEPREFIX="$template.tmp" "$VISTELLE_WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' \
        /v "Microsoft Sans Serif" /t REG_SZ /d "DejaVu Sans" /f </dev/null >/dev/null 2>&1 || true
      # winedbg, when a developer starts it, prints instead of waiting in its
      # crash dialog.
      WINEPREFIX="$template.tmp" "$VISTELLE_WINE" reg add 'HKCU\Software\Wine\WineDbg' \
        /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 || true
      # No debugger attaches to a crashed program: Wine prints the fault and
      # its address, and the program ends with the exception's code (status 5
      # for a page fault). winedbg, Wine's own, prints a backtrace, but its
      # detach races the program's own end: a program that lost the race was
      # ended from outside, and Wine gives status 0 to a process another one
      # ended, whatever its exit code (a crashed test passed). A developer
      # after a backtrace runs the program under winedbg.
      WINEPREFIX="$template.tmp" "$VISTELLE_WINE" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d "" /f </dev/null >/dev/null 2>&1 || true
      WINEPREFIX="$template.tmp" /usr/lib/wine/wineserver -w
      # The font Wine draws the caption buttons of its windows with, which
      # scripts/setup.sh takes from Wine's fonts package: Wine loads every
      # font in the Windows folder's Fonts.
      if [ -s "$winenv_cache/fonts/marlett.ttf" ]; then
        cp "$winenv_cache/fonts/marlett.ttf" "$template.tmp/drive_c/windows/Fonts/marlett.ttf"
      else
        echo "winenv: $winenv_cache/fonts/marlett.ttf is missing (scripts/setup.sh):" \
          "the caption buttons of Wine's windows show letters" >&2
      fi
      # Wine links the user's shell folders (Documents, Desktop, Music, …) into
      # the home folder of whoever boots the prefix (without its XDG folders,
      # to the home folder itself): a test that writes or cleans there would
      # reach outside its machine, into a folder every copy shares with the
      # host. Each such link becomes an empty folder of the prefix's own;
      # Wine keeps a folder it finds there.
      while IFS= read -r -d '' link; do
        case $(readlink -f "$link") in "$template.tmp"/*) continue ;; esac
        rm -f "$link" && mkdir "$link"
      done < <(find "$template.tmp/drive_c/users" -type l -print0)
      rm -rf "$template"
      mv "$template.tmp" "$template"
    fi
    cp -a "$template" "$1"
  ) 9>"$winenv_cache/prefix.lock"
}

# A private PulseAudio whose socket is $1/pulse.sock, with two null sinks:
# NullSpeaker (the default sink) and micsink, whose monitor is the default
# source. Its runtime folder is $1.
winenv_start_pulse() {
  local dir=$1
  mkdir -p "$dir"
  chmod 700 "$dir"
  cat > "$dir/pa.script" <<PA
load-module module-native-protocol-unix socket=$dir/pulse.sock auth-anonymous=1
load-module module-null-sink sink_name=NullSpeaker
load-module module-null-sink sink_name=micsink
set-default-sink NullSpeaker
set-default-source micsink.monitor
PA
  XDG_RUNTIME_DIR="$dir" pulseaudio -n -F "$dir/pa.script" --exit-idle-time=-1 --daemonize=yes \
    --use-pid-file=yes </dev/null >/dev/null 2>&1 || return 1
  # The daemon's own PID file goes with it when it ends; this copy stays for
  # the sweep of a run that was killed before it could stop its daemon.
  cp "$dir/pulse/pid" "$dir/pulseaudio.pid" 2>/dev/null || true
}

# Ends the PulseAudio started in the runtime folder $1, by the PID recorded
# there, when that PID is still this folder's daemon (and not a process that
# reuses the number).
winenv_end_pulse() {
  local dir=$1 pid
  pid=$(cat "$dir/pulseaudio.pid" 2>/dev/null) || return 0
  case $pid in '' | *[!0-9]*) return 0 ;; esac
  if [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = pulseaudio ] &&
     tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/pa.script"; then
    kill "$pid" 2>/dev/null || true
  fi
}

# One more user's machine in the run folder $1 (made by the caller with
# mktemp -d /tmp/vistelle-run.XXXXXX, so that the sweep removes it once this
# shell has ended): a prefix with its wineserver and services started with
# closed streams, and a PulseAudio of its own; $2 is WarmUp.exe, which starts
# the prefix's desktop. winenv_machine_env makes it the machine of the
# processes this shell starts; winenv_machine_stop ends and removes it.
winenv_machine() {
  local dir=$1 warm=${2:-}
  echo $$ >"$dir/owner"
  winenv_make_prefix "$dir/prefix" || return 1
  winenv_start_pulse "$dir/xdg" || return 1
  (
    winenv_machine_env "$dir"
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 &
    "$VISTELLE_WINE" wineboot </dev/null >/dev/null 2>&1
    if [ -n "$warm" ]; then "$VISTELLE_WINE" "$warm" </dev/null >/dev/null 2>&1; fi
  ) || true
}
winenv_machine_env() {
  export WINEPREFIX=$1/prefix PULSE_SERVER=unix:$1/xdg/pulse.sock
}
winenv_machine_stop() {
  WINEPREFIX=$1/prefix /usr/lib/wine/wineserver -k >/dev/null 2>&1
  # A program's windows leave the display only once its process is gone:
  # the test that looks at the screen next must not find them there.
  local _
  for _ in $(seq 1 100); do
    grep -qsxzF "WINEPREFIX=$1/prefix" /proc/[0-9]*/environ || break
    sleep 0.1
  done
  PULSE_SERVER=unix:$1/xdg/pulse.sock pactl exit >/dev/null 2>&1
  rm -rf "$1"
}

# A Wine desktop of its own for the machine of WINEPREFIX, as a user's
# screen on the display:
#   winenv_own_desktop <name> <width>x<height> <left> <top> <WarmUp.exe> <ready file> [shell]
# With "shell" it has the task bar of Wine's explorer. Its size and task bar
# are written before the name that puts the machine's programs on it: a
# program that starts in between would find the name without the size, and
# Wine then starts that desktop without a window of its own (its programs'
# windows lie on the display's root, over another machine's screen). WarmUp
# then stays as the desktop's user until the wineserver ends: the desktop
# starts once, before the machine's programs, and keeps the place given to
# its frame (its top left corner at left, top). winenv_desktop_origin is
# then where the desktop's inside lies on the display ("x y"). Returns 1,
# with a line saying why, when it does not show.
winenv_desktop_origin=
winenv_own_desktop() {
  local name=$1 size=$2 left=$3 top=$4 warm=$5 ready=$6 shell=0 settings=$6.reg id x= y=
  [ "${7:-}" = shell ] && shell=1
  cat >"$settings" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"$name"="$size"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops\\$name]
"EnableShell"=dword:0000000$shell

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="$name"
REG
  if ! "$VISTELLE_WINE" reg import "Z:${settings//\//\\}" </dev/null >/dev/null 2>&1; then
    echo "winenv: the desktop $name could not be set up in $WINEPREFIX" >&2
    return 1
  fi
  rm -f "$ready"
  ("$VISTELLE_WINE" "$warm" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &)
  for _ in $(seq 1 1200); do [ -e "$ready" ] && break; sleep 0.1; done
  # A window of that name can go again while the desktop starts: the one
  # that stays is taken, and its place read back once the window manager
  # has moved it.
  for _ in $(seq 1 240); do
    id=$(xdotool search --name "^$name - Wine desktop\$" 2>/dev/null | tail -n 1)
    if [ -n "$id" ] && xdotool windowmove "$id" "$left" "$top" >/dev/null 2>&1; then
      sleep 1
      x=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Absolute upper-left X: *//p')
      y=$(xwininfo -id "$id" 2>/dev/null | sed -n 's/.*Absolute upper-left Y: *//p')
      [ -n "$x" ] && [ -n "$y" ] && break
    fi
    sleep 0.5
  done
  if [ -z "$x" ] || [ -z "$y" ]; then
    echo "winenv: the desktop $name did not show on display $DISPLAY" >&2
    return 1
  fi
  winenv_desktop_origin="$x $y"
}

winenv_start() {
  winenv_sweep
  winenv_tmp=$(mktemp -d /tmp/vistelle-run.XXXXXX)
  echo $$ >"$winenv_tmp/owner"
  export WINEPREFIX="$winenv_tmp/prefix"

  winenv_make_prefix "$WINEPREFIX"

  # Tests must not inherit a wineserver that holds ctest's output pipe.
  /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1 &
  disown

  if [ -z "${DISPLAY:-}" ]; then
    winenv_start_display || return 1
    export DISPLAY=":$winenv_display"
  fi

  if [ -z "${PULSE_SERVER:-}" ]; then
    export XDG_RUNTIME_DIR="$winenv_tmp/xdg"
    if winenv_start_pulse "$XDG_RUNTIME_DIR"; then
      export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse.sock"
      winenv_started_pulse=1
    else
      echo "winenv: PulseAudio did not start; tests run without sound devices" >&2
    fi
  fi

  winenv_warm_up
}

# Wine starts its services and, with the first window, the desktop process.
# Started here with closed streams, they cannot hold a test's output pipe open
# (ctest would wait for them). The services live as long as the wineserver;
# the desktop only while a program uses it, so WarmUp stays as its user until
# the wineserver ends (winenv_stop), and the tests find it running.
winenv_warm_up() {
  local warm="${VISTELLE_BUILD:-$winenv_root/build}/bin/tests/WarmUp.exe"
  local ready=${1:-$winenv_tmp/desktop-ready}
  "$VISTELLE_WINE" wineboot </dev/null >/dev/null 2>&1 || true
  if [ -f "$warm" ]; then
    "$VISTELLE_WINE" "$warm" "Z:${ready//\//\\}" </dev/null >/dev/null 2>&1 &
    disown
    for _ in $(seq 1 1200); do [ -e "$ready" ] && return; sleep 0.1; done
    echo "winenv: the desktop did not start within 120 s" >&2
  fi
}

# Desktops of their own for the tests that read the screen or move the
# pointer (ctest's resource "desktop", cmake/Vistelle.cmake). Each is a
# machine of its own (prefix, wineserver, PulseAudio) on an Xvfb display of its
# own, so that such a test never sees another test's windows, pointer or
# focus; desktop 0, the run's own machine shared with every other test, is
# handed out only when none of them started. VISTELLE_DESKTOPS sets how many
# (3 by default: the screen tests together last longer than the rest of the
# run, so they are what a run waits for; ctest still runs no more tests at
# once than it is told). Writes the resource file
# that ctest reads, $VISTELLE_DESKTOPS_FILE, and for each desktop a
# file of the variables that put a program on it (scripts/wine-test.sh).
winenv_desktops() {
  local count=${VISTELLE_DESKTOPS:-3} k dir n ids=()
  [ "$count" -ge 1 ] 2>/dev/null || count=1
  mkdir -p "$winenv_tmp/desktops"
  {
    echo "DISPLAY=$DISPLAY"
    echo "WINEPREFIX=$WINEPREFIX"
    [ -z "${PULSE_SERVER:-}" ] || echo "PULSE_SERVER=$PULSE_SERVER"
  } >"$winenv_tmp/desktops/0.env"
  # The run's own display is where every other test opens its windows and
  # takes the foreground: tests that own the screen get displays of their
  # own, and the run's only when none of those started.
  for ((k = 1; k <= count; k++)); do
    dir=$winenv_tmp/desktops/$k
    mkdir -p "$dir"
    winenv_start_display || break
    n=$winenv_display
    (
      export DISPLAY=":$n"
      winenv_machine "$dir" && winenv_machine_env "$dir" && winenv_warm_up "$dir/desktop-ready"
    ) || break
    {
      echo "DISPLAY=:$n"
      echo "WINEPREFIX=$dir/prefix"
      echo "PULSE_SERVER=unix:$dir/xdg/pulse.sock"
    } >"$winenv_tmp/desktops/$k.env"
    winenv_desktop_dirs+=("$dir")
    ids+=("{\"id\":\"$k\",\"slots\":1}")
  done
  [ ${#ids[@]} -gt 0 ] || ids+=('{"id":"0","slots":1}')
  local IFS=,
  printf '{"version":{"major":1,"minor":0},"local":[{"desktop":[%s]}]}\n' "${ids[*]}" \
    >"$winenv_tmp/desktops/resources.json"
  export VISTELLE_DESKTOPS_DIR=$winenv_tmp/desktops
  export VISTELLE_DESKTOPS_FILE=$winenv_tmp/desktops/resources.json
}

# Starts an Xvfb on the next free display number: winenv_display is the
# number; its PID joins winenv_started_displays. VISTELLE_SCREEN sets its
# size (1280x1024 by default). Two runs at once (two clones, or a test run
# beside ./run.sh) may pick the same free number: the display is ours only
# when the server holding its lock is the one started here; otherwise that
# one has ended and the next number is tried, so that no run puts its
# windows, or its window manager, on another run's display.
winenv_display=
winenv_start_display() {
  local n=90 pid owner tries=0
  while :; do
    tries=$((tries + 1))
    if [ "$tries" -gt 20 ]; then
      echo "winenv: no Xvfb display could be started (tried up to :$n)" >&2
      return 1
    fi
    while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
    Xvfb ":$n" -screen 0 "${VISTELLE_SCREEN:-1280x1024}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
    pid=$!
    # Until a server answers on the display (the socket's file stands a
    # moment before it takes connections: a window manager started then
    # finds none and ends), or until ours ended, having lost the number.
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      DISPLAY=":$n" xprop -root _NET_WORKAREA >/dev/null 2>&1 && break
      sleep 0.1
    done
    owner=$({ tr -d ' \n' <"/tmp/.X$n-lock"; } 2>/dev/null)
    if [ "$owner" = "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      break
    fi
    kill "$pid" >/dev/null 2>&1
    wait "$pid" 2>/dev/null
    n=$((n + 1))
  done
  winenv_started_displays+=("$pid")
  winenv_display=$n
  [ "${VISTELLE_WM:-1}" = 1 ] && winenv_start_wm "$n"
  return 0
}

# A window manager on display $1, as a user's desktop has one: without one,
# Wine waits about 2 s for the display to withdraw each active window it
# destroys or hides, and a user's desktop places, frames and stacks the
# windows as the tests must see them. Its settings live in the run's folder;
# its PID joins winenv_started_wms. Every display started here has one;
# VISTELLE_WM=0 leaves them bare.
# True once the window manager on display $1 keeps part of the screen for
# its tool bar: the work area is lower than the screen.
winenv_work_area_set() {
  local area screen
  area=$(DISPLAY=":$1" xprop -root _NET_WORKAREA 2>/dev/null | sed -n 's/.*= *[0-9]*, *[0-9]*, *[0-9]*, *\([0-9]*\).*/\1/p')
  screen=$(DISPLAY=":$1" xdotool getdisplaygeometry 2>/dev/null | cut -d' ' -f2)
  [ -n "$area" ] && [ -n "$screen" ] && [ "$area" -lt "$screen" ]
}

winenv_start_wm() {
  local home=$winenv_tmp/wm/$1
  mkdir -p "$home/.fluxbox"
  if ! command -v fluxbox >/dev/null 2>&1; then
    echo "winenv: fluxbox is missing (scripts/setup.sh installs it); display :$1 has no window manager" >&2
    return 0
  fi
  # Debian's style sets a wallpaper through fbsetbg, which tells in an
  # xmessage window on the desktop that it could not: no wallpaper. The tool
  # bar stays, as a user's desktop has a panel: Wine takes the work area
  # without it from the window manager (a maximized window ends above it).
  printf 'background: none\n' >"$home/.fluxbox/overlay"
  cat >"$home/.fluxbox/init" <<INIT
session.styleFile: /usr/share/fluxbox/styles/Squared_for_Debian
session.styleOverlay: $home/.fluxbox/overlay
session.configVersion: 13
session.screen0.rootCommand:
INIT
  local attempt pid
  # A window manager that ended at its start (a server not yet taking
  # connections, a busy machine) is started again: a desktop without one
  # stacks, frames and restores windows as no user's desktop does.
  for attempt in 1 2 3; do
    HOME=$home DISPLAY=":$1" fluxbox </dev/null >>"$home/fluxbox.log" 2>&1 &
    pid=$!
    winenv_started_wms+=("$pid")
    # Ready once it owns the screen's window manager selection and has set
    # the work area without its tool bar (Wine reads it once, when the
    # desktop of a prefix starts).
    for _ in $(seq 1 100); do
      DISPLAY=":$1" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
        winenv_work_area_set "$1" && return 0
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && break
    echo "winenv: the window manager on :$1 ended at its start (attempt $attempt): $(tail -n 1 "$home/fluxbox.log")" >&2
  done
  echo "winenv: the window manager on :$1 did not come up" >&2
}

winenv_stop() {
  local dir pid
  for dir in "${winenv_desktop_dirs[@]}"; do
    winenv_machine_stop "$dir"
  done
  for pid in "${winenv_started_wms[@]}" "${winenv_started_displays[@]}"; do
    kill "$pid" >/dev/null 2>&1 || true
  done
  if [ -n "${WINEPREFIX:-}" ]; then
    /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
  fi
  if [ -n "$winenv_started_pulse" ]; then
    pulseaudio --kill >/dev/null 2>&1 || pactl exit >/dev/null 2>&1 || true
  fi
  if [ -n "$winenv_tmp" ]; then
    rm -rf "$winenv_tmp"
  fi
}
