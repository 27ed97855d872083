#!/usr/bin/env bash
# A DLL exports exactly the decorated names its callers link against: a
# leading underscore, the name, '@' and the byte count of the arguments.
#   check_exports.sh OBJDUMP DLL EXPORT_LIST      (list: Name@N lines, '#' comments)
set -euo pipefail
objdump=$1 dll=$2 list=$3
wanted=$(grep -E '^[A-Za-z_][A-Za-z0-9_]*@[0-9]+$' "$list" | sed 's/^/_/' | sort)
# objdump -p prints the name pointer table as "[   n] +base[ ord] name".
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         grep -o '\] [^ ]*$' | sed 's/^\] //' | grep -v '^Table$' | sort)
if [ "$wanted" != "$actual" ]; then
  echo "exported names differ from $list:"
  diff <(echo "$wanted") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports match"
