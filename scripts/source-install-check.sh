#!/usr/bin/env bash
# Runs the README's build from source as written: its lines, in the repository,
# with a fresh HOME, so that they install into a folder of the check's own;
# then, with what they exported, the README's quick start away from the build
# tree (scripts/quick-start-check.sh). The build is CI's own (scripts/check.sh
# before it), so the lines rebuild nothing.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fail() { echo "source-install-check: $*" >&2; exit 1; }

# The code block under "## Install" that installs with cmake, exactly as the reader sees it.
commands=$(awk '/^## /{ if (inside) exit; inside = ($0 == "## Install"); next }
  !inside { next }
  /^```/{ if (block && found) { printf "%s", text; exit } block = !block; text = ""; next }
  block { text = text $0 "\n"; if (index($0, "cmake --install")) found = 1 }' "$repo/README.md")
[[ -n $commands ]] || fail "README.md has no code block with \"cmake --install\" under \"## Install\""

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cd "$repo"
# The README's lines, then what the reader does next, in the shell they exported in.
HOME=$home bash -euo pipefail -c "$commands"'
  [[ $(command -v shadelift) == "$HOME"/* ]] || { echo "shadelift on the PATH is $(command -v shadelift), not the installed one" >&2; exit 1; }
  [[ -f $HOME/shadelift/share/man/man1/shadelift.1 && -f $HOME/shadelift/share/man/man1/shadelift-farm.1 ]] ||
    { echo "the man pages are not installed" >&2; exit 1; }
  "$1/scripts/quick-start-check.sh"' _ "$repo" >"$home/check.log" 2>&1 || { cat "$home/check.log" >&2; fail "the README's build from source does not reach the quick start"; }
echo "source-install-check: the README's build from source installs and runs the quick start as written"
