#!/usr/bin/env bash
# A catalog is whole: every text of the program's current plovik.pot (the
# one the build extracts) has a translation in po/LANG.po that is neither
# missing nor fuzzy, and the merged catalog compiles with msgfmt --check.
#
#   check_catalog.sh LANG.po plovik.pot
set -euo pipefail
po="$1" pot="$2"
merged="$(mktemp)"
trap 'rm -f "$merged"' EXIT
msgmerge --quiet --no-fuzzy-matching --output-file="$merged" "$po" "$pot"
msgfmt --check --output-file=/dev/null "$merged"
untranslated="$(msgattrib --untranslated --no-obsolete "$merged" | grep -c '^msgid ' || true)"
fuzzy="$(msgattrib --only-fuzzy --no-obsolete "$merged" | grep -c '^msgid ' || true)"
# msgattrib prints the header entry (msgid "") along with the others.
untranslated=$((untranslated > 0 ? untranslated - 1 : 0))
fuzzy=$((fuzzy > 0 ? fuzzy - 1 : 0))
if [ "$untranslated" -ne 0 ] || [ "$fuzzy" -ne 0 ]; then
  echo "$(basename "$po"): $untranslated untranslated, $fuzzy fuzzy; translate them (the README says how):" >&2
  msgattrib --untranslated --no-obsolete "$merged" | grep -A1 '^msgid ' | grep -v '^--' >&2 || true
  msgattrib --only-fuzzy --no-obsolete "$merged" | grep -A1 '^msgid ' | grep -v '^--' >&2 || true
  exit 1
fi
echo "$(basename "$po"): complete"
