# Sourced by scripts/wine-test.sh and by tests that are scripts: a test that
# holds one of the run's desktops (ctest's resource "desktop") takes that
# desktop's display, Wine prefix and PulseAudio (winenv_desktops in
# scripts/winenv.sh). A desktop test run without one stops here.
if [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOP:-}" ]; then
  desktop_id=${CTEST_RESOURCE_GROUP_0_DESKTOP#id:}
  desktop_id=${desktop_id%%,*}
  if [ ! -f "${VISTELLE_DESKTOPS_DIR:-}/$desktop_id.env" ]; then
    echo "desktop-env: desktop $desktop_id was given, but ${VISTELLE_DESKTOPS_DIR:-}/$desktop_id.env is missing" >&2
    exit 1
  fi
  while IFS= read -r desktop_line; do
    export "${desktop_line?}"
  done <"$VISTELLE_DESKTOPS_DIR/$desktop_id.env"
elif [ -n "${VISTELLE_DESKTOP_TEST:-}" ]; then
  echo "desktop-env: this test needs a desktop of its own: run it through ./test.sh," \
    "or run ctest after winenv_start and winenv_desktops" >&2
  exit 1
fi
