#!/usr/bin/env bash
# The bash completions of the two command-line tools offer what their command
# lines take. Needs the bash-completion package (skipped, exit 77, without it).
set -euo pipefail
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || { echo "no $framework: skipped"; exit 77; }
source_dir=${1:?usage: completion_test.sh SOURCE_DIR}
# shellcheck disable=SC1090
source "$framework"
source "$source_dir/apps/tarvolink-link/tarvolink-link.bash-completion"
source "$source_dir/apps/tarvolink-script/tarvolink-script.bash-completion"

failed=0
# complete LINE: the words offered for the last word of LINE, sorted, one line.
offered()
{
    local line=$1
    read -r -a COMP_WORDS <<<"$line"
    [[ $line == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    local function
    function=$(complete -p "${COMP_WORDS[0]}" | sed 's/.*-F \([^ ]*\) .*/\1/')
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect()
{
    local got
    got=$(offered "$1")
    if [ "$got" != "$2" ]; then
        echo "FAIL: '$1' offered '$got', expected '$2'" >&2
        failed=1
    fi
}

expect "tarvolink-link " "delete-code download list monitor send settings status trips upgrade"
expect "tarvolink-link st" "status"
expect "tarvolink-link settings " "apply get"
expect "tarvolink-link trips --format " "csv geojson gpx kml xlsx"
expect "tarvolink-link upgrade --product " "console workbench"
expect "tarvolink-link status --j" "--json"
expect "tarvolink-link upgrade x.fw --y" "--yes"
expect "tarvolink-link --u" "--unit"
expect "tarvolink-script " "--help --version dap image minimise run"
expect "tarvolink-script run x.txt --section " "CALL GPRS MOVEMENT SMS STARTUP TIMER USSD"
expect "tarvolink-script run x.txt --v" "--vars"
exit $failed
