#!/usr/bin/env bash
# Tries the installer under wine, as a user would in silence: install with rastrel on the PATH,
# find every file of the zip's folder in place, the Start-menu entry, the uninstall entry and the
# PATH entry, run the installed command; then uninstall and find every one of them gone.
#   scripts/windows-installer-test.sh BUILD_WIN SETUP.exe PACKAGE_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "$1" && pwd)
setup=$2
package=$3
run() { scripts/wine-run "$build" "$@" </dev/null 2>/dev/null; }
unix_path() { WINEPREFIX=$build/wine winepath -u "$1" 2>/dev/null; }
fail() {
  echo "installer test: $*" >&2
  exit 1
}
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\RastrelTamlow'

local_app_data=$(run cmd /c echo %LOCALAPPDATA% | tr -d '\r')
programs=$(run cmd /c echo %APPDATA% | tr -d '\r')'\Microsoft\Windows\Start Menu\Programs'
folder_win="$local_app_data\\Programs\\RastrelTamlow"
folder=$(unix_path "$folder_win")
shortcut=$(unix_path "$programs\\Rastrel Tamlow.lnk")
run reg delete "$key" /f >/dev/null 2>&1 || true

run "$setup" /S /ADDTOPATH
[[ -d $folder ]] || fail "nothing installed in $folder"
diff -r "$package" "$folder" -x uninstall.exe >/dev/null || fail "installed files differ from $package"
[[ -f $folder/uninstall.exe ]] || fail "no uninstaller"
[[ -f $shortcut ]] || fail "no Start-menu entry"
run reg query "$key" /v DisplayName | grep -q 'Rastrel Tamlow' || fail "no uninstall entry"
run reg query 'HKCU\Environment' /v Path | grep -qiF "$folder_win" || fail "rastrel is not on PATH"
run "$folder/rastrel.exe" --version | grep -q '^rastrel ' || fail "the installed rastrel does not run"
echo "installed: $(find "$folder" -type f | wc -l) files, Start-menu entry, uninstall entry, PATH"

run "$folder/uninstall.exe" /S
# The uninstaller runs a copy of itself from the temporary folder and returns at once.
for _ in $(seq 1 60); do
  [[ -e $folder || -e $shortcut ]] || break
  sleep 0.5
done
[[ ! -e $folder ]] || fail "the uninstall left $(find "$folder" | head -5)"
[[ ! -e $shortcut ]] || fail "the uninstall left the Start-menu entry"
! run reg query "$key" >/dev/null 2>&1 || fail "the uninstall left its entry"
! run reg query 'HKCU\Environment' /v Path 2>/dev/null | grep -qiF "$folder_win" \
  || fail "the uninstall left rastrel on PATH"
echo "uninstalled: no file, entry or PATH left"
