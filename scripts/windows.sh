#!/usr/bin/env bash
# Builds Plovik for 64-bit Windows with MinGW-w64 on Debian 12.
#
#   bash scripts/windows.sh           build-win/plovik-cli.exe and plovik.exe,
#                                     statically linked,
#                                     build-win/plovik-VERSION-win64.zip and
#                                     the installer plovik-VERSION-setup.exe
#   bash scripts/windows.sh --check   also build the library, session, common,
#                                     CLI and window tests for Windows and run
#                                     them under Wine, start plovik.exe on the
#                                     sample under Wine on Xvfb (a screenshot
#                                     in build-win/plovik-wine.png), install,
#                                     try and uninstall with the installer
#
# Installs what it needs with apt-get (root or sudo).  The libraries Debian
# has no MinGW build of (libarchive with zlib only, PCRE2 and wxMSW, from
# Debian's source packages; GoogleTest from /usr/src/googletest) are built once into a cache
# outside the clone ($PLOVIK_WIN_CACHE, default ~/.cache/plovik-win), in a
# folder named after their Debian versions, the compiler and the build steps
# below; each is built in a temporary folder and moved into place when
# complete, so a killed run leaves no half cache.
# Works without a display and without stdin.
set -euo pipefail
cd "$(dirname "$0")/.."
exec </dev/null

check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    -h|--help) sed -n '2,23s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "windows.sh: unknown option: $arg" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

TRIPLE=x86_64-w64-mingw32
BUILD=build-win
JOBS="${PLOVIK_JOBS:-2}"
CACHE="${PLOVIK_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/plovik-win}"

# ---- packages ---------------------------------------------------------------
# The -posix compilers: the win32 thread model has no std::mutex, which
# GoogleTest needs.  wine runs 64-bit programs (wine64 is not on PATH).
PACKAGES=(
  cmake make pkg-config dpkg-dev zip unzip scdoc icoutils nsis gettext shared-mime-info
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
  googletest libcli11-dev libdtl-dev
)
if [ "$check" = 1 ]; then
  # The window's smoke test: a display, keys and a screenshot.
  PACKAGES+=(wine wine64 xvfb xauth xdotool imagemagick)
fi
missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "windows: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

CC="$TRIPLE-gcc-posix"
CXX="$TRIPLE-g++-posix"

# ---- the libraries ------------------------------------------------------------
# The toolchain file serves the libraries' builds and Plovik's alike.
TOOLCHAIN="$PWD/cmake/mingw-w64-x86_64.cmake"

# libarchive with zlib only (zip, tar, gzip); the static library only, with
# the static zlib (its import library would make libarchive call a DLL).
build_libarchive() {  # SRC PREFIX
  local src="$1" prefix="$2"
  cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DZLIB_LIBRARY="/usr/$TRIPLE/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$TRIPLE/include" \
    -DENABLE_ZLIB=ON -DENABLE_BZip2=OFF -DENABLE_LZMA=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF \
    -DENABLE_ZSTD=OFF -DENABLE_LIBB2=OFF -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF \
    -DENABLE_CNG=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF \
    -DENABLE_LibGCC=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF -DENABLE_TAR=OFF \
    -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF \
    -DENABLE_INSTALL=OFF >/dev/null
  cmake --build "$src/_build" -j"$JOBS" --target archive_static >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include" "$prefix/share/licences"
  cp "$(find "$src/_build" -name 'libarchive_static.a' -o -name 'libarchive.a' | head -1)" "$prefix/lib/libarchive.a"
  cp "$src/libarchive/archive.h" "$src/libarchive/archive_entry.h" "$prefix/include/"
  cp "$src/COPYING" "$prefix/share/licences/libarchive.txt"
}

# GoogleTest and GoogleMock, static.
build_googletest() {  # SRC PREFIX
  local src="$1" prefix="$2"
  cmake -S "$src" -B "$prefix.gtest-build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$prefix.gtest-build" -j"$JOBS" >/dev/null
  cmake --install "$prefix.gtest-build" >/dev/null
  rm -rf "$prefix.gtest-build"
}

# CLI11 is header-only: its headers beside the others (the host's CMake
# files would name the host's include folder).
install_cli11() {  # PREFIX
  local prefix="$1"
  mkdir -p "$prefix/include" "$prefix/lib/cmake/CLI11"
  cp -r /usr/include/CLI "$prefix/include/"
  cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
get_filename_component(_cli11_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_cli11_prefix}/include")
endif()
set(CLI11_FOUND TRUE)
EOF
}

# dtl (the diff algorithm of plovik-cli diff) is header-only too.
install_dtl() {  # PREFIX
  mkdir -p "$1/include"
  cp -r /usr/include/dtl "$1/include/"
}

