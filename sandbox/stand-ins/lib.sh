# shellcheck shell=bash
# Shared part of the stand-ins; sourced, not run. See sandbox/README.md.
#
#   #!/bin/bash
#   . /usr/local/lib/vexa-sandbox/lib.sh
#   standin_start "$@"       # journal the call, obey the failure switch
#   ...                      # the tool's behaviour; state in $STANDIN_STATE
#
# Sets STANDIN_TOOL (the name the stand-in was called by) and STANDIN_STATE (its state folder,
# /var/lib/vexa-sandbox/<tool>, created on demand by standin_state_dir).

STANDIN_TOOL=${STANDIN_TOOL:-${0##*/}}
STANDIN_STATE=/var/lib/vexa-sandbox/$STANDIN_TOOL
STANDIN_JOURNAL=/var/log/vexa-sandbox/journal
STANDIN_FAIL_DIR=/etc/vexa-sandbox/fail
STANDIN_HOLD_DIR=/etc/vexa-sandbox/hold

# Appends "tool arg1 arg2 ... " to the journal: each word quoted as printf '%q' does in a
# UTF-8 locale, each followed by one blank, one line per call (one write, so parallel calls
# do not interleave).
standin_journal() {
    local line
    LC_ALL=C.UTF-8 printf -v line '%q ' "$STANDIN_TOOL" "$@"
    printf '%s\n' "$line" >> "$STANDIN_JOURNAL"
}

# Reads the failure switch for this call: fail/<tool>@<first>@<second argument> wins over
# fail/<tool>@<first argument>, which wins over fail/<tool>. Modes: "stderr[:TEXT]" -> TEXT on stderr, nothing else, exit 0; "exit:N[:TEXT]" -> TEXT on
# stderr, exit N; "warn[:TEXT]" -> TEXT on stderr, then the normal behaviour.
standin_failure() {
    local file='' mode='' text='' status
    if [[ $# -gt 1 && -n $1 && -n $2 && $1 != */* && $2 != */* \
          && -f $STANDIN_FAIL_DIR/$STANDIN_TOOL@$1@$2 ]]; then
        file=$STANDIN_FAIL_DIR/$STANDIN_TOOL@$1@$2
    elif [[ $# -gt 0 && -n $1 && $1 != */* && -f $STANDIN_FAIL_DIR/$STANDIN_TOOL@$1 ]]; then
        file=$STANDIN_FAIL_DIR/$STANDIN_TOOL@$1
    elif [[ -f $STANDIN_FAIL_DIR/$STANDIN_TOOL ]]; then
        file=$STANDIN_FAIL_DIR/$STANDIN_TOOL
    else
        return 0
    fi
    IFS= read -r mode < "$file" || [[ -n $mode ]] || return 0
    case $mode in
        stderr|stderr:*)
            text=${mode#stderr}; text=${text#:}
            printf '%s\n' "${text:-$STANDIN_TOOL: simulated error output}" >&2
            exit 0 ;;
        exit:*)
            status=${mode#exit:}; text=
            if [[ $status == *:* ]]; then text=${status#*:}; status=${status%%:*}; fi
            [[ $status =~ ^[0-9]+$ ]] || status=1
            printf '%s\n' "${text:-$STANDIN_TOOL: simulated failure}" >&2
            exit "$status" ;;
        warn|warn:*)
            text=${mode#warn}; text=${text#:}
            printf '%s\n' "${text:-$STANDIN_TOOL: warning: simulated warning}" >&2 ;;
        "") ;;
        *)
            printf '%s: unknown failure mode "%s" in %s\n' "$STANDIN_TOOL" "$mode" "$file" >&2
            exit 125 ;;
    esac
}

# While hold/<tool> exists the call waits (already journalled), so a test can keep the caller
# in the middle of its work and let it go on.
standin_hold() {
    while [[ -e $STANDIN_HOLD_DIR/$STANDIN_TOOL ]]; do /bin/sleep 0.01; done
}

standin_start() {
    standin_journal "$@"
    standin_hold
    standin_failure "$@"
}

# Creates the state folder and prints its path.
standin_state_dir() {
    [[ -d $STANDIN_STATE ]] || mkdir -p -- "$STANDIN_STATE"
    printf '%s\n' "$STANDIN_STATE"
}

# For arguments a stand-in does not know: say so and fail, so that a test notices.
standin_unsupported() {
    printf '%s (vexa-sandbox stand-in): unsupported arguments:' "$STANDIN_TOOL" >&2
    printf ' %q' "$@" >&2
    printf '\n' >&2
    exit 2
}
