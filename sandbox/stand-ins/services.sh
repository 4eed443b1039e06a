# shellcheck shell=bash
# Service database shared by the chkconfig, service and systemctl stand-ins; sourced after
# lib.sh. One file per service, /var/lib/vexa-sandbox/services/<name> (name without ".service"),
# holding one line: "<enabled|disabled> <running|stopped>", or "absent" for a service that is not
# installed. No file: installed, enabled and running.

SERVICES_DB=/var/lib/vexa-sandbox/services

# Prints the service's state line.
services_get() {
    local line='enabled running'
    if [[ -f $SERVICES_DB/$1 ]]; then
        IFS= read -r line < "$SERVICES_DB/$1" || true
    fi
    printf '%s\n' "${line:-enabled running}"
}

# services_set NAME ENABLED|DISABLED|- RUNNING|STOPPED|-  ("-" keeps that half)
services_set() {
    local state enabled running
    state=$(services_get "$1")
    [[ $state == absent ]] && return 1
    read -r enabled running <<< "$state"
    [[ $2 != - ]] && enabled=$2
    [[ $3 != - ]] && running=$3
    mkdir -p -- "$SERVICES_DB"
    printf '%s %s\n' "$enabled" "$running" > "$SERVICES_DB/$1"
}

services_installed() {
    [[ $(services_get "$1") != absent ]]
}
