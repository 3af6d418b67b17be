#!/bin/bash
# Real translations that no one here wrote, Debian's own gettext catalogs,
# become readers on the first run with --codepage auto --fold --wrap: each
# language goes to a code page of its script and keeps at least 97% of its
# letters as written (read back with --extract). A catalog this machine
# lacks is passed over; with none at all the test is a skip.
build="$1"
doxpack="$build/doxpack"
viewer="$build/doxview"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command -v python3 >/dev/null 2>&1 || { echo "python3 not found: skipped"; exit 77; }

# language, the code pages that serve it
languages="ru:866,855 uk:855,1125 bg:866,855 el:737,869 pl:852 cs:852 hu:852 tr:857
lt:775 is:861,850 pt_BR:860,850 da:865,850"
catalogs="Linux-PAM glib20 apt"

# One language's catalogs, in a folder of their own so that the languages
# run side by side; what was tried and what failed is left in two files.
check_language() {
    local language="$1" pages="$2" work="$3"
    local tried=0 failed=0
    mkdir -p "$work"
    for catalog in $catalogs; do
        mo="/usr/share/locale/$language/LC_MESSAGES/$catalog.mo"
        [ -f "$mo" ] || continue
        text="$work/$language-$catalog.txt"
        # The translated strings only, one line each; control characters a
        # message may carry (a bell, an escape) are no text to read.
        python3 - "$mo" "$text" <<'PYTHON' || continue
import gettext, re, sys
try:
    catalog = gettext.GNUTranslations(open(sys.argv[1], "rb"))._catalog
except Exception:
    sys.exit(1)
strings = [v for k, v in catalog.items() if k != "" and not (isinstance(k, tuple) and k[0] == "")]
if not strings:
    sys.exit(1)
text = re.sub(r"[\x00-\x08\x0b-\x1f\x7f]", " ", "\n".join(strings))
open(sys.argv[2], "w", encoding="utf-8").write(text + "\n")
PYTHON
        tried=$((tried + 1))
        if ! "$doxpack" --into "$viewer" --codepage auto --fold --wrap "$text" \
            -o "$work/reader" 2>"$work/err"; then
            echo "FAIL: $language $catalog did not pack:" >&2
            head -5 "$work/err" >&2
            failed=$((failed + 1))
            continue
        fi
        chosen="$(sed -n 's/^code page \([0-9]*\)$/\1/p' "$work/err")"
        case ",$pages," in
            *",$chosen,"*) ;;
            *) echo "FAIL: $language $catalog went to code page '$chosen', not one of $pages" >&2
               failed=$((failed + 1)) ;;
        esac
        "$doxpack" --extract "$work/reader" -o "$work/back.txt" || {
            echo "FAIL: $language $catalog: --extract failed" >&2
            failed=$((failed + 1))
            continue
        }
        # Letters kept: each letter of the text (NFC) as often as the
        # extracted text still holds it.
        python3 - "$text" "$work/back.txt" "$language $catalog" <<'PYTHON' || failed=$((failed + 1))
import collections, sys, unicodedata
def letters(path):
    text = unicodedata.normalize("NFC", open(path, encoding="utf-8").read())
    return collections.Counter(c for c in text if c.isalpha())
source, back = letters(sys.argv[1]), letters(sys.argv[2])
total = sum(source.values())
kept = sum(min(count, back[letter]) for letter, count in source.items())
share = kept / total if total else 1.0
print(f"{sys.argv[3]}: {share:.2%} of {total} letters kept")
if share < 0.97:
    print(f"FAIL: {sys.argv[3]} keeps only {share:.2%} of its letters", file=sys.stderr)
    sys.exit(1)
PYTHON
    done
    echo "$tried" >"$work/tried"
    echo "$failed" >"$work/failed"
}

for entry in $languages; do
    check_language "${entry%%:*}" "${entry#*:}" "$work/${entry%%:*}" &
done
wait
tried=0
failed=0
for entry in $languages; do
    tried=$((tried + $(cat "$work/${entry%%:*}/tried")))
    failed=$((failed + $(cat "$work/${entry%%:*}/failed")))
done

if [ "$tried" -eq 0 ]; then
    echo "no gettext catalog of these languages on this machine: skipped"
    exit 77
fi
[ "$failed" -eq 0 ] || exit 1
echo "$tried catalogs packed"
