#!/usr/bin/env bash
# A first run (no saved controls) finds the documents folder and opens the
# narrow window with its caption. With TORVANE_E2E_SCREENSHOT set to a .png
# path, the window is also saved as a picture there to look at.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
start_xvfb
start_launcher

wait_until 60 "the window \"$window_caption\"" main_window_up
window=$(windows_named "$window_caption" | head -n 1)
wait_until 60 "the log line \"Répertoire perso trouvé :\"" has_log_line "Répertoire perso trouvé :"
mapfile -t log < "$launcher_out"
[ "${log[*]:0:2}" = "Répertoire perso trouvé : $home/Documents" ] \
  || fail "the log opens with \"${log[0]:-}\" / \"${log[1]:-}\", expected the documents folder $home/Documents"

width=$(xwininfo -id "$window" | sed -n 's/^ *Width: *//p')
[ "$width" = 452 ] || fail "the window is $width px wide, expected 452"

if [ -n "${TORVANE_E2E_SCREENSHOT:-}" ]; then
  "$E2E_BUILD_DIR/tools/screenshot/screenshot" "$TORVANE_E2E_SCREENSHOT" "$window" \
    || echo "no picture: build the target screenshot" >&2
fi

launcher_running || fail "the launcher ended on its own"
expect_no_more_boxes
stop_launcher
echo "PASS: first run"