# Debian's source of a package (NAME=VERSION) into the folder DEST, from the
# mirrors the machine already uses (security updates included); the deb-src
# entries are there only while it is fetched.  A mirror may lack the source
# of the exact version (a security update's, for one): then the newest
# version of the package's source that it has, said aloud.
SRCLIST=/etc/apt/sources.list.d/plovik-win-src.sources
fetch_source() {  # NAME=VERSION DEST
  local name="${1%%=*}" version
  sed -n 's/^Types: *deb$/Types: deb-src/;/^#/!p' /etc/apt/sources.list.d/debian.sources | $SUDO tee "$SRCLIST" >/dev/null
  $SUDO apt-get update -qq
  if ! (cd "$2" && apt-get source -qq "$1" >/dev/null 2>&1); then
    for version in $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -u -V -r); do
      rm -rf "${2:?}"/*
      if (cd "$2" && apt-get source -qq "$name=$version" >/dev/null 2>&1); then
        echo "windows: the source of $1 is not on the mirror; built $name $version instead"
        break
      fi
    done
  fi
  $SUDO rm -f "$SRCLIST"
  $SUDO apt-get update -qq
}
# What a killed or failed build leaves: its temporary folder, and the
# deb-src entries.
cleanup() {
  rm -rf "$work"
  if [ -f "$SRCLIST" ]; then
    $SUDO rm -f "$SRCLIST"
  fi
}

pkgver() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }
# The Debian version of libarchive's source: the candidate of its library.
LIBARCHIVE_VERSION="$(apt-cache policy libarchive13 | sed -n 's/^ *Candidate: //p')"
KEY_TEXT="libarchive $LIBARCHIVE_VERSION
googletest $(pkgver googletest)
cli11 $(pkgver libcli11-dev)
dtl $(pkgver libdtl-dev)
zlib $(pkgver libz-mingw-w64-dev)
mingw $(pkgver mingw-w64-x86-64-dev)
$("$CXX" --version | head -1)
$(declare -f build_libarchive build_googletest install_cli11 install_dtl)
$(cat "$TOOLCHAIN")"
KEY="$(printf '%s' "$KEY_TEXT" | sha256sum | cut -c1-16)"
DEPS="$CACHE/deps-$KEY"

if [ ! -d "$DEPS" ]; then
  echo "windows: building libarchive $LIBARCHIVE_VERSION and GoogleTest for $TRIPLE into $DEPS"
  mkdir -p "$CACHE"
  work="$(mktemp -d "$CACHE/tmp.XXXXXX")"
  trap cleanup EXIT
  mkdir -p "$work/src" "$work/prefix"
  fetch_source "libarchive=$LIBARCHIVE_VERSION" "$work/src"
  src="$(find "$work/src" -maxdepth 1 -type d -name 'libarchive-*' | head -1)"
  build_libarchive "$src" "$work/prefix"
  build_googletest /usr/src/googletest "$work/prefix"
  install_cli11 "$work/prefix"
  install_dtl "$work/prefix"
  printf '%s\n' "$KEY_TEXT" >"$work/prefix/KEY"
  mv "$work/prefix" "$DEPS"
  cleanup
  trap - EXIT
fi

# PCRE2 (the patterns of plovik-cli grep), static, 8-bit, with its JIT,
# from Debian's source package, in a cache folder of its own.
build_pcre2() {  # SRC PREFIX
  local src="$1" prefix="$2"
  cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF -DPCRE2_SUPPORT_LIBBZ2=OFF -DPCRE2_SUPPORT_LIBZ=OFF \
    -DPCRE2_SUPPORT_LIBEDIT=OFF -DPCRE2_SUPPORT_LIBREADLINE=OFF >/dev/null
  cmake --build "$src/_build" -j"$JOBS" >/dev/null
  cmake --install "$src/_build" >/dev/null
  mkdir -p "$prefix/share/licences"
  cp "$src/LICENCE" "$prefix/share/licences/pcre2.txt"
}

PCRE2_VERSION="$(apt-cache policy libpcre2-8-0 | sed -n 's/^ *Candidate: //p')"
PCRE2_KEY_TEXT="pcre2 $PCRE2_VERSION
mingw $(pkgver mingw-w64-x86-64-dev)
$("$CXX" --version | head -1)
$(declare -f build_pcre2)
$(cat "$TOOLCHAIN")"
PCRE2="$CACHE/pcre2-$(printf '%s' "$PCRE2_KEY_TEXT" | sha256sum | cut -c1-16)"

if [ ! -d "$PCRE2" ]; then
  echo "windows: building PCRE2 $PCRE2_VERSION for $TRIPLE into $PCRE2"
  mkdir -p "$CACHE"
  work="$(mktemp -d "$CACHE/tmp.XXXXXX")"
  trap cleanup EXIT
  mkdir -p "$work/src"
  fetch_source "pcre2=$PCRE2_VERSION" "$work/src"
  src="$(find "$work/src" -maxdepth 1 -type d -name 'pcre2-*' | head -1)"
  build_pcre2 "$src" "$work/prefix"
  printf '%s\n' "$PCRE2_KEY_TEXT" >"$work/prefix/KEY"
  mv "$work/prefix" "$PCRE2"
  cleanup
  trap - EXIT
fi

# wxMSW 3.2, static, from Debian's source package, in a cache folder of its
# own (it takes about 20 minutes; the libraries above change more often).
# Only what the window uses (the styled text control of the preview among
# it): no web view, media, ribbon,
# property grid, AUI, rich text, XRC, HTML, OpenGL, web requests or sound;
# Debian's source has no PNG, JPEG, TIFF, expat or zlib of its own, so the
# images are XPM and zlib is MinGW's.  Configured for its final folder and
# installed into a staging one, since wx-config names its folder.
build_wxmsw() {  # SRC FINAL STAGE
  local src="$1" final="$2" stage="$3"
  mkdir -p "$src/_build"
  (cd "$src/_build" && "$src/configure" --host="$TRIPLE" --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
    --prefix="$final" CC="$CC" CXX="$CXX" \
    --with-msw --disable-shared --enable-unicode --disable-debug_info \
    --with-zlib=sys --without-libpng --without-libjpeg --without-libtiff --without-expat --without-liblzma \
    --without-libcurl --without-opengl --disable-webview --disable-mediactrl --disable-ribbon \
    --disable-propgrid --disable-aui --disable-richtext --disable-xrc --disable-html --disable-webrequest \
    --disable-sound --disable-svg >/dev/null)
  make -C "$src/_build" -j"$JOBS" >/dev/null
  make -C "$src/_build" install DESTDIR="$stage" >/dev/null
  mkdir -p "$stage$final/share/licences"
  cp "$src/docs/licence.txt" "$stage$final/share/licences/wxwidgets.txt"
}

WX_VERSION="$(apt-cache policy libwxbase3.2-1 | sed -n 's/^ *Candidate: //p')"
WX_KEY_TEXT="wxwidgets $WX_VERSION
zlib $(pkgver libz-mingw-w64-dev)
mingw $(pkgver mingw-w64-x86-64-dev)
$("$CXX" --version | head -1)
$(declare -f build_wxmsw)"
WX="$CACHE/wxmsw-$(printf '%s' "$WX_KEY_TEXT" | sha256sum | cut -c1-16)"

if [ ! -d "$WX" ]; then
  echo "windows: building wxMSW $WX_VERSION for $TRIPLE into $WX (about 20 minutes)"
  mkdir -p "$CACHE"
  work="$(mktemp -d "$CACHE/tmp.XXXXXX")"
  trap cleanup EXIT
  mkdir -p "$work/src" "$work/stage"
  fetch_source "wxwidgets3.2=$WX_VERSION" "$work/src"
  src="$(find "$work/src" -maxdepth 1 -type d -name 'wxwidgets3.2-*' | head -1)"
  build_wxmsw "$src" "$WX" "$work/stage"
  printf '%s\n' "$WX_KEY_TEXT" >"$work/stage$WX/KEY"
  mv "$work/stage$WX" "$WX"
  cleanup
  trap - EXIT
fi

# ---- Plovik ----------------------------------------------------------------------
# ccache where it is installed, with its own settings.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
tests=OFF
if [ "$check" = 1 ]; then
  tests=ON
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
  -DPLOVIK_WIN_DEPS="$DEPS;$PCRE2;$WX" -DwxWidgets_CONFIG_EXECUTABLE="$WX/bin/wx-config" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST -DPLOVIK_GUI=ON -DPLOVIK_TESTS="$tests" "${launcher[@]}" >/dev/null
targets=(plovik-cli plovik translations)
if [ "$check" = 1 ]; then
  targets+=(lib_tests common_tests session_tests cli_tests plovik_gui_tests properties_tests settings_tests)
fi
cmake --build "$BUILD" -j"$JOBS" --target "${targets[@]}"

# ---- the zip --------------------------------------------------------------------
version="$(sed -n 's/^set(PLOVIK_VERSION \([^)]*\))/\1/p' CMakeLists.txt)"
name="plovik-$version-win64"
stage="$BUILD/zip/$name"
rm -rf "$BUILD/zip" "$BUILD/$name.zip"
mkdir -p "$stage/licences"
cp "$BUILD/src/cli/plovik-cli.exe" "$BUILD/src/plovik.exe" "$stage/"
"$TRIPLE-strip" "$stage/plovik-cli.exe" "$stage/plovik.exe"
# Text files with Windows line ends, so that Notepad shows them whole.
crlf() { sed 's/$/\r/' "$1" >"$2"; }
crlf README.md "$stage/README.txt"
crlf packaging/copyright "$stage/LICENCE.txt"
crlf "$DEPS/share/licences/libarchive.txt" "$stage/licences/libarchive.txt"
crlf /usr/share/doc/libz-mingw-w64-dev/copyright "$stage/licences/zlib.txt"
crlf "$WX/share/licences/wxwidgets.txt" "$stage/licences/wxwidgets.txt"
crlf "$PCRE2/share/licences/pcre2.txt" "$stage/licences/pcre2.txt"
crlf /usr/share/doc/libdtl-dev/copyright "$stage/licences/dtl.txt"  # compiled into diff
cp samples/sample.vmarc "$stage/"
# The window's catalogs beside it (locale/LANG/LC_MESSAGES): Plovik's and
# the toolkit's; plovik-cli speaks English on Windows (no libintl).
for mo in "$BUILD"/locale/*/LC_MESSAGES/plovik.mo; do
  lang="$(basename "$(dirname "$(dirname "$mo")")")"
  [ "$lang" = "en@pseudo" ] && continue
  mkdir -p "$stage/locale/$lang/LC_MESSAGES"
  cp "$mo" "$stage/locale/$lang/LC_MESSAGES/"
  for std in "$WX"/share/locale/"$lang"/LC_MESSAGES/wxstd*.mo; do
    [ -f "$std" ] && cp "$std" "$stage/locale/$lang/LC_MESSAGES/"
  done
