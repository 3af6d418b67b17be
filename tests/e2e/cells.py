"""The cells of a screen as a terminal shows them: reads text with SGR
colour codes (tmux capture-pane -e, doxshot --ansi) and prints, for each
cell of the rows asked for, its character and its foreground and
background as PC colours 0-15 ("A 14/1"), one row a line, cells apart by
two spaces.

    python3 cells.py FIRST LAST [COLUMNS] < SCREEN
"""
import re
import sys

# SGR 30-37 and 40-47 count black, red, green, yellow, blue, magenta, cyan,
# white; the PC counts black, blue, green, cyan, red, magenta, brown, grey.
ANSI_TO_PC = [0, 4, 2, 6, 1, 5, 3, 7]
VGA = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
       (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
       (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
       (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]


def colour_256(n):
    if n < 8:
        return ANSI_TO_PC[n]
    if n < 16:
        return ANSI_TO_PC[n - 8] + 8
    return -1


def apply(parameters, state):
    numbers = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
    i = 0
    while i < len(numbers):
        n = numbers[i]
        if n == 0:
            state.update(fg=7, bg=0, bold=False, reverse=False)
        elif n == 1:
            state["bold"] = True
        elif n == 22:
            state["bold"] = False
        elif n == 7:
            state["reverse"] = True
        elif n == 27:
            state["reverse"] = False
        elif 30 <= n <= 37:
            state["fg"] = ANSI_TO_PC[n - 30]
        elif 90 <= n <= 97:
            state["fg"] = ANSI_TO_PC[n - 90] + 8
        elif n == 39:
            state["fg"] = 7
        elif 40 <= n <= 47:
            state["bg"] = ANSI_TO_PC[n - 40]
        elif 100 <= n <= 107:
            state["bg"] = ANSI_TO_PC[n - 100] + 8
        elif n == 49:
            state["bg"] = 0
        elif n in (38, 48) and i + 1 < len(numbers):
            key = "fg" if n == 38 else "bg"
            if numbers[i + 1] == 5:
                state[key] = colour_256(numbers[i + 2])
                i += 2
            elif numbers[i + 1] == 2:
                rgb = tuple(numbers[i + 2:i + 5])
                state[key] = VGA.index(rgb) if rgb in VGA else -1
                i += 4
        i += 1


def cells(line):
    state = {"fg": 7, "bg": 0, "bold": False, "reverse": False}
    out = []
    for piece in re.split(r"(\x1b\[[0-9;]*m)", line):
        if piece.startswith("\x1b["):
            apply(piece[2:-1], state)
            continue
        for character in piece:
            fg, bg = state["fg"], state["bg"]
            if state["bold"] and fg < 8:
                fg += 8
            if state["reverse"]:
                fg, bg = bg, fg
            # A blank's foreground shows nowhere.
            out.append("%s %s/%d" % (character, "-" if character == " " else fg, bg))
    while len(out) < 80:
        out.append("  -/0")
    return out


def main():
    first, last = int(sys.argv[1]), int(sys.argv[2])
    columns = int(sys.argv[3]) if len(sys.argv) > 3 else 80
    lines = sys.stdin.read().split("\n")
    for row in range(first, last + 1):
        print("  ".join(cells(lines[row - 1] if row <= len(lines) else "")[:columns]))


main()
