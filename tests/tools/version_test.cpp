/*
 * Runs the built command-line tools as child processes and checks their exit status, standard
 * output and standard error. Both tests go through the list from tools_built, first with a working
 * output and then with one that fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "version/version.h"

namespace {

// doxshot is built only with the pixel face.
std::vector<std::string> tools_built() {
    std::vector<std::string> tools = {"doxpack", "doxcrunch"};
    // A tool that was not built is left out of the list, so its absence is not a failure.
    if (std::filesystem::exists(DOXVIEW_BINARY_DIR "/doxshot")) {
        tools.push_back("doxshot");
    }
    return tools;
}

TEST(ToolVersion, EachToolNamesItselfAndTheProgramsVersion) {
    for (const std::string& tool : tools_built()) {
        for (const std::string option : {"--version", "-V"}) {
            const testing_support::ProgramRun run =
                testing_support::run_program(DOXVIEW_BINARY_DIR "/" + tool, {option});
            EXPECT_EQ(run.status, 0) << tool << " " << option;
            EXPECT_EQ(run.output, tool + " " + doxview_version() + "\n") << tool << " " << option;
            EXPECT_EQ(run.error, "") << tool << " " << option;
        }
    }
}

TEST(ToolVersion, AnAnswerThatCannotBeWrittenIsAFailure) {
    // A full disk, and a standard output the caller closed.
    for (const std::string& tool : tools_built()) {
        for (const std::string option : {"--version", "--help"}) {
            const std::string program = DOXVIEW_BINARY_DIR "/" + tool;
            // Opening /dev/full succeeds and writing to it fails, so a tool that ignores write
            // errors would exit with 0.
            const testing_support::ProgramRun full =
                testing_support::run_program(program, {option}, "/dev/full");
            EXPECT_EQ(full.status, 1) << tool << " " << option << " >/dev/full";
            EXPECT_EQ(full.error,
                      tool + ": cannot write to standard output: No space left on device\n")
                << tool << " " << option;
            // The shell receives the program as $0 and the option as $1, and closes descriptor 1.
            // Its exec replaces the shell, so the status and message are the tool's own.
            const testing_support::ProgramRun closed = testing_support::run_program(
                "/bin/sh", {"-c", "exec \"$0\" \"$1\" >&-", program, option});
            EXPECT_EQ(closed.status, 1) << tool << " " << option << " >&-";
            EXPECT_EQ(closed.error,
                      tool + ": cannot write to standard output: Bad file descriptor\n")
                << tool << " " << option;
        }
    }
}

}  // namespace
