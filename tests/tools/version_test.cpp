#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/process.h"
#include "version/version.h"

namespace {

TEST(ToolVersion, EachToolNamesItselfAndTheProgramsVersion) {
    for (const std::string tool : {"doxpack", "doxcrunch"}) {
        for (const std::string option : {"--version", "-V"}) {
            const testing_support::ProgramRun run =
                testing_support::run_program(DOXVIEW_BINARY_DIR "/" + tool, {option});
            EXPECT_EQ(run.status, 0) << tool << " " << option;
            EXPECT_EQ(run.output, tool + " " + doxview_version() + "\n") << tool << " " << option;
            EXPECT_EQ(run.error, "") << tool << " " << option;
        }
    }
}

}  // namespace
