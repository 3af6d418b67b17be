#!/bin/bash
# Search from the viewer's first page: F1, a word, Enter for the text and
# Enter for the case choice. The first page holding the word comes up with
# every match in red, Space goes on to the next one, and Esc leaves the
# viewer on that page.
source "$(dirname "$0")/lib.sh" || exit 1
build="$1"
source_dir="$2"
word="toffee"
document="$source_dir/data/walkthrough.txt"

# The pages search mode shows, by the rule it pages by: 22 lines at a time
# from the first, and last the final page, which may overlap the one before.
# Only the first two pages holding the word (in any case) are printed.
pages="$(awk -v word="$word" '
    { line[NR - 1] = tolower($0) }
    END {
        last = NR - 1; p = NR < 22 ? NR : 22; start = 0; found = 0
        final = start + p - 1 >= last
        for (;;) {
            for (i = start; i < start + p; i++) {
                if (index(line[i], word)) { print start; if (++found == 2) exit; break }
            }
            if (final) exit
            start = start + 2 * p - 1 < last ? start + p : last - p + 1
            final = start + p - 1 >= last
        }
    }' "$document")"
read -r first_page second_page <<<"$(echo $pages)"
[ -n "${second_page:-}" ] || e2e_fail "the document holds \"$word\" on fewer than two pages"

# Screen row 4, the first row of the page, without its trailing blanks.
top_row() { e2e_screen | sed -n 4p | sed 's/[[:space:]]*$//'; }
document_line() { sed -n "$(($1 + 1))p" "$document" | sed 's/[[:space:]]*$//'; }

wait_for_top_row() {
    local expected
    expected="$(document_line "$1")"
    e2e_wait_until -m "row 4 is not line $1: $expected" top_row_is "$expected"
}
top_row_is() { [ "$(top_row)" = "$1" ]; }

# The text on red cells of rows 4 to 25, one run per line of output. The
# pane's colour capture is walked through its SGR sequences; red is the
# palette's 41 or the true colour 170,0,0.
red_runs() {
    e2e_screen_colours | perl -e '
        my $red = 0; my $run = ""; my $row = 0;
        sub finish { print "$run\n" if $run ne ""; $run = "" }
        while (my $line = <STDIN>) {
            $row++;
            chomp $line;
            while (length $line) {
                if ($line =~ s/^\e\[([0-9;:]*)m//) {
                    my @p = split /[;:]/, $1, -1;
                    @p = (0) unless @p;
                    while (@p) {
                        my $c = shift @p;
                        $c = 0 if $c eq "";
                        if ($c == 0 || $c == 49 || ($c >= 40 && $c <= 47 && $c != 41)
                            || ($c >= 100 && $c <= 107)) { $red = 0 }
                        elsif ($c == 41) { $red = 1 }
                        elsif ($c == 48) {
                            my $mode = shift @p // 0;
                            if ($mode == 5) { $red = ((shift @p // -1) == 1) }
                            elsif ($mode == 2) { $red = (join(",", splice(@p, 0, 3)) eq "170,0,0") }
                        }
                        elsif ($c == 38) {
                            my $mode = shift @p // 0;
                            if ($mode == 5) { shift @p } elsif ($mode == 2) { splice(@p, 0, 3) }
                        }
                    }
                } elsif ($line =~ s/^\e[^A-Za-z]*[A-Za-z]//) {
                } else {
                    $line =~ s/^(.)//s;
                    if ($red && $row >= 4) { $run .= $1 } else { finish() }
                }
            }
            finish();
        }'
}

check_matches_in_red() {
    local runs
    runs="$(red_runs)"
    [ -n "$runs" ] || e2e_fail "no red cells on the page at line $1"
    if grep -qvix -- "$word" <<<"$runs"; then
        e2e_fail "red cells that are not \"$word\": $(grep -vix -- "$word" <<<"$runs" | head -3)"
    fi
}

e2e_start "$build" "bash --norc --noprofile"
e2e_wait_until e2e_shell_ready
e2e_keys "$build/doxview; echo STATUS=\$?" Enter
# Enter at the opening menu starts the viewer, whose status bar offers F1.
e2e_wait_for "Use our own viewer" 10
e2e_keys Enter
e2e_wait_for "Search F1"
wait_for_top_row 0

e2e_keys F1
e2e_wait_for "Enter text string to search for:"
e2e_keys "$word"
e2e_wait_for "$word░"
e2e_keys Enter
e2e_keys Enter
e2e_wait_for "[ SEARCH MODE ]"
wait_for_top_row "$first_page"
check_matches_in_red "$first_page"

e2e_keys Space
wait_for_top_row "$second_page"
check_matches_in_red "$second_page"

e2e_keys Escape
e2e_wait_for "Search F1"
wait_for_top_row "$second_page"
[ -z "$(red_runs)" ] || e2e_fail "the viewer's page still shows red cells"
# Esc leaves the viewer for the closing screen; a key there ends the run.
e2e_keys Escape
e2e_wait_for "C R E W" 5
e2e_keys x
e2e_wait_for "STATUS=" 10
grep -q "STATUS=0" <<<"$(e2e_screen)" || e2e_fail "exit status is not 0"
echo "search: ok (pages $first_page and $second_page)"
