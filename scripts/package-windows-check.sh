#!/usr/bin/env bash
# The Windows installer as a studio's machine meets it, under Wine in a fresh
# prefix: built by scripts/package-windows.sh, it refuses while the Visual C++
# runtime is missing; with the runtime, an older Shadelift installs through its
# licence dialog and `msiexec /i ... /qn` replaces it, and so does a rebuild of
# the same version; the installed files hold the deploy folder's bytes, and the
# stand-in host renders with the installed plug-in the frames that the build
# tree's plug-in rendered; `msiexec /x ... /qn` then leaves no file, folder or
# registry value of the installer's behind, and leaves the editor's folders that
# were there before. Run after scripts/check.sh (the Windows build and its
# platform outputs).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_WINDOWS_BUILD_DIR:-$repo/build-windows}
# Wine's DXGI lists an adapter on a virtual display, as in the Windows tests.
if [[ -z ${SHADELIFT_PACKAGE_CHECK_DISPLAY-} ]]; then
  SHADELIFT_PACKAGE_CHECK_DISPLAY=1 exec xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" "$0" "$@"
fi

fail() { echo "package-windows-check: $*" >&2; exit 1; }
cmake --build "$build" -j2 --target installed_plugin_tests platform_outputs_tests >/dev/null
msi=$("$repo/scripts/package-windows.sh")
version=$(basename "$msi" | sed 's/^Shadelift-\(.*\)-x64\.msi$/\1/')
older_version=0.0.1
[[ $(printf '%s\n' "$older_version" "$version" | sort -V | head -1) == "$older_version" && $version != "$older_version" ]] ||
  fail "version $version is not newer than the stand-in older version $older_version"

# Everything the check makes, the Wine prefix and Wine's own temporary files
# included, stays in one folder of the build tree and goes at the end.
work=$(mktemp -d "$build/package-check.XXXXXX")
export WINEPREFIX=$work/prefix WINEDEBUG=-all TMPDIR=$work/temp MESA_SHADER_CACHE_DIR=$work/mesa-shader-cache
export SHADELIFT_WINE_TIMEOUT=300
mkdir -p "$TMPDIR"
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
older=$("$repo/scripts/package-windows.sh" "$work" "$older_version")
# The same version built again: a new ProductCode, as every build has.
mkdir "$work/rebuilt"
rebuilt=$("$repo/scripts/package-windows.sh" "$work/rebuilt")

wine() { "$repo/scripts/wine-run.sh" "$@"; }
windows_path() { echo "Z:${1//\//\\}"; }
wine wineboot --init >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "wineboot failed"; }
"$wineserver" -w

# msiexec ACTION PACKAGE LOG: the exit status of a silent msiexec, with its log.
msiexec() {
  local status=0
  wine msiexec "$1" "$(windows_path "$2")" /qn /l*v "$(windows_path "$work/$3")" || status=$?
  "$wineserver" -w
  return $status
}
# msi_property PACKAGE NAME
msi_property() { msiinfo export "$1" Property | tr -d '\r' | sed -n "s/^$2\t//p"; }
# The form in which Windows Installer's registry keys name a GUID.
packed_guid() {
  local g=${1//[\{\}-]/}
  echo "$(rev <<<"${g:0:8}")$(rev <<<"${g:8:4}")$(rev <<<"${g:12:4}")$(sed -E 's/(.)(.)/\2\1/g' <<<"${g:16}")"
}
upgrade_code=$(msi_property "$msi" UpgradeCode)
older_code=$(msi_property "$older" ProductCode)
rebuilt_code=$(msi_property "$rebuilt" ProductCode)
[[ $rebuilt_code != "$(msi_property "$msi" ProductCode)" ]] || fail "two builds of $version have one ProductCode"
older_pattern="${older_code//[\{\}]/}|$(packed_guid "$older_code")"
ours_pattern="Shadelift|Kestrova|$older_pattern"
for code in "$(msi_property "$msi" ProductCode)" "$rebuilt_code" "$upgrade_code"; do
  ours_pattern+="|${code//[\{\}]/}|$(packed_guid "$code")"
done
# registered_products: the products that Windows Installer lists under our
# UpgradeCode, in its packed form, one a line.
registered_products() {
  key='[Software\\Classes\\Installer\\UpgradeCodes\\'$(packed_guid "$upgrade_code")']' awk '
    index($0, ENVIRON["key"] " ") == 1 { inside = 1; next }
    /^\[/ { inside = 0 }
    inside && /^"/ { split($0, quoted, "\""); print quoted[2] }' "$WINEPREFIX/system.reg" | sort
}
# one_product CODE WHAT: CODE is the one registered product after WHAT.
one_product() {
  local products
  products=$(registered_products)
  [[ $products == "$(packed_guid "$1")" ]] ||
    fail "after $2, the products registered for Shadelift's UpgradeCode are [${products//$'\n'/ }], not $(packed_guid "$1") alone"
}
# installed_files_match WHAT: the installed files are the deploy folder's and the licence notes, nothing else.
installed_files_match() {
  local file
  for file in KestrovaShadeliftPremierePlugin.aex synaplex/SynaplexONNXDemo.dll synaplex/onnxruntime.dll \
    synaplex/DirectML.dll; do
    cmp -s "$build/deploy/$file" "$installed/$file" || fail "after $1, $folder\\$file does not hold the deploy folder's bytes"
  done
  cmp -s "$repo/scripts/package-windows/licences.txt" "$installed/Shadelift licences.txt" ||
    fail "after $1, the licence notes are not installed beside the plug-in"
  [[ $(cd "$installed" && find . -type f | wc -l) == 5 ]] || fail "after $1, $folder holds other files: $(cd "$installed" && find .)"
}

