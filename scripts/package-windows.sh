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
mv "$stage/Shadelift.msi" "$msi"
echo "$msi"
