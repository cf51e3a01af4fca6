# Sourced by the end-to-end scripts (Linux under Xvfb, Windows under Wine):
# how a step fails and how it waits, how a test ends its launcher, and how
# much of a picture is black.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "waited ${seconds} s for $what"
    sleep 0.1
  done
}

# end_launcher: ends the launcher the script started ($launcher_pid) when it
# still runs, and waits for it.
end_launcher() {
  if [ -n "${launcher_pid:-}" ] && kill -0 "$launcher_pid" 2>/dev/null; then
    kill "$launcher_pid" 2>/dev/null
    wait "$launcher_pid" 2>/dev/null
  fi
  return 0
}

# show_files FILE...: prints each file that exists under its name, on the
# standard error, for the report of a failed test.
show_files() {
  local file
  for file in "$@"; do
    [ -f "$file" ] || continue
    echo "---- ${file##*/}" >&2
    cat "$file" >&2
  done
}

# ppm_black_percent FILE: the share, in percent, of a binary PPM picture's
# pixels that are black.
ppm_black_percent() {
  local magic size depth
  # Three header lines, then three bytes a pixel.
  { read -r magic; read -r size; read -r depth; } < "$1"
  tail -c +$((${#magic} + ${#size} + ${#depth} + 4)) "$1" | od -An -v -tu1 -w3 \
    | awk '$1 + $2 + $3 == 0 { black++ } END { print NR ? int(100 * black / NR) : 100 }'
}
