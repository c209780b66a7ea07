#!/usr/bin/env bash
# Builds the Windows installer of Shadelift, build-windows/Shadelift-VERSION-x64.msi
# (or into the folder given), from the Windows build's deploy folder, with
# msitools' wixl and the WiX source in scripts/package-windows/: per machine,
# 64-bit, the plug-in file and its synaplex folder in the editor's common
# plug-in folder with the licence notes beside them. VERSION is the project's
# (CMakeLists.txt); a second argument stands in for it, which the upgrade
# check uses to make an older installer. Run scripts/build-windows.sh first.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${SHADELIFT_WINDOWS_BUILD_DIR:-$repo/build-windows}
out=$(realpath "${1:-$build}")
deploy=$build/deploy

version=${2:-$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt" 2>/dev/null)}
[[ -n $version ]] || { echo "package-windows: $build is not configured; run scripts/build-windows.sh" >&2; exit 1; }
for file in KestrovaShadeliftPremierePlugin.aex synaplex/SynaplexONNXDemo.dll synaplex/onnxruntime.dll \
  synaplex/DirectML.dll; do
  [[ -f $deploy/$file ]] || { echo "package-windows: $deploy/$file is missing; run scripts/build-windows.sh" >&2; exit 1; }
done

# wixl takes the files' sources relative to the folder it runs in: the deploy
# folder's layout, with the licence notes beside the plug-in.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp -r "$deploy/KestrovaShadeliftPremierePlugin.aex" "$deploy/synaplex" "$stage/"
cp "$repo/scripts/package-windows/licences.txt" "$stage/"
msi=$out/Shadelift-$version-x64.msi
(cd "$stage" && wixl --arch x64 --define Version="$version" --output "$stage/Shadelift.msi" \
  "$repo/scripts/package-windows/Shadelift.wxs")

# msi_rows TABLE AWK-PROGRAM: the program run over the table's rows, split at
# tabs; it prints fields joined by "|", which no name or path holds.
msi_rows() { msiinfo export "$stage/Shadelift.msi" "$1" | tr -d '\r' | tail -n +4 | awk -F '\t' -v OFS='|' "$2"; }

# A rebuilt installer of the installed version (a new ProductCode) replaces it
# too, rather than installing a second product: wixl's MajorUpgrade has no
# AllowSameVersionUpgrades, so this Upgrade row finds the same version (both
# ends inclusive, features migrated as MajorUpgrade's rows do) for
# RemoveExistingProducts, and its property passes to the elevated session.
upgrade_code=$(msi_rows Property '$1 == "UpgradeCode" { print $2 }')
secure=$(msi_rows Property '$1 == "SecureCustomProperties" { print $2 }')
msibuild "$stage/Shadelift.msi" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMin\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$version', '$version', 769, 'SAME_VERSION_DETECTED')" \
  -q "UPDATE \`Property\` SET \`Value\` = '$secure;SAME_VERSION_DETECTED' WHERE \`Property\` = 'SecureCustomProperties'"
# The Visual C++ runtime's search, which wixl has no element for: AppSearch
# sets MSVCP140_FOUND when MSVCP140.dll is in the 64-bit system folder, before
# the launch conditions read it.
msibuild "$stage/Shadelift.msi" \
  -q 'CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), `Path` CHAR(255), `Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)' \
  -q "INSERT INTO \`Signature\` (\`Signature\`, \`FileName\`) VALUES ('Msvcp140Dll', 'MSVCP140.dll')" \
  -q "INSERT INTO \`DrLocator\` (\`Signature_\`, \`Path\`, \`Depth\`) VALUES ('Msvcp140Dll', '[System64Folder]', 0)" \
  -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('MSVCP140_FOUND', 'Msvcp140Dll')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('AppSearch', 50)" \
  -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Sequence\`) VALUES ('AppSearch', 50)"
# The editor's folders that this installer makes, and only those, go when it
# is removed. Each has a component in the WiX source whose key path is a value
# under "Folders made" (the folder's Directory id: its path). Two searches per
# folder, which wixl has no elements for: <ID>_FOUND when the folder is there,
# <ID>_MADE when an installed Shadelift recorded making it. The component's
# condition installs it where the folder is missing, or made by Shadelift (an
# upgrade keeps the record); a folder that was there before has no component,
# so removal leaves it. Conditions that differ between sessions would strand
# the component; these give the same answer at installation and removal. The
# record is read as it is written: raw, from the 64-bit registry (type 18).
# Each folder's parent and long target name (DefaultDir is [short|]long[:source]).
declare -A parent name
while IFS='|' read -r id dir_parent dir_name; do
  parent[$id]=$dir_parent
  name[$id]=$dir_name
done < <(msi_rows Directory '{ sub(/:.*/, "", $3); sub(/.*[|]/, "", $3); print $1, $2, $3 }')
folders_made='Software\Kestrova\Shadelift\Folders made'
queries=()
while IFS='|' read -r id component; do
  path=${name[$id]}
  dir=${parent[$id]}
  while [[ $dir != ProgramFiles64Folder ]]; do
    [[ -n $dir ]] || { echo "package-windows: $id is not in ProgramFiles64Folder" >&2; exit 1; }
    path=${name[$dir]}\\$path
    dir=${parent[$dir]}
  done
  queries+=(
    -q "INSERT INTO \`DrLocator\` (\`Signature_\`, \`Path\`, \`Depth\`) VALUES ('${id}Found', '[ProgramFiles64Folder]$path', 0)"
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('${id^^}_FOUND', '${id}Found')"
    -q "INSERT INTO \`RegLocator\` (\`Signature_\`, \`Root\`, \`Key\`, \`Name\`, \`Type\`) VALUES ('${id}Made', 2, '$folders_made', '$id', 18)"
    -q "INSERT INTO \`AppSearch\` (\`Property\`, \`Signature_\`) VALUES ('${id^^}_MADE', '${id}Made')"
    -q "UPDATE \`Component\` SET \`Condition\` = '${id^^}_MADE OR NOT ${id^^}_FOUND' WHERE \`Component\` = '$component'")
done < <(key=$folders_made msi_rows Registry '$3 == ENVIRON["key"] { print $4, $6 }')
(( ${#queries[@]} )) || { echo "package-windows: the WiX source records no folder under $folders_made" >&2; exit 1; }
msibuild "$stage/Shadelift.msi" "${queries[@]}"
# The licence notes where an installer shows a licence: one dialog before the
# installation starts, its text the notes as RTF (paragraphs joined, RTF's
# special characters escaped, apostrophes as \rquote since the query's strings
# cannot hold them). Silent installations (/qn, /qb) show no dialog.
licence_rtf=$(sed -e 's/\\/\\\\/g' -e 's/[{}]/\\&/g' -e "s/'/\\\\rquote /g" "$repo/scripts/package-windows/licences.txt" |
  awk 'function flush() { if (para != "") { text = text (text == "" ? "" : "\\par\\par ") para; para = "" } }
    /^$/ { flush(); next }
    /^- / { para = para (para == "" ? "" : "\\par ") $0; next }
    { sub(/^ +/, ""); para = para (para == "" ? "" : " ") $0 }
    END { flush(); printf "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 %s\\par}", text }')
msibuild "$stage/Shadelift.msi" \
  -q 'CREATE TABLE `TextStyle` (`TextStyle` CHAR(72) NOT NULL, `FaceName` CHAR(32) NOT NULL, `Size` SHORT NOT NULL, `Color` LONG, `StyleBits` SHORT PRIMARY KEY `TextStyle`)' \
  -q 'CREATE TABLE `Dialog` (`Dialog` CHAR(72) NOT NULL, `HCentering` SHORT NOT NULL, `VCentering` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Title` CHAR(128) LOCALIZABLE, `Control_First` CHAR(50) NOT NULL, `Control_Default` CHAR(50), `Control_Cancel` CHAR(50) PRIMARY KEY `Dialog`)' \
  -q 'CREATE TABLE `Control` (`Dialog_` CHAR(72) NOT NULL, `Control` CHAR(50) NOT NULL, `Type` CHAR(20) NOT NULL, `X` SHORT NOT NULL, `Y` SHORT NOT NULL, `Width` SHORT NOT NULL, `Height` SHORT NOT NULL, `Attributes` LONG, `Property` CHAR(72), `Text` LONGCHAR LOCALIZABLE, `Control_Next` CHAR(50), `Help` CHAR(50) LOCALIZABLE PRIMARY KEY `Dialog_`, `Control`)' \
  -q 'CREATE TABLE `ControlEvent` (`Dialog_` CHAR(72) NOT NULL, `Control_` CHAR(50) NOT NULL, `Event` CHAR(50) NOT NULL, `Argument` CHAR(255) NOT NULL, `Condition` CHAR(255), `Ordering` SHORT PRIMARY KEY `Dialog_`, `Control_`, `Event`, `Argument`, `Condition`)' \
  -q "INSERT INTO \`TextStyle\` (\`TextStyle\`, \`FaceName\`, \`Size\`) VALUES ('DefaultFont', 'Tahoma', 8)" \
  -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('DefaultUIFont', 'DefaultFont')" \
  -q "INSERT INTO \`Dialog\` (\`Dialog\`, \`HCentering\`, \`VCentering\`, \`Width\`, \`Height\`, \`Attributes\`, \`Title\`, \`Control_First\`, \`Control_Default\`, \`Control_Cancel\`) VALUES ('LicenceDlg', 50, 50, 370, 270, 3, '[ProductName] Setup', 'Licence', 'Install', 'Cancel')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`) VALUES ('LicenceDlg', 'Heading', 'Text', 15, 10, 340, 24, 3, 'The licences of what [ProductName] [ProductVersion] installs. Install puts it into the common plug-in folder of the video editor, for every user of this computer.')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'Licence', 'ScrollableText', 15, 40, 340, 184, 7, '$licence_rtf', 'Install')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'Install', 'PushButton', 217, 240, 66, 17, 3, '&Install', 'Cancel')" \
  -q "INSERT INTO \`Control\` (\`Dialog_\`, \`Control\`, \`Type\`, \`X\`, \`Y\`, \`Width\`, \`Height\`, \`Attributes\`, \`Text\`, \`Control_Next\`) VALUES ('LicenceDlg', 'Cancel', 'PushButton', 289, 240, 66, 17, 3, 'Cancel', 'Licence')" \
  -q "INSERT INTO \`ControlEvent\` (\`Dialog_\`, \`Control_\`, \`Event\`, \`Argument\`, \`Condition\`, \`Ordering\`) VALUES ('LicenceDlg', 'Install', 'EndDialog', 'Return', '1', 1)" \
  -q "INSERT INTO \`ControlEvent\` (\`Dialog_\`, \`Control_\`, \`Event\`, \`Argument\`, \`Condition\`, \`Ordering\`) VALUES ('LicenceDlg', 'Cancel', 'EndDialog', 'Exit', '1', 1)" \
  -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('LicenceDlg', 'NOT Installed', 1250)"
mv "$stage/Shadelift.msi" "$msi"
echo "$msi"
