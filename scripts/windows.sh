#!/usr/bin/env bash
# Builds both programs for 64-bit Windows on a Debian 12 machine, tests them under wine and packs
# them as a zip and an installer:
#   1. installs the cross tools (scripts/setup.sh --windows);
#   2. cross-builds the libraries we link (zlib, libpng, libjpeg-turbo, libtiff, giflib, CLI11,
#      GoogleTest) and Qt's qtbase from Debian's source packages of the versions the Linux build
#      uses, each into a folder of its own under $RASTREL_WIN_CACHE (default ~/.cache/rastrel-win)
#      named by a hash of its version, its recipe and what it was built on, so a folder is reused
#      as long as nothing of that changes and rebuilt when anything does;
#   3. cross-builds the project into build-win/ with warnings as errors;
#   4. runs every test program under wine (WINEPREFIX inside build-win/, nothing of the user's
#      own wine is touched; a virtual display for the desktop program's tests);
#   5. writes dist/RastrelTamlow-<version>-win64.zip and dist/RastrelTamlow-<version>-setup.exe
#      and tries the installer under wine (silent install, files, uninstall).
# Options: --deps (stop after step 2), --no-test (skip step 4), --no-package (skip step 5).
# RASTREL_WIN_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

only_deps=0
run_tests=1
make_package=1
for arg in "$@"; do
  case $arg in
  --deps) only_deps=1 ;;
  --no-test) run_tests=0 ;;
  --no-package) make_package=0 ;;
  *)
    echo "usage: scripts/windows.sh [--deps] [--no-test] [--no-package]" >&2
    exit 2
    ;;
  esac
done

cache=${RASTREL_WIN_CACHE:-$HOME/.cache/rastrel-win}
jobs=${RASTREL_WIN_JOBS:-$(nproc)}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
triple=x86_64-w64-mingw32
build=$root/build-win

scripts/setup.sh --windows

mkdir -p "$cache/src" "$cache/logs"
log() { printf '%s windows.sh: %s\n' "$(date +%H:%M:%S)" "$*" >&2; }

# ---------------------------------------------------------------------------------------------
# Debian's source packages
# ---------------------------------------------------------------------------------------------

# The deb-src lines of the suites the binary packages come from, kept in the cache so that the
# machine's own apt configuration stays as it is.
source_list=$cache/src/deb-src.list
write_source_list() {
  cat >"$source_list" <<'EOF'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
EOF
}
sources_updated=0
as_root=()
[[ $(id -u) -ne 0 ]] && as_root=(sudo)

