#!/bin/bash
# The bash completion installed for each program offers every long option
# that its --help lists, as bash-completion loads it on a user's first TAB.
# (A completion function's own status says nothing: only what it offers.)
source "$(dirname "$0")/lib.sh"
need bash
loader=/usr/share/bash-completion/bash_completion
if [ ! -f "$loader" ]; then
    echo "SKIP: bash-completion is not installed (scripts/install-deps.sh test)"
    exit 77
fi
for program in $programs; do
    help="$("$build/$program" --help)" || fail "$program --help failed"
    offered="$(PATH="$build:$PATH" bash -c '
        source "$1" && source "$2" &&
        COMP_WORDS=("$3" --) COMP_CWORD=1 COMP_LINE="$3 --" COMP_POINT=${#COMP_LINE} &&
        $(complete -p "$3" | sed -E "s/.*-F ([^ ]+).*/\1/") "$3" -- "$3"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$loader" "$source_dir/packaging/bash-completion" "$program")"
    for option in $(grep -oE -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
        grep -qxE -- "$option=?" <<<"$offered" || fail "$program --<TAB> does not offer $option (offers: $(echo $offered))"
    done
done
finish
