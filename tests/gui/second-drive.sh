#!/usr/bin/env bash
# Runs a window test program on a machine with a drive of the test's own: a
# small tmpfs mounted in a mount namespace that only this run sees, named to
# the program by TORVANE_SECOND_DRIVE. Skipped (77) where no such namespace
# can be made.
#
#   second-drive.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGUMENTS...]" >&2; exit 2; }

drive=$(mktemp -d "${TMPDIR:-/tmp}/torvane-drive-XXXXXX")
trap 'rmdir "$drive"' EXIT

# As root a mount namespace is enough; otherwise a user namespace brings one.
namespace=(unshare --mount --propagation private)
if ! "${namespace[@]}" true 2>/dev/null; then
  namespace=(unshare --user --map-root-user --mount --propagation private)
  "${namespace[@]}" true 2>/dev/null || { echo "SKIP: no mount namespace can be made here" >&2; exit 77; }
fi
"${namespace[@]}" sh -c 'mount -t tmpfs -o size=4m torvane-drive "$1" && shift && exec "$@"' sh "$drive" \
  env TORVANE_SECOND_DRIVE="$drive" "$@"
