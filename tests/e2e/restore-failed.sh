#!/usr/bin/env bash
# The restore after a game fails for a .cfg file: the game left it read-only
# (read-only), or the disk is full when the game closes (disk-full, on a
# small tmpfs of its own). The launch record stays and the backup copy, the
# only copy of the original, is kept. The player then sets things right and
# plays another demo: the next start restores the file first, the launch goes
# on, and every .cfg file ends byte for byte as before the first launch.
source "$(dirname "$0")/e2e-lib.sh"

mode=${1:?read-only or disk-full}
make_sandbox
write_ini CheckBox2=1
cfg=$game_user/base/etqwconfig.cfg
documents=$home/Documents

if [ "$mode" = disk-full ]; then
  # The documents folder on a small file system of its own, mounted by this
  # test and unmounted on every way out.
  mv "$documents" "$work/documents"
  mkdir "$documents"
  # Room for the sandbox's documents and a little more, which the game's
  # stand-in then fills.
  room=$(( $(du -sk "$work/documents" | cut -f1) + 4096 ))
  if ! mount -t tmpfs -o size="${room}k" tmpfs "$documents" 2>"$work/mount.err"; then
    echo "SKIP: a tmpfs cannot be mounted here (run as root where mount is permitted): $(cat "$work/mount.err")"
    exit 77
  fi
  trap 'status=$?; umount "$documents" 2>/dev/null; (exit "$status"); on_exit' EXIT
  cp -a "$work/documents/." "$documents/"
fi

demo_path=$game_user/base/demos/valley_1.4.ndm
before=$(cfg_checksums)
cp "$cfg" "$work/original.cfg"

start_xvfb
STANDIN_SECONDS=8 STANDIN_CFG=$cfg start_launcher "$demo_path"
wait_until 40 "the game's console window" console_window_up
wait_until 15 "the game to rewrite its configuration" grep -Fq "$standin_cfg_text" "$cfg"
case $mode in
  read-only) chmod a-w "$cfg" ;;
  disk-full) dd if=/dev/zero of="$documents/filler" bs=4k 2>/dev/null || true ;;
esac

answer_box "Problème, merci d'envoyer le contenu de la console à " prefix
wait_launcher_exit 90
expect_log_line "Restauration de : $cfg ratée"
grep -Fxq "unrestored=/base/etqwconfig.cfg" "$launch_record" \
  || fail "the launch record does not name the file left unrestored: $(cat "$launch_record" 2>&1)"
cmp -s "$work/original.cfg" "$game_user/TorvaneSavCFG/base/etqwconfig.cfg" \
  || fail "the backup copy of the original is not kept"

# The player sets things right, then plays another demo.
case $mode in
  read-only) chmod u+w "$cfg" ;;
  disk-full) rm "$documents/filler" ;;
esac
mv "$launcher_out" "$work/first.out"
STANDIN_SECONDS=5 STANDIN_CFG=$cfg start_launcher "$game_user/base/demos/ark_salvage_1.4.ndm"
answer_box "Les fichiers .cfg que la restauration après la démo $demo_path du " prefix
wait_until 40 "the other demo's game" console_window_up
wait_launcher_exit 90
expect_log_line "Restauration de : $cfg réussie"
expect_files_as_before "$before"
cmp -s "$work/original.cfg" "$cfg" || fail "the original is not back byte for byte"
[ -z "$(find "$game_user/TorvaneSavCFG" -maxdepth 1 -name 'MisDeCote-*')" ] \
  || fail "something was set aside: $(find "$game_user/TorvaneSavCFG" -path '*MisDeCote-*')"
expect_no_more_boxes
echo "PASS: restore failed ($mode), then another demo"
