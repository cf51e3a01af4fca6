#!/usr/bin/env bash
# Makes a ready sandbox for the launcher:
#   make-sandbox.sh DIR BUILD
# DIR/home            the HOME to run with (XDG_CONFIG_HOME=DIR/home/.config)
#   Documents/id Software/Enemy Territory - QUAKE Wars/
#       autoexec.cfg, base/etqwconfig.cfg, base/binds.cfg, pigmod/pigmod.cfg
#       base/demos/     sample demos of several maps, mods and versions
#       pigmod/demos/
#       base/demos/<sub-folders>, pigmod/demos/..., etqwpro/demos/...
#                   a library of a few hundred more demos (several versions
#                   and maps, a few duplicates, one unreadable file)
#   Archives ETQW/  a second folder of demos, outside the game user folder,
#                   which the library's catalogue lists among its roots; it
#                   also holds tournoi2008.zip and "vieilles demos.7z" (made
#                   with bsdtar), whose demos the library reads in place, a
#                   few of them also there unpacked
#   .config/TorvaneDemoLauncher/registry.reg   installed game version 1.4
#   .local/share/TorvaneDemoLauncher/bibliotheque.sqlite   that catalogue
#                   (made with BUILD/tools/libraryroot/libraryroot when built)
# DIR/game            the launcher (linked from BUILD), the stand-in game as
#                     etqw.exe, demo.cfg
# BUILD is the build folder holding app/window/TorvaneDemoLauncher (.exe in
# the Windows tree) and tools/standin-game/etqw.exe. An existing sandbox is
# replaced.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 SANDBOX_DIR BUILD_DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
source_root=$(dirname "$here")
mkdir -p "$1"
sandbox=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)

launcher="$build/app/window/TorvaneDemoLauncher"
[ -x "$launcher" ] || [ ! -f "$launcher.exe" ] || launcher=$launcher.exe
standin="$build/tools/standin-game/etqw.exe"
if [ ! -x "$standin" ]; then
  echo "make-sandbox: $standin is missing: build the target standin_game first" >&2
  exit 1
fi
if ! command -v bsdtar >/dev/null; then
  echo "make-sandbox: bsdtar is missing: tools/install-deps.sh installs it (libarchive-tools)" >&2
  exit 1
fi

rm -rf "$sandbox/home" "$sandbox/game"
home="$sandbox/home"
game_user="$home/Documents/id Software/Enemy Territory - QUAKE Wars"
mkdir -p "$game_user/base/demos" "$game_user/pigmod/demos" "$sandbox/game" \
         "$home/.config/TorvaneDemoLauncher"

# The player's configuration, as the game leaves it.
printf 'seta com_showFPS "0"\nseta ui_name "Sandbox player"\n' > "$game_user/autoexec.cfg"
printf 'seta r_mode "4"\nseta s_volume "0.8"\n' > "$game_user/base/etqwconfig.cfg"
printf 'bind "F12" "screenshot"\n' > "$game_user/base/binds.cfg"
printf 'seta pm_thirdPerson "0"\n' > "$game_user/pigmod/pigmod.cfg"

# The game folder: the launcher, the stand-in game, the playback script.
if [ -x "$launcher" ]; then
  ln -s "$launcher" "$sandbox/game/${launcher##*/}"
else
  echo "make-sandbox: $launcher is not built; the sandbox has no launcher yet" >&2
fi
cp "$standin" "$sandbox/game/etqw.exe"
if [ -f "$source_root/resources/demo.cfg" ]; then
  cp "$source_root/resources/demo.cfg" "$sandbox/game/demo.cfg"
else
  printf 'timescale 1\ncom_showFPS 1\necho "lecture de la demo"\n' > "$sandbox/game/demo.cfg"
fi

# The installed game version, where the launcher's registry stand-in looks.
printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Id\\ET - QUAKE Wars]\n"Version"="1.4"\n' \
  > "$home/.config/TorvaneDemoLauncher/registry.reg"

# A demo: random bytes with the given marker texts planted between them.
make_demo() {
  local file=$1
  shift
  {
    head -c 3000 /dev/urandom
    for marker in "$@"; do
      printf '%s' "$marker"
      head -c 2000 /dev/urandom
    done
  } > "$file"
}
demos="$game_user/base/demos"
make_demo "$demos/valley_1.4.ndm" "ETQW 1.4" "maps/valley"
make_demo "$demos/ark_salvage_1.4.ndm" "ETQW 1.4" "maps/ark" "maps/salvage"
make_demo "$demos/pigmod_island_1.4.ndm" "ETQW 1.4" "pigmod" "maps/island"
make_demo "$demos/etqwpro_refinery_1.4.ndm" "ETQW 1.4" "etqwpro" "maps/refinery"
make_demo "$demos/volcano_1.2.ndm" "ETQW 1.2" "maps/volcano"
make_demo "$demos/sewer_1.3.ndm" "ETQW 1.3" "maps/sewer"
make_demo "$demos/quarry_unknown.ndm" "maps/quarry"
make_demo "$game_user/pigmod/demos/pigmod_canyon_1.4.ndm" "ETQW 1.4" "pigmod" "maps/canyon"

