#!/usr/bin/env bash
# The DLL exports exactly the decorated names its callers link against:
# a leading underscore, the name, '@' and the byte count of the arguments.
#   exports_test.sh OBJDUMP DLL EXPORT_LIST
set -euo pipefail
objdump=$1 dll=$2 list=$3
wanted=$(grep '^TVR_' "$list" | sed 's/^/_/' | sort)
# objdump -p prints the name pointer table as "[   n] +base[ ord] name".
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         grep -o '\] _\?TVR_[A-Za-z_]*@[0-9]*$\|\] [^ ]*$' | sed 's/^\] //' | grep -v '^Table$' | sort)
if [ "$wanted" != "$actual" ]; then
  echo "exported names differ from $list:"
  diff <(echo "$wanted") <(echo "$actual") || true
  exit 1
fi
echo "$(echo "$actual" | wc -l) exports match"
