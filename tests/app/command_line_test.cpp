#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "console/console.h"
#include "console/terminal/renderer.h"
#include "tests/support/process.h"
#include "version/version.h"

namespace {

const std::string kProgram = std::string(DOXVIEW_BINARY_DIR) + "/doxview";
const std::string kSourceDir = DOXVIEW_SOURCE_DIR;
const std::string kVersionLine = std::string("doxview ") + doxview_version() + "\n";
const std::string kUsageError = "\nTry 'doxview --help'.\n";

std::string usage_error(const std::string& message) {
    return "doxview: " + message + kUsageError;
}

// Each command line, run with no terminal to be had: an answer that came
// from the terminal code would say so on standard error with status 1.
struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;  // exact, or a prefix when `output_prefix`
    std::string error;
    bool output_prefix = false;
    std::string output_path = "";
};

std::string shown(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    out << "doxview";
    for (const std::string& argument : arguments) {
        out << " '" << argument << "'";
    }
    return out.str();
}

TEST(CommandLine, EachFormHasItsStreamAndStatus) {
    const std::vector<Case> cases = {
        // With no argument the program goes for the terminal, and there is none.
        {{}, 1, "", "doxview: no terminal to run on (cannot open /dev/tty)\n"},
        {{"--help"}, 0, "Usage: doxview [--view] [--framed] [+LINE] [FILE]\n", "", true},
        {{"-h"}, 0, "Usage: doxview [--view] [--framed] [+LINE] [FILE]\n", "", true},
        {{"--version"}, 0, kVersionLine, ""},
        {{"-V"}, 0, kVersionLine, ""},
        // The first argument decides, as with getopt's early exits.
        {{"--version", "--bogus"}, 0, kVersionLine, ""},
        {{"--bogus", "--help"}, 2, "", usage_error("unknown option '--bogus'")},
        {{"--bogus"}, 2, "", usage_error("unknown option '--bogus'")},
        {{"--bogus=3"}, 2, "", usage_error("unknown option '--bogus'")},
        {{"-v"}, 2, "", usage_error("unknown option '-v'")},
        {{"--help=all"}, 2, "", usage_error("option '--help' takes no value")},
        {{"--view=yes"}, 2, "", usage_error("option '--view' takes no value")},
        // A long option may be shortened as long as it names one option.
        {{"--vers"}, 0, kVersionLine, ""},
        {{"--he"}, 0, "Usage: doxview [--view] [--framed] [+LINE] [FILE]\n", "", true},
        {{"--v"}, 2, "", usage_error("ambiguous option '--v' (--version or --view)")},
        {{"--view", "--bogus"}, 2, "", usage_error("unknown option '--bogus'")},
        {{"no-such-file.txt", "--bogus"}, 2, "", usage_error("unknown option '--bogus'")},
        {{"+0"}, 2, "", "doxview: '+0' is no line number (+1 is the first line)" + kUsageError},
        {{"+12x"}, 2, "", "doxview: '+12x' is no line number (+1 is the first line)" + kUsageError},
        {{"a.txt", "b.txt"}, 2, "", "doxview: one text file only ('a.txt', 'b.txt')" + kUsageError},
        {{""}, 2, "", "doxview: an empty file name" + kUsageError},
        // A text file is read before the terminal is looked for: one that
        // cannot be shown is said in one line, whether or not there is a
        // terminal, and one that can leads on to the terminal.
        {{"no-such-file.txt"},
         1,
         "",
         "doxview: cannot read no-such-file.txt: No such file or directory\n"},
        {{kSourceDir}, 1, "", "doxview: cannot read " + kSourceDir + ": Is a directory\n"},
        {{"--view", "+3", kProgram},
         1,
         "",
         "doxview: " + kProgram + ": a binary file (it holds NUL bytes), not a text\n"},
        // Options may follow the file; after "--" "+3" is a file's name.
        {{kProgram, "+3", "--vi"},
         1,
         "",
         "doxview: " + kProgram + ": a binary file (it holds NUL bytes), not a text\n"},
        {{"+3", "--", "+3"}, 1, "", "doxview: cannot read +3: No such file or directory\n"},
        {{"--", kSourceDir + "/README.md"},
         1,
         "",
         "doxview: no terminal to run on (cannot open /dev/tty)\n"},
        {{"--"}, 1, "", "doxview: no terminal to run on (cannot open /dev/tty)\n"},
        // A version that cannot be written is a failure, not a silent 0.
        {{"--version"},
         1,
         "",
         "doxview: cannot write to standard output: No space left on device\n",
         false,
         "/dev/full"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(shown(row.arguments) +
                     (row.output_path.empty() ? "" : " >" + row.output_path));
        const testing_support::ProgramRun run =
            testing_support::run_program(kProgram, row.arguments, row.output_path);
        EXPECT_EQ(run.status, row.status);
        if (row.output_prefix) {
            EXPECT_EQ(run.output.substr(0, row.output.size()), row.output);
        } else {
            EXPECT_EQ(run.output, row.output);
        }
        EXPECT_EQ(run.error, row.error);
        EXPECT_EQ((run.output + run.error).find('\x1b'), std::string::npos)
            << "a terminal sequence was written";
    }
}

TEST(CommandLine, VersionNamesTheProjectVersion) {
    EXPECT_EQ(std::string(doxview_version()).rfind(DOXVIEW_PROJECT_VERSION, 0), 0U)
        << doxview_version();
}

// The help is one screen of the smallest terminal the program runs in, and
// names every key and exit status the reader has.
TEST(CommandLine, HelpFitsOneScreenAndNamesKeysAndStatuses) {
    const std::string help = testing_support::run_program(kProgram, {"--help"}).output;
    std::istringstream lines(help);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LE(line.size(), 79U) << line;
    }
    EXPECT_LE(count, 24);
    for (const char* word :
         {"PgUp",      "PgDn",       "Home",      "End",    "F1",       "F2",    "Esc",  "Enter",
          "ASCII.DOX", "doxpack(1)", "--version", "--view", "--framed", "+LINE", "FILE", "ZZ",
          "NUMBER g",  "Space",      " 0 ",       " 1 ",    " 2 ",      " 255 "}) {
        EXPECT_NE(help.find(word), std::string::npos) << word;
    }
}

