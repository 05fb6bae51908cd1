#!/usr/bin/env bash
# Drives the generated bash completion of vintrel-cli as bash does on Tab (COMP_WORDS and
# COMP_CWORD set, the function called) and checks what it offers, in a folder of sample files.
# Usage: completion_test.sh COMPLETION_SCRIPT VINTREL_CLI
set -uo pipefail
script=$1 cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=/dev/null
source "$script" || { echo "FAIL: cannot source $script"; exit 1; }
cd "$work" || exit 1
touch office.map office.yaml office.pgm notes.txt trips.gol trips.pat
mkdir maps

failures=0
# complete "WORDS ... CURRENT" EXPECTED: the sorted offers must be exactly EXPECTED.
complete_line() {
  local line=$1 expected=$2
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vintrel_cli
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  if [[ "$got" != "$expected" ]]; then
    echo "FAIL: '$line<TAB>' offers [$got], expected [$expected]"
    failures=$((failures + 1))
  fi
}

# Every subcommand the program has, and nothing else.
subcommands=$("$cli" --help | awk '/^Subcommands:/ { on = 1; next } on && NF { print $1 }' | sort | tr '\n' ' ')
[ -n "$subcommands" ] || { echo "FAIL: no subcommands in --help"; exit 1; }
complete_line "vintrel-cli " "$subcommands"
complete_line "vintrel-cli --strict " "$subcommands"
complete_line "vintrel-cli conv" "convert "
complete_line "vintrel-cli --st" "--strict "
complete_line "vintrel-cli --vers" "--version "

# Options of the subcommand, and the values of options with a fixed set.
complete_line "vintrel-cli plan --k" "--keep-off "
complete_line "vintrel-cli convert --mode " "scale trinary "
complete_line "vintrel-cli render office.map out.png --mode p" "path "
complete_line "vintrel-cli voronoi office.map out.map --keep-off " ""

# Files by the extensions each argument takes; folders always.
complete_line "vintrel-cli plan " "maps/ office.map office.pgm office.yaml "
complete_line "vintrel-cli plan office.map " "maps/ trips.gol "
complete_line "vintrel-cli plan office.map trips.gol " "maps/ trips.pat "
complete_line "vintrel-cli plan --keep-off 300 office.map " "maps/ trips.gol "
complete_line "vintrel-cli render office.map out.png --paths " "maps/ trips.pat "
complete_line "vintrel-cli plan office.map t" "trips.gol "
# Numbers are not file names.
complete_line "vintrel-cli line office.map " "maps/ office.map office.pgm office.yaml "
complete_line "vintrel-cli line office.map out.map " ""
complete_line "vintrel-cli line office.map out.map 1 2 3 4 --value " ""
# A list of maps goes on taking maps.
complete_line "vintrel-cli average out.map office.map office.map " "maps/ office.map office.pgm office.yaml "

if ((failures)); then
  echo "$failures completion checks failed"
  exit 1
fi
echo "completion test passed"
