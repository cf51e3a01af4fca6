#!/usr/bin/env bash
# The Windows program as it is shipped: a windowed program (no console opens
# beside it) that needs no DLL besides those of Windows itself, and a zip that
# holds what a player unzips into the game's folder, its LISEZMOI.txt a text
# that every Notepad shows right (UTF-8 with a byte-order mark, CRLF lines).
#
#   check-program.sh OBJDUMP EXE ZIP
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 OBJDUMP EXE ZIP" >&2; exit 2; }
objdump=$1 exe=$2 zip=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# DLLs that every Windows 10 installation has (compared without letter case),
# besides its API sets (api-ms-win-core-*).
system_dlls=(advapi32.dll authz.dll bcrypt.dll comdlg32.dll crypt32.dll d3d9.dll d3d11.dll
  dwmapi.dll dxgi.dll gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll netapi32.dll ole32.dll
  oleaut32.dll setupapi.dll shcore.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll
  version.dll winmm.dll ws2_32.dll wtsapi32.dll)

headers=$("$objdump" -p "$exe") || fail "cannot read $exe"
grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
  fail "${exe##*/} is not a windowed program: $(grep '^Subsystem' <<<"$headers")"
mapfile -t dlls < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
[ "${#dlls[@]}" -gt 0 ] || fail "no imported DLL found in $exe"
for dll in "${dlls[@]}"; do
  [[ " ${system_dlls[*]} " == *" $dll "* || "$dll" == api-ms-win-core-*.dll ]] || fail "${exe##*/} needs $dll, which Windows does not have"
done

mapfile -t entries < <(cmake -E tar tf "$zip" | sed 's:/$::' | sort)
for expected in TorvaneDemoLauncher.exe TorvaneDemoLauncher.ico demo.cfg LISEZMOI.txt \
  Qt-LICENSES/LGPL-3.0-only.txt Other-LICENSES/libarchive.txt Other-LICENSES/zlib.txt Other-LICENSES/xxhash.txt; do
  printf '%s\n' "${entries[@]}" | grep -Fxq "$expected" || fail "the zip lacks $expected: ${entries[*]}"
done
for entry in "${entries[@]}"; do
  case $entry in
    TorvaneDemoLauncher.exe | TorvaneDemoLauncher.ico | demo.cfg | LISEZMOI.txt | Qt-LICENSES | Qt-LICENSES/* \
      | Other-LICENSES | Other-LICENSES/*) ;;
    *) fail "the zip holds $entry, which does not belong in the game's folder" ;;
  esac
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip" LISEZMOI.txt) || fail "cannot unpack LISEZMOI.txt from $zip"
readme=$unpacked/LISEZMOI.txt
[ "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' \n')" = efbbbf ] ||
  fail "LISEZMOI.txt does not begin with the UTF-8 byte-order mark"
iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1 || fail "LISEZMOI.txt is not UTF-8"
[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' \n')" = 0d0a ] || fail "LISEZMOI.txt does not end with CRLF"
lines=$(tr -cd '\n' <"$readme" | wc -c)
crlf_lines=$(grep -c $'\r$' "$readme" || true)
bare_cr=$(tr -d '\n' <"$readme" | tr -cd '\r' | wc -c)
[ "$crlf_lines" -eq "$lines" ] && [ "$bare_cr" -eq "$lines" ] ||
  fail "LISEZMOI.txt has $lines lines, $crlf_lines of them ending in CRLF, and $bare_cr CRs: every line must end in CRLF"

echo "PASS: ${exe##*/} is windowed and imports ${dlls[*]}; the zip holds ${#entries[@]} entries; LISEZMOI.txt has a byte-order mark and $lines CRLF lines"
