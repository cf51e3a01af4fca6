# Sourced by the library's end-to-end tests, which count the rows the
# library window must list.
#
# demo_count DIR...: every "*.ndm" file below the folders (links and
# unreadable ones too) and each "*.ndm" entry of the zip and 7z archives
# there, as bsdtar lists them.
demo_count() {
  local count packed entries
  count=$(find "$@" -name '*.ndm' | wc -l)
  while IFS= read -r -d '' packed; do
    entries=$(bsdtar -tf "$packed" | grep -c '\.ndm$' || true)
    count=$((count + entries))
  done < <(find "$@" \( -name '*.zip' -o -name '*.7z' \) -print0)
  echo "$count"
}
