# shellcheck shell=bash
# Package database shared by the dpkg and apt-get stand-ins; sourced, not run.
# /var/lib/vexa-sandbox/dpkg/status holds one package a line, blank-separated:
#   STATE NAME VERSION ARCH DESCRIPTION...
# STATE is the two letters dpkg -l shows (ii installed, rc removed with its configuration, ...).

DPKGDB_STATUS=/var/lib/vexa-sandbox/dpkg/status

# Loads the database into DPKGDB_LINES.
dpkgdb_load() {
    DPKGDB_LINES=()
    [[ -f $DPKGDB_STATUS ]] && mapfile -t DPKGDB_LINES < "$DPKGDB_STATUS"
    return 0
}

# Prints the line of package $1 (nothing, status 1, when it is not listed).
dpkgdb_get() {
    local l n
    dpkgdb_load
    for l in "${DPKGDB_LINES[@]}"; do
        read -r _ n _ <<< "$l"
        [[ $n == "$1" ]] && { printf '%s\n' "$l"; return 0; }
    done
    return 1
}

# dpkgdb_put NAME [LINE]: replaces the line of package NAME by LINE (appended when the package
# is new); without LINE the package is dropped.
dpkgdb_put() {
    local name=$1 line=${2-} l n done=0 tmp
    dpkgdb_load
    mkdir -p -- "${DPKGDB_STATUS%/*}"
    tmp=$DPKGDB_STATUS.new.$$
    {
        for l in "${DPKGDB_LINES[@]}"; do
            read -r _ n _ <<< "$l"
            if [[ $n == "$name" ]]; then
                ((done)) || [[ -z $line ]] || printf '%s\n' "$line"
                done=1
            elif [[ -n $l ]]; then
                printf '%s\n' "$l"
            fi
        done
        ((done)) || [[ -z $line ]] || printf '%s\n' "$line"
    } > "$tmp" && mv -f -- "$tmp" "$DPKGDB_STATUS"
}
