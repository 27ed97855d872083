#!/usr/bin/env bash
# Prints the Windows architecture whose binaries this machine can run under Wine.
# The product is 32-bit (i686). Some hosts cannot execute 32-bit code at all
# (no IA-32 compatibility mode in the kernel), so wine32 cannot start there; the
# suite is then tested as 64-bit binaries under wine64. VISTELLE_ARCH overrides.
set -euo pipefail
if [ -n "${VISTELLE_ARCH:-}" ]; then echo "$VISTELLE_ARCH"; exit 0; fi
if [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
  echo i686
else
  echo x86_64
fi
