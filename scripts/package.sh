#!/usr/bin/env bash
# Builds the Debian package of Plovik in build-deb/ and checks it.
#
#   bash scripts/package.sh           build build-deb/plovik_VERSION_ARCH.deb, list
#                                     its contents and run lintian on it
#   bash scripts/package.sh --check   also install it with dpkg -i (as root),
#                                     run the installed programs on the
#                                     installed sample, and remove it again
#                                     unless it was installed before
#
# Works as root or as a user with sudo, without a display and without stdin.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    -h|--help) sed -n '2,11s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "package.sh: unknown option: $arg" >&2; exit 2 ;;
  esac
done

bash scripts/deps.sh

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

# Debian's build flags (hardening included), a date taken from the last
# commit so that the same sources give the same package.
build=build-deb
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DPLOVIK_GUI=ON -DPLOVIK_TESTS=OFF -DPLOVIK_SANITIZE=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j"${JOBS:-2}"
rm -f "$build"/plovik_*.deb
(cd "$build" && cpack -G DEB)
deb="$(ls "$build"/plovik_*.deb)"

echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
echo "== lintian"
lintian --fail-on error --display-info "$deb"
echo "lintian: no errors"

[ "$check" -eq 1 ] || exit 0

echo "== installing $deb"
was_installed=0
if dpkg-query -W -f='${Status}' plovik 2>/dev/null | grep -q "install ok installed"; then
  was_installed=1
fi
$SUDO dpkg -i "$deb"
if [ "$was_installed" -eq 0 ]; then
  trap '$SUDO dpkg -r plovik >/dev/null' EXIT
fi

# The installed programs and files, by their installed paths.
for f in /usr/bin/plovik /usr/bin/plovik-cli \
         /usr/share/man/man1/plovik.1.gz /usr/share/man/man1/plovik-cli.1.gz \
         /usr/share/bash-completion/completions/plovik-cli \
         /usr/share/applications/plovik.desktop /usr/share/mime/packages/plovik-vmarc.xml \
         /usr/share/metainfo/org.plovik.Plovik.metainfo.xml /usr/share/icons/hicolor/48x48/apps/plovik.png \
         /usr/share/plovik/vmarc.magic /usr/share/plovik/sample.vmarc \
         /usr/share/locale/de/LC_MESSAGES/plovik.mo /usr/share/locale/fr/LC_MESSAGES/plovik.mo; do
  dpkg -S "$f" >/dev/null
done
/usr/bin/plovik-cli --version
/usr/bin/plovik-cli list /usr/share/plovik/sample.vmarc
# The installed catalogs are found: German help.
LC_ALL=de_DE.UTF-8 /usr/bin/plovik-cli --help | grep -F "VMARC-Archive (IBM VM/CMS) auflisten"
file -m /usr/share/plovik/vmarc.magic /usr/share/plovik/sample.vmarc | grep -F "VMARC archive, first subfile HELLO EXEC A1"
echo "package check: ok"
