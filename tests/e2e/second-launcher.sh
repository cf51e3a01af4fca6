#!/usr/bin/env bash
# A second launcher started with a demo (as opening a .ndm from the desktop
# does) while the first one watches its game: it says so and ends, and no
# file changes, its own settings included. The first launch then ends as
# usual.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
write_ini CheckBox2=1
demo_path=$game_user/base/demos/valley_1.4.ndm
before=$(cfg_checksums)

start_xvfb
STANDIN_SECONDS=45 STANDIN_CFG=$game_user/base/etqwconfig.cfg start_launcher "$demo_path"
first_pid=$launcher_pid
wait_until 40 "the game's console window" console_window_up
wait_until 15 "the game to rewrite its configuration" \
  grep -Fq "$standin_cfg_text" "$game_user/base/etqwconfig.cfg"

# Every file of the sandbox: name, size, time of last change and checksum.
sandbox_files() {
  (cd "$sandbox" && find . -type f -printf '%p %s %T@\n' | sort && find . -type f -print0 | sort -z \
    | xargs -0 sha256sum)
}
files_before=$(sandbox_files)

launcher_out=$work/second.out launcher_err=$work/second.err \
  start_launcher "$game_user/base/demos/ark_salvage_1.4.ndm"
second_pid=$launcher_pid
answer_box "Une démo est déjà en cours de lecture dans un autre Torvane DemoLauncher : cette démo n'est pas lancée."
wait_until 30 "the second launcher to end" eval '! kill -0 "$second_pid" 2>/dev/null'
status=0
wait "$second_pid" || status=$?
[ "$status" -eq 0 ] || fail "the second launcher exited with status $status"
[ "$(sandbox_files)" = "$files_before" ] || fail "the second launcher changed files:
$(diff <(echo "$files_before") <(sandbox_files))"
console_window_up || fail "the game closed before the second launcher had ended: give it more time"

launcher_pid=$first_pid
wait_launcher_exit 120
expect_log_line "Le jeu est fermé, lancement de la restauration ..."
expect_files_as_before "$before"
expect_no_more_boxes
echo "PASS: second launcher"