done
# Only DLLs that every Windows brings.
for exe in plovik-cli.exe plovik.exe; do
  if "$TRIPLE-objdump" -p "$stage/$exe" | grep 'DLL Name' | grep -viE 'DLL Name: (kernel32|msvcrt|user32|gdi32|advapi32|bcrypt|shell32|shlwapi|ole32|oleaut32|oleacc|comctl32|comdlg32|uxtheme|winspool|winmm|version|rpcrt4|imm32|ws2_32|api-ms-win-[a-z0-9-]*)\.(dll|drv)$' ; then
    echo "windows: $exe needs a DLL that Windows does not bring" >&2
    exit 1
  fi
done
(cd "$BUILD/zip" && TZ=UTC zip -q -X -r "../$name.zip" "$name")
echo "windows: $BUILD/$name.zip ($(stat -c %s "$BUILD/$name.zip") bytes)"

# ---- the installer ---------------------------------------------------------------
# What the zip holds, installed by NSIS (packaging/windows/plovik.nsi); the
# version and the publisher come from the top CMakeLists.txt, the licence
# from packaging/copyright.  Windows wants four numbers in a file version.
publisher="$(sed -n 's/^set(PLOVIK_PUBLISHER "\([^"]*\)")/\1/p' CMakeLists.txt)"
numbers="$(printf '%s' "$version" | grep -oE '^[0-9]+(\.[0-9]+)*')"
while [ "$(printf '%s' "$numbers" | tr -cd . | wc -c)" -lt 3 ]; do numbers="$numbers.0"; done
setup="$BUILD/plovik-$version-setup.exe"
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DVERSION_NUMBERS="$numbers" -DPUBLISHER="$publisher" \
  -DSTAGE="$PWD/$stage" -DICON="$PWD/$BUILD/src/plovik.ico" -DOUTFILE="$PWD/$setup" \
  packaging/windows/plovik.nsi >/dev/null
echo "windows: $setup ($(stat -c %s "$setup") bytes)"

# The window's smoke test, on the display xvfb-run made: EXE ARCHIVE SHOT.
smoke_window() {
  local exe="$1" archive="$2" shot="$3" pid wid rc=0
  wine "$exe" "$archive" &
  pid=$!
  wid="$(timeout 90 xdotool search --sync --name 'Plovik - .*sample\.vmarc' | head -1)" || true
  if [ -z "$wid" ]; then
    echo "windows: no window showed the sample" >&2
    kill "$pid" 2>/dev/null || true
    return 1
  fi
  sleep 3  # let it paint
  import -window "$wid" "$shot"
  echo "windows: window \"$(xdotool getwindowname "$wid")\", screenshot $shot"
  xdotool windowfocus --sync "$wid" || true
  xdotool key --clearmodifiers ctrl+q
  timeout 60 tail --pid="$pid" -f /dev/null || { echo "windows: Ctrl+Q did not end plovik.exe" >&2; kill "$pid"; return 1; }
  wait "$pid" || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "windows: plovik.exe ended with status $rc" >&2
    return 1
  fi
}

# The installer's test: SETUP ARCHIVE (the archive as Windows names it).
install_check() {
  local setup="$1" archive="$2" dir listing
  wine "$setup" /S /CurrentUser && wineserver -w || { echo "windows: the installer failed" >&2; return 1; }
  dir="$(winepath -u "$(wine cmd /c 'echo %LOCALAPPDATA%' | tr -d '\r')\\Programs\\Plovik")"
  for f in plovik.exe plovik-cli.exe uninstall.exe; do
    [ -f "$dir/$f" ] || { echo "windows: the installer made no $dir/$f" >&2; return 1; }
  done
  # A new process takes the user's PATH from the registry.
  wineserver -k || true
  listing="$(wine cmd /c plovik-cli list "$archive" | tr -d '\r')" || { echo "windows: the installed plovik-cli failed" >&2; return 1; }
  printf '%s\n' "$listing" | grep -q "HELLO" || { echo "windows: the installed plovik-cli listed no subfiles: $listing" >&2; return 1; }
  wine reg query 'HKCU\Software\Classes\.vmarc\OpenWithProgids' /v Plovik.Archive >/dev/null 2>&1 ||
    { echo "windows: .vmarc is not offered to Plovik" >&2; return 1; }
  # The installed window starts on the sample.
  smoke_window "$dir/plovik.exe" "$archive" "$(dirname "$setup")/plovik-wine-installed.png" ||
    { echo "windows: the installed plovik.exe did not show the sample" >&2; return 1; }
  wineserver -k || true
  wine "$dir/uninstall.exe" /S && wineserver -w || { echo "windows: the uninstaller failed" >&2; return 1; }
  if [ -e "$dir" ] || wine reg query 'HKCU\Software\Classes\Plovik.Archive' >/dev/null 2>&1 ||
     wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Plovik' >/dev/null 2>&1 ||
     wine reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -qi 'Programs\\Plovik'; then
    echo "windows: the uninstaller left Plovik behind" >&2
    return 1
  fi
  echo "windows: installed, listed the sample from the PATH, started the installed window on it, uninstalled"
}

# ---- the tests under Wine -----------------------------------------------------------
if [ "$check" = 1 ]; then
  # A Wine prefix of the project's own, made once; its C: drive holds the
  # tests' temporary folders.
  export WINEPREFIX="$PWD/$BUILD/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "windows: making the Wine prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
  fi
  # The shared test archives, through Wine's drive Z: (the host's /).
  testdata="${PLOVIK_TESTDATA:-$(cd .. && pwd)/shared/testdata}"
  if [ -d "$testdata" ]; then
    export PLOVIK_TESTDATA="Z:$testdata"
  fi
  status=0
  # The tests' temporary folders are Windows's (C:\users\...\Temp), not
  # the host's TMPDIR; the window's tests draw on a virtual display, where
  # Wine's desktop starts with a server of its own.
  wineserver -k || true
  (cd "$BUILD" && env -u TMPDIR xvfb-run -a -s "-screen 0 1280x800x24" ctest -j1 --output-on-failure -E '_seeds$') || status=$?
  wineserver -k || true

  # The window: plovik.exe on the sample under Wine on Xvfb shows the
  # archive in its title, is photographed and quits with Ctrl+Q.
  echo "windows: starting plovik.exe on the sample under Wine"
  sample="$(winepath -w "$PWD/samples/sample.vmarc" 2>/dev/null)"
  # Wine's desktop must start on the new display, with a server of its own.
  wineserver -k || true
  # (xvfb-run is a sh script, which passes no bash functions on.)
  if ! xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f smoke_window)"'; smoke_window "$@"' smoke \
      "$BUILD/src/plovik.exe" "$sample" "$BUILD/plovik-wine.png"; then
    echo "windows: the window's smoke test failed" >&2
    status=1
  fi
  wineserver -k || true

  # The installer, silently for the current user: plovik-cli from the PATH
  # lists the sample; the uninstaller takes it all away again.
  echo "windows: installing with $setup under Wine"
  if ! xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$(declare -f smoke_window install_check)"'; install_check "$@"' \
      install "$setup" "$sample"; then
    echo "windows: the installer's test failed" >&2
    status=1
  fi
  wineserver -k || true
  exit $status
fi