# The upstream version of a source package as the Linux build has it installed (epoch and Debian
# revision dropped): the Windows build must use the same release.
linux_upstream_version() {
  local binary=$1 version
  version=$(dpkg-query -W -f='${source:Version}' "$binary")
  version=${version#*:}
  echo "${version%-*}"
}

# Sets dsc to the .dsc of source package $1 whose upstream version is $2, downloading it when the
# cache has none. The security suite names versions it does not serve, so the download asks for the
# package of bookworm itself (bookworm-updates included).
source_dsc() {
  local package=$1 upstream=$2
  dsc=$({ ls "$cache/src/${package}_"*.dsc 2>/dev/null || true; } | while read -r f; do
    v=${f##*/${package}_}
    v=${v%.dsc}
    v=${v#*:}
    [[ ${v%-*} == "$upstream" ]] && echo "$f"
  done | sort -V | tail -n 1)
  if [[ -z $dsc ]]; then
    if ((!sources_updated)); then
      write_source_list
      log "reading Debian's source package lists"
      "${as_root[@]}" apt-get -q -o Dir::Etc::sourcelist="$source_list" update >&2
      sources_updated=1
    fi
    log "downloading the source of $package"
    (cd "$cache/src" && apt-get -q -o Dir::Etc::sourcelist="$source_list" \
      source --download-only "$package/bookworm" >&2)
    dsc=$(ls "$cache/src/${package}_"*.dsc | sort -V | tail -n 1)
    local got=${dsc##*/${package}_}
    got=${got%.dsc}
    got=${got%-*}
    if [[ ${got#*:} != "$upstream" ]]; then
      echo "windows.sh: Debian serves $package $got, but the Linux build has $upstream" >&2
      exit 1
    fi
  fi
}

# ---------------------------------------------------------------------------------------------
# One dependency: a recipe function build_NAME, run in a fresh copy of the unpacked source with
# $prefix as its install folder. The folder's name carries a hash of the source version, the
# recipe's own text, the toolchain file, the compiler's version and the folders of what it builds
# on, so any change of these gives a new folder.
# ---------------------------------------------------------------------------------------------

declare -A dep_prefix
compiler_version=$("$triple-g++-posix" --version | head -n 1)

dependency() {
  local name=$1 package=$2 binary=$3
  shift 3
  local upstream key on
  upstream=$(linux_upstream_version "$binary")
  source_dsc "$package" "$upstream"
  key="$name ${dsc##*/} $compiler_version
$(declare -f "build_$name")
$(cat "$toolchain")"
  for on in "$@"; do key+=" ${dep_prefix[$on]}"; done
  local hash prefix
  hash=$(printf '%s' "$key" | sha256sum | cut -c1-12)
  prefix=$cache/$name-$upstream-$hash
  dep_prefix[$name]=$prefix
  if [[ -f $prefix/.complete ]]; then
    log "$name $upstream: reusing ${prefix##*/}"
    return
  fi
  log "$name $upstream: building into ${prefix##*/}"
  # A build that was stopped part way (a failure, a session that ended) goes on where it stood
  # when it is started again with the same key.
  local work=$cache/work/${prefix##*/}
  rm -rf "$prefix"
  if [[ ! -d $work/src ]]; then
    rm -rf "$work"
    mkdir -p "$work"
    dpkg-source --no-check -x "$dsc" "$work/src" >/dev/null
  fi
  local start=$SECONDS status
  # Not run as the left side of || or &&, which would switch errexit off inside the recipe.
  set +e
  (
    set -e
    cd "$work/src"
    prefix=$prefix build_"$name"
  ) >"$cache/logs/$name.log" 2>&1
  status=$?
  set -e
  if ((status)); then
    tail -n 40 "$cache/logs/$name.log" >&2
    echo "windows.sh: building $name failed; the whole log is $cache/logs/$name.log" >&2
    exit 1
  fi
  rm -rf "$work"
  printf '%s\n' "$key" >"$prefix/.complete"
  log "$name $upstream: built in $((SECONDS - start)) s"
}

# Every dependency folder, for CMake's search.
prefix_list() {
  local IFS=';'
  echo "${dep_prefix[*]}"
}

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DRASTREL_WIN_PREFIX="$(prefix_list)" "$@"
}

# Debian's zlib source has no Windows makefiles; its configure script cross-builds the static
# library.
build_zlib() {
  CHOST=$triple CC=$triple-gcc-posix AR=$triple-ar RANLIB=$triple-ranlib ./configure --static \
    --prefix="$prefix"
  make -j"$jobs" libz.a
  make install
}

build_png() {
  cross_cmake -S . -B _build -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF
  cmake --build _build -j"$jobs"
  cmake --install _build
}

build_jpeg() {
  cross_cmake -S . -B _build -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
    -DWITH_JPEG8=OFF -DWITH_SIMD=ON
  cmake --build _build -j"$jobs"
  cmake --install _build
}

# The codecs the picture readers need (Deflate, JPEG, and libtiff's own G3/G4, LZW, PackBits);
# none of the optional outside ones.
build_tiff() {
  cross_cmake -S . -B _build -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
    -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dtiff-deprecated=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON \
    -Dold-jpeg=ON -Djpeg12=OFF -Dlibdeflate=OFF -Dpixarlog=ON -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Djbig=OFF -Dlerc=OFF
  cmake --build _build -j"$jobs"
  cmake --install _build
}

# giflib comes with a Makefile for Unix only; its library is six C files.
build_gif() {
  local sources=(dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c)
  mkdir -p "$prefix/lib" "$prefix/include"
  for s in "${sources[@]}"; do
    "$triple-gcc-posix" -O2 -Wall -c "$s" -o "${s%.c}.o"
  done
  "$triple-ar" rcs "$prefix/lib/libgif.a" "${sources[@]/%.c/.o}"
  cp gif_lib.h "$prefix/include/"
}

build_cli11() {
  cross_cmake -S . -B _build -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
    -DCLI11_BUILD_DOCS=OFF -DCLI11_PRECOMPILED=OFF
  cmake --install _build
}

build_gtest() {
  cross_cmake -S . -B _build -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  cmake --build _build -j"$jobs"
  cmake --install _build
}

# qtbase with only what the two programs and their tests use: Core, Gui, Widgets and Test, the
# windows platform plugin and the vista style, Qt's own copies of the libraries it needs inside
# (zlib, libpng, harfbuzz, PCRE2). The XPM reader stays: the cursors and drag and drop need it.
# Widgets and text formats the programs do not use are left out (graphics view, MDI, calendar,
# the colour and font dialogs, wizards, ODF and Markdown, ...). The tools (moc, rcc, uic) are the build machine's Qt of the
# same version. Debian's source lacks the tablet (wintab) headers; with Direct2D off this release
# also needs DirectWrite 3 off.
build_qt() {
  cross_cmake -S . -B _build -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DQT_BUILD_TOOLS_WHEN_CROSSCOMPILING=OFF \
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON \
    -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_printsupport=OFF -DINPUT_opengl=no \
    -DFEATURE_vulkan=OFF \
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_freetype=OFF \
    -DFEATURE_freetype=OFF -DFEATURE_fontconfig=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    -DFEATURE_ico=OFF -DFEATURE_zstd=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF \
    -DFEATURE_movie=OFF -DFEATURE_pdf=OFF -DFEATURE_androiddeployqt=OFF \
    -DFEATURE_graphicsview=OFF -DFEATURE_mdiarea=OFF -DFEATURE_calendarwidget=OFF \
    -DFEATURE_undocommand=OFF -DFEATURE_wizard=OFF -DFEATURE_colordialog=OFF \
    -DFEATURE_fontdialog=OFF -DFEATURE_fontcombobox=OFF -DFEATURE_lcdnumber=OFF \
    -DFEATURE_dial=OFF -DFEATURE_splashscreen=OFF -DFEATURE_keysequenceedit=OFF \
    -DFEATURE_syntaxhighlighter=OFF -DFEATURE_textodfwriter=OFF \
    -DFEATURE_textmarkdownreader=OFF -DFEATURE_textmarkdownwriter=OFF \
    -DFEATURE_itemmodeltester=OFF
  cmake --build _build -j"$jobs"
  cmake --install _build
}

dependency zlib zlib zlib1g-dev
dependency png libpng1.6 libpng-dev zlib
dependency jpeg libjpeg-turbo libjpeg62-turbo-dev
dependency tiff tiff libtiff-dev zlib jpeg
dependency gif giflib libgif-dev
dependency cli11 cli11 libcli11-dev
dependency gtest googletest googletest
dependency qt qt6-base qt6-base-dev

# Folders of earlier versions or recipes are removed once the current ones are complete.
for old in "$cache"/*-*-????????????; do
  [[ -d $old ]] || continue
  keep=0
  for p in "${dep_prefix[@]}"; do [[ $old == "$p" ]] && keep=1; done
  ((keep)) || { log "removing the old ${old##*/}"; rm -rf "$old"; }
done
((only_deps)) && exit 0

# ---------------------------------------------------------------------------------------------
# The project
# ---------------------------------------------------------------------------------------------

qt=${dep_prefix[qt]}
runtime=/usr/lib/gcc/$triple/$("$triple-gcc-posix" -dumpversion)
[[ -d $runtime ]] || runtime=$(dirname "$("$triple-gcc-posix" -print-libgcc-file-name)")
log "building the project into build-win/"
# The build machine's rcc compresses with zstd unless told not to; the Windows Qt reads no zstd.
# The tests are listed when ctest runs, on the virtual display the desktop program's tests need.
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DRASTREL_WIN_PREFIX="$(prefix_list)" -DRASTREL_WERROR=ON -DRASTREL_BUILD_BENCH=OFF \
  -DCMAKE_AUTORCC_OPTIONS=--no-zstd -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run;$build" >/dev/null
# The DLLs the programs load under wine: Qt's, and the compiler's runtime.
printf '%s\n' "$qt/bin" "$runtime" "/usr/$triple/lib" >"$build/wine-path"
# A new wine prefix is made once here, not by test programs started side by side.
"$root/scripts/wine-run" "$build" cmd /c exit </dev/null >/dev/null 2>&1 || true
cmake --build "$build" -j"$jobs"

# ---------------------------------------------------------------------------------------------
# The tests under wine
# ---------------------------------------------------------------------------------------------

# wine's own desktop window, in which windows are activated and framed as on Windows; without it
# every window would stand bare on the X server, with no window manager to activate it.
wine_reg() { "$root/scripts/wine-run" "$build" reg "$@" </dev/null >/dev/null 2>&1; }
wine_reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
wine_reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f
# The desktop is read when wine starts: the server that is running already stops, and the next
# one starts on the virtual display, before the test programs start side by side.
WINEPREFIX=$build/wine wineserver -k 2>/dev/null || true

full_volume=$build/full-volume
cleanup_volume() { mountpoint -q "$full_volume" 2>/dev/null && umount "$full_volume" || true; }
trap cleanup_volume EXIT

if ((run_tests)); then
  # A small volume, filled to the last byte, for the tests of a failed write (Windows has no
  # per-process file size limit to stand for a full disk). Only root may mount one.
  volume=
  if [[ $(id -u) -eq 0 ]]; then
    mkdir -p "$full_volume"
    cleanup_volume
    if mount -t tmpfs -o size=256k tmpfs "$full_volume" 2>/dev/null; then
      dd if=/dev/zero of="$full_volume/filler" bs=4k 2>/dev/null || true
      volume="Z:${full_volume//\//\\}"
    fi
  fi
  [[ -n $volume ]] || log "no full volume (not root): its tests are skipped"
  # Now and then, under load, wine fails to start a program at all (no output, before its
  # main); such a test runs once more, and a test that fails twice fails the run. A window test
  # that hangs is stopped after two minutes (the programs without windows, run whole, and the
  # end-to-end run of the desktop program set their own times), so that it fails the run
  # instead of holding it.
  log "running every test program under wine"
  RASTREL_TEST_FULL_VOLUME=$volume xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
    '"$1/scripts/wine-run" "$2" cmd /c exit </dev/null >/dev/null 2>&1
     ctest --test-dir "$2" -j"$3" --output-on-failure --repeat until-pass:2 --timeout 120' \
    run "$root" "$build" "$jobs"
  # Ctrl-C needs a console, which wine makes only for a program on a terminal: these run again on
  # one, with their report in a file.
  log "running the Ctrl-C tests on a terminal"
  report=$build/ctrl-c-tests.log
  script -qec "'$root/scripts/wine-run' '$build' '$build/tests/cli_tests.exe' \
    --gtest_filter='*CtrlC*' --gtest_brief=1 >'$report' 2>&1" /dev/null >/dev/null 2>&1 || true
  cat "$report"
  if ! grep -q '^\[  PASSED  \]' "$report" || grep -qE '^\[  (FAILED|SKIPPED) ' "$report"; then
    echo "windows.sh: the Ctrl-C tests did not pass on a terminal" >&2
    exit 1
  fi
  # The console shows the Japanese texts: a file name and the message of the file-error table,
  # read off the terminal without the console's escape codes.
  log "reading rastrel.exe's Japanese message off a console"
  screen=$build/console-test.log
  LC_ALL=C.UTF-8 script -qec "'$root/scripts/wine-run' '$build' '$build/cli/rastrel.exe' \
    'Z:\\tmp\\無い 図.bmp'" "$screen" >/dev/null 2>&1 </dev/null || true
  if ! sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g' "$screen" \
    | grep -qF '無い 図.bmp: ファイルが見つかりません'; then
    cat "$screen"
    echo "windows.sh: the console did not show rastrel.exe's Japanese message" >&2
    exit 1
  fi
  log "comparing rastrel.exe's files with the Linux build's"
  scripts/windows-identity.sh "$build"
fi

((make_package)) || exit 0

# ---------------------------------------------------------------------------------------------
# The zip and the installer
# ---------------------------------------------------------------------------------------------

version=$(sed -n 's/^project(RastrelTamlow VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=RastrelTamlow-$version-win64
dist=$root/dist
package=$dist/$name
log "packing $name"
rm -rf "$package" "$dist/$name.zip" "$dist/RastrelTamlow-$version-setup.exe"
mkdir -p "$package/platforms" "$package/styles" "$package/translations" "$package/licenses"
cp "$build/cli/rastrel.exe" "$build/shell/rastrel-tamlow.exe" "$package/"
cp "$qt"/bin/Qt6{Core,Gui,Widgets}.dll "$package/"
cp "$runtime"/{libstdc++-6,libgcc_s_seh-1}.dll "/usr/$triple/lib/libwinpthread-1.dll" "$package/"
cp "$qt/plugins/platforms/qwindows.dll" "$package/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$package/styles/"
cp /usr/share/qt6/translations/qtbase_ja.qm "$package/translations/"
"$triple-strip" "$package"/*.exe "$package"/*.dll "$package"/*/*.dll

# Text files with Windows line ends, so that Notepad of any age shows them.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
sed "s/@VERSION@/$version/" scripts/windows/README.txt >"$package/README.tmp"
crlf "$package/README.tmp" "$package/README.txt"
rm "$package/README.tmp"
# The licences of everything shipped: each library's Debian copyright file, which holds its
# licence texts (Qt's also those of the copies inside it), and those of the compiler's runtime.
licence_of() {
  local package=$1 out=$2 tarball
  tarball=$(ls "$cache/src/${package}_"*.debian.tar.* | sort -V | tail -n 1)
  tar -xOf "$tarball" debian/copyright >"$package_dir/licenses/$out.tmp"
  crlf "$package_dir/licenses/$out.tmp" "$package_dir/licenses/$out"
  rm "$package_dir/licenses/$out.tmp"
}
package_dir=$package
licence_of qt6-base Qt.txt
licence_of zlib zlib.txt
licence_of libpng1.6 libpng.txt
licence_of libjpeg-turbo libjpeg-turbo.txt
licence_of tiff libtiff.txt
licence_of giflib giflib.txt
licence_of cli11 CLI11.txt
crlf /usr/share/doc/gcc-mingw-w64-base/copyright "$package/licenses/gcc-runtime.txt"
crlf /usr/share/doc/mingw-w64-common/copyright "$package/licenses/mingw-w64.txt"
(cd "$dist" && zip -qr -X "$name.zip" "$name")

# The installer's lists: every file to install, and the same files to remove, deepest first.
lists=$build/installer
mkdir -p "$lists"
: >"$lists/files.nsh"
: >"$lists/unfiles.nsh"
(
  cd "$package"
  find . -type d | sort | while read -r d; do
    d=${d#./}
    [[ $d == . ]] && continue
    printf 'SetOutPath "$INSTDIR\\%s"\n' "${d//\//\\}"
    find "$d" -maxdepth 1 -type f | sort | while read -r f; do
      printf 'File "%s"\n' "$package/$f"
    done
  done >"$lists/files.nsh"
  {
    echo 'SetOutPath "$INSTDIR"'
    find . -maxdepth 1 -type f | sort | while read -r f; do printf 'File "%s"\n' "$package/${f#./}"; done
  } >"$lists/top.nsh"
  cat "$lists/top.nsh" "$lists/files.nsh" >"$lists/all.nsh"
  find . -type f | sort -r | while read -r f; do
    f=${f#./}
    printf 'Delete "$INSTDIR\\%s"\n' "${f//\//\\}"
  done >"$lists/unfiles.nsh"
  find . -mindepth 1 -type d | sort -r | while read -r d; do
    d=${d#./}
    printf 'RMDir "$INSTDIR\\%s"\n' "${d//\//\\}"
  done >>"$lists/unfiles.nsh"
)
setup=$dist/RastrelTamlow-$version-setup.exe
makensis -V2 -DVERSION="$version" -DICON="$root/shell/art/icon.ico" -DFILES="$lists/all.nsh" \
  -DUNFILES="$lists/unfiles.nsh" -DOUT="$setup" scripts/windows/installer.nsi
log "wrote $dist/$name.zip ($(du -k "$dist/$name.zip" | cut -f1) KB) and ${setup##*/} ($(du -k "$setup" | cut -f1) KB)"

if ((run_tests)); then
  log "trying the installer under wine"
  scripts/windows-installer-test.sh "$build" "$setup" "$package"
fi