# The files and registry keys of the prefix: as Wine made it, and after removal.
prefix_files() { (cd "$WINEPREFIX" && find drive_c | sort); }
registry_keys() { sed -n 's/^\(\[.*\]\) [0-9]*$/\1/p' "$WINEPREFIX/$1" | sort; }
prefix_files >"$work/files-before"
registry_keys system.reg >"$work/system-keys-before"
registry_keys user.reg >"$work/user-keys-before"

folder='C:\Program Files\Adobe\Common\Plug-ins\7.0\MediaCore\Kestrova'
installed=$WINEPREFIX/drive_c/Program\ Files/Adobe/Common/Plug-ins/7.0/MediaCore/Kestrova
plugin=$folder'\KestrovaShadeliftPremierePlugin.aex'

# Without the Visual C++ runtime the installer stops at its launch condition.
system32=$WINEPREFIX/drive_c/windows/system32
mv "$system32/msvcp140.dll" "$work/msvcp140.dll"
msiexec /i "$msi" refused.log && fail "installed without the Visual C++ runtime"
mv "$work/msvcp140.dll" "$system32/msvcp140.dll"
grep -q 'Action start .*: LaunchConditions\.' "$work/refused.log" || fail "the refusal did not come from the launch conditions"
grep -q 'Action start .*: InstallFiles\.' "$work/refused.log" && fail "the refused installation went as far as installing files"
[[ -e $installed ]] && fail "the refused installation left $folder"
[[ $(msiinfo export "$msi" LaunchCondition) == *'Microsoft Visual C++ 2015-2022 Redistributable (x64)'* ]] ||
  fail "the refusal does not name the Visual C++ 2015-2022 Redistributable (x64)"

# An older Shadelift, installed as a user does: opened without /qn, the
# installer shows the licence notes, and Install (the default button) goes on.
wine msiexec /i "$(windows_path "$older")" &
installer=$!
dialog=
for _ in $(seq 60); do
  dialog=$(xdotool search --name '^Shadelift Setup$' 2>/dev/null | head -1) && [[ -n $dialog ]] && break
  sleep 1
done
[[ -n $dialog ]] || fail "msiexec /i without /qn showed no Shadelift Setup dialog"
[[ $(msiinfo export "$older" Control) == *$'\nLicenceDlg\tLicence\tScrollableText\t'*'Permission is hereby granted'* ]] ||
  fail "the licence dialog does not hold the licence notes"
[[ -e $installed ]] && fail "the installation went on behind the licence dialog"
xdotool windowfocus --sync "$dialog" key Return
wait $installer || fail "the older installer failed after its licence dialog"
"$wineserver" -w
[[ -f $installed/KestrovaShadeliftPremierePlugin.aex ]] || fail "Install in the licence dialog installed nothing"

# This one over it, silently: one copy, this one's.
msiexec /i "$msi" install.log || fail "msiexec /i $msi failed: $(tail -5 "$work/install.log")"
grep -Eq "$older_pattern" "$WINEPREFIX/system.reg" &&
  fail "the older Shadelift is still registered after the upgrade"
