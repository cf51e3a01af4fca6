#!/usr/bin/env bash
# Started in a folder without etqw.exe, the launcher shows one box that begins
# with that folder and ends once it is answered, without a log line.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
rm "$game/etqw.exe"
start_xvfb
start_launcher

answer_box "$game/etqw.exe n'est pas dans le même répertoire que TorvaneDemoLauncher.exe"
wait_launcher_exit 60
expect_no_more_boxes
[ ! -s "$launcher_out" ] || fail "the launcher logged: $(head -n 1 "$launcher_out")"
echo "PASS: game missing"
