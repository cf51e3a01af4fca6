#!/usr/bin/env bash
# Launcher and game killed together (a power cut) while the game plays; the
# player then plays by hand and changes base/binds.cfg, and only later starts
# the launcher. The recovery restores what the game changed, keeps the
# player's later change, moves that file's old backup copy into a set-aside
# folder and names it in its message.
source "$(dirname "$0")/e2e-lib.sh"

make_sandbox
demo_path=$game_user/base/demos/valley_1.4.ndm
cp "$game_user/base/etqwconfig.cfg" "$work/etqwconfig.original"
cp "$game_user/base/binds.cfg" "$work/binds.original"

start_xvfb
STANDIN_SECONDS=60 STANDIN_CFG=$game_user/base/etqwconfig.cfg start_launcher "$demo_path"
wait_until 40 "the game's console window" console_window_up
wait_until 15 "the game to rewrite its configuration" \
  grep -Fq "$standin_cfg_text" "$game_user/base/etqwconfig.cfg"
grep -q '^lastseen=' "$launch_record" || fail "the record says not when the game was seen: $(cat "$launch_record")"
game_pid=$(recorded_process_id game)
[ -n "$game_pid" ] || fail "the launch record names no game: $(cat "$launch_record")"
kill -KILL "$launcher_pid" "$game_pid"
wait "$launcher_pid" 2>/dev/null || true
launcher_pid=
game_ended() {
  [ ! -e "/proc/$game_pid" ] || [ "$(sed 's/.*) \(.\).*/\1/' "/proc/$game_pid/stat" 2>/dev/null)" = Z ]
}
wait_until 30 "the game to end" game_ended

# The player's own play, written well after the game was last seen (an hour
# on, rather than an hour of waiting here).
printf 'bind "F6" "say changed later by hand"\n' > "$game_user/base/binds.cfg"
touch -d "@$(($(date +%s) + 3600))" "$game_user/base/binds.cfg"
cp "$game_user/base/binds.cfg" "$work/binds.player"

mv "$launcher_out" "$work/killed.out"
start_launcher
answer_box "Le lancement de la démo $demo_path du " prefix
text=$(sed -n 1p "$messages")
[[ "$text" == *"Vos fichiers .cfg ont été restaurés"*"gardés tels quels : $game_user/base/binds.cfg ; leurs copies d'avant la démo sont dans $game_user/TorvaneSavCFG/MisDeCote-"* ]] \
  || fail "the recovery box says \"$text\""
wait_until 10 "the end of the recovery" eval '[ ! -e "$launch_record" ]'
cmp -s "$work/etqwconfig.original" "$game_user/base/etqwconfig.cfg" || fail "the game's change was not restored"
cmp -s "$work/binds.player" "$game_user/base/binds.cfg" || fail "the player's later change was reverted"
set_aside=$(find "$game_user/TorvaneSavCFG" -path '*/MisDeCote-*/base/binds.cfg')
[ -n "$set_aside" ] && cmp -s "$work/binds.original" "$set_aside" \
  || fail "the old copy of binds.cfg is not in a set-aside folder: $(find "$game_user/TorvaneSavCFG")"
[ ! -e "$game_user/TorvaneSavCFG/base/binds.cfg" ] || fail "the old copy of binds.cfg is still where a restore reads"
expect_no_more_boxes
stop_launcher
echo "PASS: late recovery keeps the player's later change"