one_product "$(msi_property "$msi" ProductCode)" "the upgrade from $older_version"
installed_files_match "the upgrade from $older_version"

# A rebuild of the same version over it replaces it in the same way.
msiexec /i "$rebuilt" rebuilt.log || fail "msiexec /i of a rebuilt $version failed: $(tail -5 "$work/rebuilt.log")"
one_product "$rebuilt_code" "installing a rebuild of $version over $version"
installed_files_match "installing a rebuild of $version over $version"

# The installed plug-in renders what the build tree's rendered: all skin, as the
# Windows tests render these frames, a synthetic skin without a face.
outputs=$build/platform-outputs
export SHADELIFT_ALL_SKIN=1
if [[ ! -f $outputs/render-8bit.u8 || ! -f $outputs/render-float.f32 ]]; then
  WINEPATH=$(windows_path "$build/deploy/synaplex") wine "$build/tests/windows/platform_outputs_tests.exe" \
    --gtest_filter=PlatformOutputs.RenderedFramesInEightBitsAndFloat >"$work/outputs.log" 2>&1 ||
    { cat "$work/outputs.log" >&2; fail "the build tree's plug-in did not render its frames"; }
fi
SHADELIFT_INSTALLED_PLUGIN=$plugin wine "$build/tests/windows/installed_plugin_tests.exe" >"$work/render.log" 2>&1 ||
  { cat "$work/render.log" >&2; fail "the installed plug-in did not render the build tree's frames"; }
unset SHADELIFT_ALL_SKIN
"$wineserver" -w

msiexec /x "$rebuilt" remove.log || fail "msiexec /x $rebuilt failed: $(tail -5 "$work/remove.log")"
# Windows Installer's own folder and container keys are the system's; the
# per-user settings that the plug-in wrote while rendering stay the user's.
left=$(comm -13 "$work/files-before" <(prefix_files) | grep -v '^drive_c/windows/Installer$' || true)
[[ -z $left ]] || fail "left behind after removal: $left"
left=$(comm -13 "$work/system-keys-before" <(registry_keys system.reg) |
  grep -Ev '\\\\Installer\\\\(Features|Products|UpgradeCodes|UserData\\\\S-1-5-18\\\\(Components|Products))\]$' || true)
[[ -z $left ]] || fail "registry keys left behind after removal: $left"
left=$(comm -13 "$work/user-keys-before" <(registry_keys user.reg) |
  grep -Ev '^\[Software\\\\(Synaplex|Kestrova Shadelift Premiere)\]$' || true)
[[ -z $left ]] || fail "per-user registry keys left behind after removal: $left"
left=$(grep -Ei "$ours_pattern" "$WINEPREFIX/system.reg" || true)
[[ -z $left ]] || fail "registry values left behind after removal: $left"

# The editor's folders that were there before installing (as the editor's own
# installer leaves them, empty) stay after removal, and those that the installer
# made below them go: the tree is as it was.
program_files=$WINEPREFIX/drive_c/Program\ Files
for existing in Adobe/Common/Plug-ins/7.0/MediaCore Adobe/Common; do
  mkdir -p "$program_files/$existing"
  before=$(cd "$program_files" && find Adobe | sort)
  msiexec /i "$msi" install-in-existing.log || fail "msiexec /i $msi with $existing there failed: $(tail -5 "$work/install-in-existing.log")"
  [[ -f $installed/KestrovaShadeliftPremierePlugin.aex ]] || fail "with $existing there, nothing was installed"
  msiexec /x "$msi" remove-from-existing.log || fail "msiexec /x $msi with $existing there failed: $(tail -5 "$work/remove-from-existing.log")"
  after=$(cd "$program_files" && { find Adobe 2>/dev/null || true; } | sort)
  [[ $after == "$before" ]] ||
    fail "with $existing there before installing, removal left [${after//$'\n'/ }] of [${before//$'\n'/ }]"
  left=$(grep -Ei "$ours_pattern" "$WINEPREFIX/system.reg" || true)
  [[ -z $left ]] || fail "with $existing there, registry values left behind after removal: $left"
  rm -r "$program_files/Adobe"
done
echo "package-windows-check: $msi refuses without the Visual C++ runtime, replaces an older Shadelift and a rebuild of its version, renders the build tree's frames from where it installs, leaves nothing when removed and keeps the editor's folders that were there"