// The help names the smallest terminal the program runs in, the one below
// which it shows its size notice instead of the screen.
TEST(CommandLine, HelpNamesTheSmallestTerminal) {
    std::string help = testing_support::run_program(kProgram, {"--help"}).output;
    std::replace(help.begin(), help.end(), '\n', ' ');
    const std::string size = "at least " + std::to_string(console::kColumns) + " columns and " +
                             std::to_string(console::kMinimumRows) + " rows";
    EXPECT_NE(help.find(size), std::string::npos) << help;
}

}  // namespace

namespace {

// A reader with screens of its own is named by the name it was run as, in
// its help, version and usage errors; the stock reader, or a name that is
// empty, not UTF-8 or holds a control character, is doxview.
TEST(ProgramName, AReaderOfItsOwnIsCalledAsItWasRun) {
    const struct {
        const char* argv0;
        bool stock;
        const char* name;
    } cases[] = {
        {"/usr/local/bin/almanac", false, "almanac"},
        {"almanac", false, "almanac"},
        {"./Guide-\xc3\xa9t\xc3\xa9", false, "Guide-\xc3\xa9t\xc3\xa9"},
        {"/usr/local/bin/almanac", true, "doxview"},
        {"build/doxview", true, "doxview"},
        {"", false, "doxview"},
        {"folder/", false, "doxview"},
        {"bad\tname", false, "doxview"},
        {"bad\xff", false, "doxview"},
        {"esc\x1b[31m", false, "doxview"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(app::program_name(test.argv0, test.stock), test.name) << test.argv0;
    }
    EXPECT_EQ(app::program_name(nullptr, false), "doxview");

    const app::CommandLineAnswer help = app::read_command_line({"--help"}, "almanac");
    EXPECT_EQ(help.output.rfind("Usage: almanac [--view] [--framed] [+LINE] [FILE]\n", 0), 0u)
        << help.output;
    EXPECT_EQ(help.output.substr(help.output.find('\n')),
              app::read_command_line({"--help"})
                  .output.substr(app::read_command_line({"--help"}).output.find('\n')));
    const std::string version = doxview_version();
    EXPECT_EQ(app::read_command_line({"-V"}, "almanac").output,
              "almanac " + version.substr(0, version.find(' ')) + " (made with doxview " + version +
                  ")\n");
    EXPECT_EQ(app::read_command_line({"-V"}).output, "doxview " + version + "\n");
    EXPECT_EQ(app::read_command_line({"--bogus"}, "almanac").error,
              "almanac: unknown option '--bogus'\nTry 'almanac --help'.\n");
}

}  // namespace
