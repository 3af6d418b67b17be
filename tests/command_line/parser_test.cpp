#include "command_line/parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

// A program with each kind of entry, whose actions write down what they
// were given, in order: "output=FILE", "[operand]" or "<operand>" for one
// after "--"; then those that set a variable: "view".
struct Reading {
    std::string log;
    std::optional<std::string> refusal;
};

Reading read(const std::vector<std::string>& arguments) {
    Reading reading;
    bool view = false;
    bool help = false;
    std::string output;
    std::optional<std::string> title;
    const auto note = [&reading](const std::string& what) {
        reading.log += (reading.log.empty() ? "" : " ") + what;
    };
    const command_line::Option table[] = {
        command_line::final_flag({"help", 'h'}, help),
        command_line::with_value({"output", 'o'}, "a file name",
                                 [&](const std::string& value) -> std::optional<std::string> {
                                     note("output=" + value);
                                     return std::nullopt;
                                 }),
        command_line::with_value("extract", "a reader",
                                 [&](const std::string& value) -> std::optional<std::string> {
                                     note("extract=" + value);
                                     return std::nullopt;
                                 }),
        command_line::with_value("extract-screens", "a reader",
                                 [&](const std::string& value) -> std::optional<std::string> {
                                     note("extract-screens=" + value);
                                     return std::nullopt;
                                 }),
        command_line::with_value("scale", "a value",
                                 [&](const std::string& value) -> std::optional<std::string> {
                                     if (value != "2") {
                                         return "--scale takes 2";
                                     }
                                     note("scale=2");
                                     return std::nullopt;
                                 }),
        command_line::flag({"view", 'v'}, view),
        command_line::text("title", title, "the title"),
        command_line::text({"", 'x'}, output),
    };
    const auto operand = [&](const std::string& text,
                             bool options_ended) -> std::optional<std::string> {
        if (text == "bad") {
            return "no bad operands";
        }
        note(options_ended ? "<" + text + ">" : "[" + text + "]");
        return std::nullopt;
    };
    reading.refusal = command_line::read(arguments, table, operand);
    // The entries that write into a variable, written down at the end.
    if (view) {
        note("view");
    }
    if (help) {
        note("help");
    }
    if (title) {
        note("title=" + *title);
    }
    if (!output.empty()) {
        note("x=" + output);
    }
    return reading;
}

struct Case {
    std::vector<std::string> arguments;
    std::string log;
    std::string refusal;  // empty: none
};

std::string shown(const std::vector<std::string>& arguments) {
    std::string text = "program";
    for (const std::string& argument : arguments) {
        text += " '" + argument + "'";
    }
    return text;
}

TEST(CommandLineParser, ReadsEachFormAndRefusesWithOneWording) {
    const std::vector<Case> cases = {
        // A value after "=" or as the next argument, a letter's glued on
        // or apart; an empty value is a value.
        {{"--output=a.txt"}, "output=a.txt", ""},
        {{"--output", "a.txt"}, "output=a.txt", ""},
        {{"-oa.txt"}, "output=a.txt", ""},
        {{"-o", "a.txt"}, "output=a.txt", ""},
        {{"--output="}, "output=", ""},
        {{"--output", "--view"}, "output=--view", ""},
        {{"--output=x=y"}, "output=x=y", ""},
        {{"-vo", "a"}, "output=a view", ""},
        {{"--title", "T", "--title=U"}, "title=U", ""},
        {{"-x", "b"}, "x=b", ""},
        // Options anywhere among the operands, which keep their order;
        // "-" and "+N" are operands; after "--" everything is.
        {{"one", "--view", "two", "-o", "f", "three"}, "[one] [two] output=f [three] view", ""},
        {{"-", "+3"}, "[-] [+3]", ""},
        {{"+3", "--", "--view", "+4", "-"}, "[+3] <--view> <+4> <->", ""},
        {{"--", "--"}, "<-->", ""},
        {{""}, "[]", ""},
        // A long option shortened, while it names one option; an exact
        // name wins over the longer one it begins.
        {{"--out", "f"}, "output=f", ""},
        {{"--vi"}, "view", ""},
        {{"--extract", "r"}, "extract=r", ""},
        {{"--extract-s=r"}, "extract-screens=r", ""},
        {{"--ex", "r"}, "", "ambiguous option '--ex' (--extract or --extract-screens)"},
        {{"--ext=r"}, "", "ambiguous option '--ext' (--extract or --extract-screens)"},
        // Unknown options, by the name given.
        {{"--frames"}, "", "unknown option '--frames'"},
        {{"--frames=3"}, "", "unknown option '--frames'"},
        {{"-q"}, "", "unknown option '-q'"},
        {{"-vq"}, "view", "unknown option '-q'"},
        {{"--view", "--bogus", "--help"}, "view", "unknown option '--bogus'"},
        // A value missing, named as written; a value where none is taken.
        {{"--output"}, "", "--output needs a file name"},
        {{"--out"}, "", "--output needs a file name"},
        {{"-o"}, "", "-o needs a file name"},
        {{"--view", "-x"}, "view", "-x needs a value"},
        {{"--title"}, "", "--title needs the title"},
        {{"--view=yes"}, "", "option '--view' takes no value"},
        {{"--vi=yes"}, "", "option '--view' takes no value"},
        // The actions' own refusals, in order.
        {{"--scale", "3"}, "", "--scale takes 2"},
        {{"--scale=2", "bad", "--bogus"}, "scale=2", "no bad operands"},
        // A final option ends the reading: what follows is not looked at.
        {{"--help", "--bogus", "bad"}, "help", ""},
        {{"a", "-h", "b"}, "[a] help", ""},
        {{"-vh"}, "view help", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(shown(row.arguments));
        const Reading reading = read(row.arguments);
        EXPECT_EQ(reading.log, row.log);
        EXPECT_EQ(reading.refusal.value_or(""), row.refusal);
    }
}

// Set, POSIXLY_CORRECT ends the options at the first operand, as it does
// for GNU programs; "--" after that is an operand too.
TEST(CommandLineParser, PosixlyCorrectEndsTheOptionsAtTheFirstOperand) {
    ASSERT_EQ(setenv("POSIXLY_CORRECT", "1", 1), 0);
    const Reading posix = read({"--view", "one", "-o", "f", "--"});
    ASSERT_EQ(unsetenv("POSIXLY_CORRECT"), 0);
    EXPECT_EQ(posix.log, "[one] [-o] [f] [--] view");
    EXPECT_FALSE(posix.refusal);
    EXPECT_EQ(read({"--view", "one", "-o", "f"}).log, "[one] output=f view");
}

TEST(CommandLineParser, UsageErrorNamesTheProgramAndItsHelp) {
    EXPECT_EQ(command_line::usage_error("doxpack", "unknown option '-q'"),
              "doxpack: unknown option '-q'\nTry 'doxpack --help'.\n");
}

}  // namespace
