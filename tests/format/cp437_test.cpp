#include "format/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Without Unicode each character gets an ASCII stand-in of its shape; the
// shades, which fill empty input fields, must read as empty rather than as
// characters someone typed.
TEST(Cp437, AsciiLookAlikesKeepTheirShape) {
    struct Case {
        std::uint8_t code;
        char shown;
    };
    const Case cases[] = {
        {176, '.'}, {177, ':'}, {178, '%'}, {219, '#'}, {220, '#'}, {223, '#'},
        {179, '|'}, {196, '-'}, {218, '+'}, {'A', 'A'}, {0, ' '},   {255, ' '},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::cp437_to_ascii(c.code), c.shown) << "code " << int{c.code};
    }
}

}  // namespace
