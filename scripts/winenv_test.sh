#!/usr/bin/env bash
# The run's Wine machine keeps its user's shell folders (Documents, Desktop,
# Music, …) inside its prefix: a test that writes or cleans there stays on
# its machine. Wine links them into the home folder of whoever booted the
# prefix template; scripts/winenv.sh makes them folders of the template's own.
# It has the font Wine draws the caption buttons of its windows with.
set -u
prefix=${WINEPREFIX:?run under test.sh}
users=$prefix/drive_c/users
root=$(readlink -f "$prefix")
[ -d "$users" ] || { echo "FAILED: the machine has no $users"; exit 1; }
failed=0
while IFS= read -r -d '' link; do
  case $(readlink -f "$link") in
    "$root"/*) ;;
    *) echo "FAILED: $link leads out of the machine, to $(readlink "$link")"; failed=1 ;;
  esac
done < <(find "$users" -type l -print0)
# The folders a test may write still stand, each a folder.
for folder in "$users"/*/Documents "$users"/*/Desktop; do
  [ -d "$folder" ] && [ ! -L "$folder" ] || { echo "FAILED: $folder is no folder of the machine"; failed=1; }
done
if [ ! -s "$prefix/drive_c/windows/Fonts/marlett.ttf" ]; then
  echo "FAILED: the machine has no Marlett font (drive_c/windows/Fonts/marlett.ttf): caption buttons show letters"
  failed=1
fi
exit $failed
