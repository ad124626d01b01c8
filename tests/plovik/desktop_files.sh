#!/usr/bin/env bash
# Checks the desktop integration files in data/:
#   desktop_files.sh desktop DATA_DIR   the .desktop entry is valid
#   desktop_files.sh metainfo DATA_DIR  the AppStream description is valid
#   desktop_files.sh mime DATA_DIR      the file type installs, and a file is
#                                       recognised by name and by its marker
# Exits 77 (skipped) when the checking tool is not installed.
set -euo pipefail
what="$1" data="$2"

need() { command -v "$1" >/dev/null || { echo "$1 not installed: skipped"; exit 77; }; }

case "$what" in
  desktop)
    need desktop-file-validate
    desktop-file-validate "$data/plovik.desktop"
    ;;
  metainfo)
    need appstreamcli
    appstreamcli validate --no-net "$data/org.plovik.Plovik.metainfo.xml"
    ;;
  mime)
    need update-mime-database
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    mkdir -p "$scratch/mime/packages"
    cp "$data/plovik-vmarc.xml" "$scratch/mime/packages/"
    update-mime-database "$scratch/mime" 2>&1 | grep -v 'search path\|XDG_DATA\|environment variables\|be able to find\|currently searched\|^- \|^$' || true
    test -s "$scratch/mime/globs2"
    grep -qx '50:application/x-vmarc:\*.vma' "$scratch/mime/globs2"
    grep -qx '50:application/x-vmarc:\*.vmarc' "$scratch/mime/globs2"
    if command -v gio >/dev/null; then
      # No telling name: only the EBCDIC marker ":CFF    " at offset 0.
      printf '\x7a\xc3\xc6\xc6\x40\x40\x40\x40\xf0\xf1' > "$scratch/archive"
      printf 'plain text\n' > "$scratch/text"
      export XDG_DATA_HOME="$scratch" XDG_DATA_DIRS="$scratch"
      gio info -a standard::content-type "$scratch/archive" | grep -q 'content-type: application/x-vmarc'
      if gio info -a standard::content-type "$scratch/text" | grep -q 'x-vmarc'; then
        echo "plain text taken for a VMARC archive" >&2
        exit 1
      fi
    fi
    ;;
  *)
    echo "unknown check: $what" >&2
    exit 2
    ;;
esac
echo "$what: ok"
