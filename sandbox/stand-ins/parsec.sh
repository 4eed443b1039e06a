# shellcheck shell=bash
# Shared part of the PARSEC stand-ins (pdpl-user, pdp-ulbls, pdpl-file, pdp-flbl, useraud,
# setfaud, userlev, pdp-ls); sourced after lib.sh. See sandbox/README.md.
#
# State, shared by the tools, in /var/lib/vexa-sandbox/parsec/ (one "KEY<TAB>VALUE" per line):
#   user-levels   NAME -> "MIN:MAX"        maximal levels of accounts (default 0:0)
#   user-show     when present, "pdpl-user NAME" prints this file verbatim (unexpected outputs)
#   user-audit    NAME -> FLAGS            audit flags set by useraud -m
#   file-labels   PATH -> LABEL            labels set by pdpl-file (PATH normalised, no trailing /)
#   file-audit    PATH -> RULES            audit rules set by setfaud
#   level-names   N -> NAME                names of levels 0..3 (default Уровень_N)

PARSEC_STATE=/var/lib/vexa-sandbox/parsec

parsec_fail() {
    printf '%s: %s\n' "$STANDIN_TOOL" "$1" >&2
    exit "${2:-1}"
}

# "1.4", "1.5" or "1.6" from /etc/lsb-release, in REPLY (no subshell: these tools run often).
parsec_release() {
    local line
    REPLY=1.6
    while IFS= read -r line; do
        if [[ $line == DISTRIB_RELEASE=* ]]; then
            REPLY=${line#DISTRIB_RELEASE=}
            return
        fi
    done < /etc/lsb-release
}

parsec_get() { # FILE KEY -> value in REPLY, status 1 when absent
    local file=$PARSEC_STATE/$1 k v
    REPLY=
    [[ -f $file ]] || return 1
    while IFS=$'\t' read -r k v; do
        if [[ $k == "$2" ]]; then
            REPLY=$v
            return 0
        fi
    done < "$file"
    return 1
}

parsec_set() { # FILE VALUE KEY...: each key's line replaced or appended
    local file=$PARSEC_STATE/$1 value=$2 k v content=''
    shift 2
    local -A skip=()
    for k in "$@"; do skip[$k]=1; done
    [[ -d $PARSEC_STATE ]] || mkdir -p -- "$PARSEC_STATE"
    if [[ -f $file ]]; then
        while IFS=$'\t' read -r k v; do
            [[ -n ${skip[$k]+x} ]] || content+=$k$'\t'$v$'\n'
        done < "$file"
    fi
    for k in "$@"; do content+=$k$'\t'$value$'\n'; done
    printf '%s' "$content" > "$file"
}

# True when the account exists; its user id in PARSEC_UID.
parsec_account_exists() {
    local entry
    entry=$(getent passwd -- "$1") || return 1
    entry=${entry#*:*:}
    PARSEC_UID=${entry%%:*}
}

parsec_level_name() { # -> REPLY
    parsec_get level-names "$1" || REPLY="Уровень_$1"
}

# An absolute path without repeated or trailing slashes, in REPLY.
parsec_path() {
    local p=$1
    while [[ $p == *//* ]]; do p=${p//\/\//\/}; done
    while [[ $p == */ && $p != / ]]; do p=${p%/}; done
    REPLY=$p
}

# pdpl-user / pdp-ulbls (no "--": an operand that begins with "-" is refused as an option):
#   TOOL NAME                 show the account's levels
#   TOOL -m|-l [MIN]:MAX NAME set them (levels 0..3), prints nothing
parsec_user_tool() {
    local opt='' range='' name min max
    if [[ $1 == -m || $1 == -l ]]; then
        opt=$1 range=$2
        shift 2 || standin_unsupported "$@"
    fi
    (($# == 1)) || standin_unsupported "$@"
    name=$1
    [[ $name == -* ]] && standin_unsupported "$@"
    parsec_account_exists "$name" || parsec_fail "пользователь \"$name\" не найден"

    if [[ -n $opt ]]; then
        [[ $range =~ ^([0-3]?):([0-3])$ ]] || parsec_fail "неверный уровень \"$range\""
        min=${BASH_REMATCH[1]:-0} max=${BASH_REMATCH[2]}
        ((min <= max)) || parsec_fail "минимальный уровень больше максимального: \"$range\""
        parsec_set user-levels "$min:$max" "$name"
        return 0
    fi

    if [[ -f $PARSEC_STATE/user-show ]]; then
        cat -- "$PARSEC_STATE/user-show"
        return 0
    fi
    local levels=0:0
    parsec_get user-levels "$name" && levels=$REPLY
    min=${levels%%:*} max=${levels##*:}
    parsec_release
    if [[ $REPLY == 1.6 ]]; then
        printf 'Пользователь: %s\n' "$name"
        printf 'uid: %s\n' "$PARSEC_UID"
        printf 'минимальная метка: %s:0:0x0:0x0\n' "$min"
        printf 'максимальная метка: %s:63:0xffffffffffffffff:0x0\n' "$max"
    else
        local low high
        parsec_level_name "$min"; low=$REPLY
        parsec_level_name "$max"; high=$REPLY
        printf 'Пользователь: %s\n' "$name"
        printf 'минимальный уровень: %s(%s)\n' "$low" "$min"
        printf 'максимальный уровень: %s(%s)\n' "$high" "$max"
        printf 'категории: 0x0\n'
    fi
}

# pdpl-file / pdp-flbl: TOOL [-R] LABEL PATH...  (LABEL level:integrity:categories[:flags]; no
# "--": a path that begins with "-" is refused as an option)
parsec_file_tool() {
    local recursive=0 label p q
    if [[ $1 == -R ]]; then recursive=1; shift; fi
    label=$1
    shift || standin_unsupported "$@"
    [[ $label =~ ^[0-3]:[0-9]+:[0-9a-fx]+(:[a-z0-9]+)?$ ]] || parsec_fail "неверная метка \"$label\""
    (($# >= 1)) || standin_unsupported "$@"
    for p in "$@"; do
        [[ $p == -* ]] && standin_unsupported "$@"
        [[ -e $p ]] || parsec_fail "$p: нет такого файла или каталога"
    done
    parsec_set_paths file-labels "$label" "$recursive" "$@"
}

# FILE VALUE RECURSIVE PATH...: the value for each path (and, when recursive, all below it).
parsec_set_paths() {
    local file=$1 value=$2 recursive=$3 p q
    shift 3
    local -a keys=()
    for p in "$@"; do
        if ((recursive)); then
            while IFS= read -r -d '' q; do
                parsec_path "$q"; keys+=("$REPLY")
            done < <(find "$p" -print0)
        else
            parsec_path "$p"; keys+=("$REPLY")
        fi
    done
    parsec_set "$file" "$value" "${keys[@]}"
}

# setfaud [-R] [-s] RULES [--] PATH...  (RULES: u:USER:FLAGS, g:GROUP:FLAGS, o:FLAGS, comma-separated)
parsec_setfaud_tool() {
    local recursive=0 rules entry who flags p q
    while [[ $1 == -* && $1 != -- ]]; do
        case $1 in
            -R) recursive=1 ;;
            -s) ;;
            -Rs|-sR) recursive=1 ;;
            *) standin_unsupported "$@" ;;
        esac
        shift
    done
    rules=$1
    shift || standin_unsupported "$@"
    [[ $1 == -- ]] && shift
    (($# >= 1)) || standin_unsupported "$@"
    IFS=, read -r -a entries <<< "$rules"
    for entry in "${entries[@]}"; do
        case $entry in
            u:*:*) who=${entry#u:}; flags=${who#*:}; who=${who%%:*}
                   getent passwd -- "$who" > /dev/null || parsec_fail "неизвестный пользователь \"$who\"" ;;
            g:*:*) who=${entry#g:}; flags=${who#*:}; who=${who%%:*}
                   getent group -- "$who" > /dev/null || parsec_fail "неизвестная группа \"$who\"" ;;
            o:*)   flags=${entry#o:} ;;
            *)     parsec_fail "неверное правило аудита \"$entry\"" ;;
        esac
        [[ $flags =~ ^[a-z]+(:[a-z]+)?$ ]] || parsec_fail "неверные флаги аудита \"$flags\""
    done
    for p in "$@"; do
        [[ -e $p ]] || parsec_fail "$p: нет такого файла или каталога"
    done
    parsec_set_paths file-audit "$rules" "$recursive" "$@"
}
