# shellcheck shell=bash
# What update-grub reads of its settings; sourced by the update-grub stand-in and by the tests,
# which compare the program's reading with it. Needs nothing else.

# grub_settings_timeout FOLDER: prints GRUB_TIMEOUT as dash has it after sourcing FOLDER/grub
# (when it is a file) and then each FOLDER/grub.d/*.cfg that exists, as update-grub does. Empty
# when unset, or when the shell ended on the way. What the files print is dropped.
grub_settings_timeout() {
    /bin/dash -c '
        exec 3>&1 >/dev/null 2>&1
        if test -f "$1/grub"; then . "$1/grub"; fi
        if test -d "$1/grub.d"; then
            for x in "$1"/grub.d/*.cfg; do
                if [ -e "$x" ]; then . "$x"; fi
            done
        fi
        printf %s "$GRUB_TIMEOUT" >&3' dash "$1"
}