# The library: demos in sub-folders (the browser's base/demos list stays as
# above), of every map, mostly of the installed version, sizes from 20 to
# 400 KB. Each begins with its own name, so no two are alike by chance.
maps=(area22 ark canyon island outskirts quarry refinery salvage sewer valley volcano)
versions=("ETQW 1.4" "ETQW 1.4" "ETQW 1.4" "ETQW 1.3" "ETQW 1.2" "")
archives="$home/Archives ETQW"
head -c 400000 /dev/urandom > "$sandbox/noise"
library_demo() {
  local folder=$1 number=$2 mod=$3
  local map=${maps[$((number % ${#maps[@]}))]} version=${versions[$((number * 7 % ${#versions[@]}))]}
  local second=${maps[$((number * 5 % ${#maps[@]}))]}
  local name="${mod:+${mod}_}${map}_$(printf '%03d' "$number")${version:+_${version#ETQW }}.ndm"
  mkdir -p "$folder"
  {
    printf '%s' "$name"
    head -c $((20000 + number * 1237 % 380000)) "$sandbox/noise"
    printf '%s' "$version" "$mod" "maps/$map"
    [ $((number % 4)) -ne 0 ] || printf '%s' "maps/$second"
    head -c $((number * 331 % 5000)) "$sandbox/noise"
  } > "$folder/$name"
}
n=0
for folder in "base/demos/clan" "base/demos/tournoi 2008" "base/demos/public"; do
  for _ in $(seq 60); do n=$((n + 1)); library_demo "$game_user/$folder" "$n" ""; done
done
for _ in $(seq 40); do n=$((n + 1)); library_demo "$game_user/pigmod/demos/matchs" "$n" pigmod; done
for _ in $(seq 30); do n=$((n + 1)); library_demo "$game_user/etqwpro/demos/finales" "$n" etqwpro; done
for year in 2007 2008 2009; do
  for _ in $(seq 30); do n=$((n + 1)); library_demo "$archives/$year" "$n" ""; done
done
rm -f "$sandbox/noise"
# A few duplicates: copies kept in the archives.
mkdir -p "$archives/copies"
for file in "$demos/valley_1.4.ndm" "$demos/clan/"*_00[1-3]*.ndm; do
  cp "$file" "$archives/copies/"
done
# Demos kept in archives, as players get them: a tournament's zip (three of
# its demos are in 2008/ unpacked too: the library shows them as copies) and
# a 7z of old demos, sub-folders inside both.
packs="$sandbox/packs"
rm -rf "$packs"
mkdir -p "$packs/finale" "$packs/poules" "$packs/vieilles/2006"
copied=0
for file in "$archives/2008/"*.ndm; do
  [ "$copied" -lt 3 ] || break
  cp "$file" "$packs/finale/"
  copied=$((copied + 1))
done
make_demo "$packs/finale/tournoi2008_finale_outskirts_1.4.ndm" "ETQW 1.4" "maps/outskirts"
make_demo "$packs/poules/tournoi2008_poule_a_quarry_1.4.ndm" "ETQW 1.4" "maps/quarry"
make_demo "$packs/poules/tournoi2008_poule_b_island_1.4.ndm" "ETQW 1.4" "pigmod" "maps/island"
make_demo "$packs/vieilles/2006/vieille_sewer_1.0.ndm" "ETQW 1.0" "maps/sewer"
make_demo "$packs/vieilles/2006/vieille_area22_1.2.ndm" "ETQW 1.2" "maps/area22"
make_demo "$packs/vieilles/vieille_canyon_1.4.ndm" "ETQW 1.4" "maps/canyon"
(cd "$packs" && bsdtar --format zip -cf "$archives/tournoi2008.zip" finale poules)
(cd "$packs" && bsdtar --format 7zip -cf "$archives/vieilles demos.7z" vieilles)
rm -rf "$packs"

# One file the scanner cannot read: without read permission, or (for root,
# who reads any file) a link to a file whose first read fails.
if [ "$(id -u)" -ne 0 ]; then
  make_demo "$demos/public/illisible.ndm" "ETQW 1.4" "maps/ark"
  chmod 000 "$demos/public/illisible.ndm"
else
  ln -s /proc/self/mem "$demos/public/illisible.ndm"
fi

# The library's catalogue, with the archives among its roots; the launcher
# brings it up to date when its library window opens. A Windows tree's
# libraryroot.exe writes its catalogue in a Wine prefix: the Wine tests run it.
roots_tool="$build/tools/libraryroot/libraryroot"
if [ -x "$roots_tool" ]; then
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" "$roots_tool" "$archives"
elif [ ! -f "$roots_tool.exe" ]; then
  echo "make-sandbox: $roots_tool is not built; the library lists only the game user folder" >&2
fi

echo "Sandbox ready in $sandbox"
