/*
 * Runs the screen image decoder on short byte strings and compares the resulting buffer with what
 * the codes should have written. The buffer is filled beforehand with marker values and ends in
 * guard bytes, so cells left alone and writes past the end both show. A table test checks exact
 * cells for hand-made images, and a second test feeds random images and looks only at the guard
 * bytes. Both start from the same prepared buffer and print the image when a check fails.
 */
#include "format/crunch.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fixture.h"

namespace {

// 80 columns by 25 rows. A cell takes two bytes, the character and then its attribute, so the
// screen fills 4,000 bytes.
constexpr int kCells = 2000;
// What every cell holds before decoding, so that a cell the image leaves
// alone can be told from one it writes.
constexpr std::uint8_t kUntouchedCharacter = 0xB1;
constexpr std::uint8_t kUntouchedAttribute = 0x5A;
// Bytes after the screen buffer that no image may reach.
constexpr int kGuardBytes = 64;
constexpr std::uint8_t kGuard = 0xC3;

// `count` cells from `first` (0-based cell index) that hold one character
// and attribute after decoding.
struct Cells {
    int first;
    int count;
    std::uint8_t character;
    std::uint8_t attribute;
};

struct DecodeCase {
    const char* what;
    std::vector<std::uint8_t> image;
    // The length handed to the decoder; -1 for the whole image.
    int length;
    // In order; a later entry overrides an earlier one.
    std::vector<Cells> written;
};

// Column and row count from 1, the result from 0: cell(1, 2) is 80 and cell(1, 25) is 1920, the
// start of the last row.
constexpr int cell(int column, int row) {
    return (row - 1) * 80 + (column - 1);
}

using Buffer = std::array<std::uint8_t, 2 * kCells + kGuardBytes>;

// The array starts out uninitialised; the two loops together set every byte, 0 to 3999 with the
// markers and 4000 to 4063 with the guard.
Buffer untouched_buffer() {
    Buffer buffer;
    for (int i = 0; i < kCells; ++i) {
        buffer[2 * i] = kUntouchedCharacter;
        buffer[2 * i + 1] = kUntouchedAttribute;
    }
    for (int i = 2 * kCells; i < 2 * kCells + kGuardBytes; ++i) {
        buffer[i] = kGuard;
    }
    return buffer;
}

// Code 24 moves to the next row. The parentheses matter: they ask for `count` copies, where braces
// would mean a list of two elements.
std::vector<std::uint8_t> row_advances(int count) {
    return std::vector<std::uint8_t>(count, 24);
}

// Taking `left` by value gives a copy to extend, so neither operand of the caller changes.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> left,
                                    const std::vector<std::uint8_t>& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// In the 10-byte example 15 sets the foreground and 17 the background to 1, giving attribute 0x1F
// for H and i. Then 25, 2 writes three spaces, since a run is one longer than its count; 24 goes
// to row 2, and 26, 3, 196 writes character 196 four times. Code 27 flips the blink bit: 27, 14
// gives 0x8E, and a second 27 turns 0x99 into 0x19.
const std::vector<DecodeCase>& decode_cases() {
    // Code 24 steps from the remembered start of the row, not from the place last written. After
    // 26, 84, '-' has filled cells 0 to 84, it moves the start from 0 to 80, so 'o' replaces the
    // dash in cell 80; that is why its entry comes after the run's. At the end of the screen a run
    // is cut short: 24 advances lead to cell 1920, and of 256 '#' only 80 fit.
    static const std::vector<DecodeCase> cases = {
        {"zero length writes nothing", {72, 25, 5}, 0, {}},
        {"the 10-byte example",
         {15, 17, 72, 105, 25, 2, 24, 26, 3, 196},
         -1,
         {{cell(1, 1), 1, 'H', 0x1F},
          {cell(2, 1), 1, 'i', 0x1F},
          {cell(3, 1), 3, ' ', 0x1F},
          {cell(1, 2), 4, 196, 0x1F}}},
        {"characters before any colour code are black on black",
         {'A', 'b'},
         -1,
         {{0, 1, 'A', 0x00}, {1, 1, 'b', 0x00}}},
        {"space run with count 0 writes one cell",
         {25, 0, 'x'},
         -1,
         {{0, 1, ' ', 0}, {1, 1, 'x', 0}}},
        {"space run with count 255 writes 256 cells",
         {25, 255, 'x'},
         -1,
         {{0, 256, ' ', 0}, {256, 1, 'x', 0}}},
        {"character run with count 0 and 255",
         {10, 26, 0, '#', 26, 255, '='},
         -1,
         {{0, 1, '#', 0x0A}, {1, 256, '=', 0x0A}}},
        {"character run places characters below 32",
         {26, 2, 1, 26, 0, 0, 26, 0, 24},
         -1,
         {{0, 3, 1, 0}, {3, 1, 0, 0}, {4, 1, 24, 0}}},
        {"foreground keeps background and blink; background keeps both",
         {27, 14, 'a', 17, 'b', 9, 'c', 27, 'd'},
         -1,
         {{0, 1, 'a', 0x8E}, {1, 1, 'b', 0x9E}, {2, 1, 'c', 0x99}, {3, 1, 'd', 0x19}}},
        {"background codes 16 to 23 cover the three background bits",
         {23, 'p', 16, 'q', 12, 20, 'r'},
         -1,
         {{0, 1, 'p', 0x70}, {1, 1, 'q', 0x00}, {2, 1, 'r', 0x4C}}},
        {"codes 28 to 31 change nothing and take one byte each",
         {15, 28, 29, 30, 31, 'x', 28, 'y'},
         -1,
         {{0, 1, 'x', 0x0F}, {1, 1, 'y', 0x0F}}},
        {"two row advances leave a row untouched",
         {24, 24, 'z', 24, 'w'},
         -1,
         {{cell(1, 3), 1, 'z', 0}, {cell(1, 4), 1, 'w', 0}}},
        {"a run ending at column 80 leaves the next character on the next row",
         {25, 79, 'k'},
         -1,
         {{0, 80, ' ', 0}, {cell(1, 2), 1, 'k', 0}}},
        {"a next-row code after a spilled run returns to the row it spilled into",
         {26, 84, '-', 24, 'o'},
         -1,
         {{0, 85, '-', 0}, {cell(1, 2), 1, 'o', 0}}},
        {"the row start stays behind linear writing past several rows",
         {25, 255, 24, 24, 'n'},
         -1,
         {{0, 256, ' ', 0}, {cell(1, 3), 1, 'n', 0}}},
        {"a space run cut by the length is dropped", {15, 'a', 25, 9}, 3, {{0, 1, 'a', 0x0F}}},
        {"a character run cut after its count is dropped", {'a', 26, 5, 'b'}, 3, {{0, 1, 'a', 0}}},
        {"a character run cut at its code is dropped", {'a', 26}, -1, {{0, 1, 'a', 0}}},
        {"bytes past the length are not read",
         {'a', 'b', 'c'},
         2,
         {{0, 1, 'a', 0}, {1, 1, 'b', 0}}},
        {"writing stops at the last cell of the screen",
         row_advances(24) + std::vector<std::uint8_t>{26, 255, '#', 'x'},
         -1,
         {{cell(1, 25), 80, '#', 0}}},
        {"row advances past the last row are harmless while nothing follows",
         std::vector<std::uint8_t>{24, 'q'} + row_advances(30) + std::vector<std::uint8_t>{0},
         -1,
         {{cell(1, 2), 1, 'q', 0}}},
        {"nothing past the screen is written after row advances beyond it",
         row_advances(27) + std::vector<std::uint8_t>{25, 255, 'q'},
         -1,
         {}},
    };
    return cases;
}

TEST(DecodeCrunched, WritesExactlyTheCellsOfEachCode) {
    for (const DecodeCase& example : decode_cases()) {
        SCOPED_TRACE(std::string(example.what) +
                     "; image: " + testing_support::decimal_bytes(example.image) + "; length " +
                     std::to_string(example.length < 0 ? static_cast<int>(example.image.size())
                                                       : example.length));
        // Cells that no entry lists keep their markers here, so a decoder that writes one of them
        // with other values fails as well.
        Buffer expected = untouched_buffer();
        for (const Cells& cells : example.written) {
            for (int i = cells.first; i < cells.first + cells.count; ++i) {
                expected[2 * i] = cells.character;
                expected[2 * i + 1] = cells.attribute;
            }
        }
        Buffer actual = untouched_buffer();
        const auto length = static_cast<std::uint16_t>(
            example.length < 0 ? example.image.size() : static_cast<std::size_t>(example.length));
        // The image sits in a buffer of exactly `length` bytes, so that a read
        // past it is caught by the address sanitizer builds.
        std::vector<std::uint8_t> image(example.image.begin(), example.image.begin() + length);
        // For the zero length row the vector is empty and data() may be null, so the decoder must
        // not read through the pointer before it looks at the length.
        format::decode_crunched(image.data(), length, actual.data());
        for (int i = 0; i < kCells; ++i) {
            if (actual[2 * i] != expected[2 * i] || actual[2 * i + 1] != expected[2 * i + 1]) {
                // Turns the index back into a position counted from 1: cell 85 is column 6, row 2.
                ADD_FAILURE() << "cell of column " << i % 80 + 1 << ", row " << i / 80 + 1
                              << ": character " << int{actual[2 * i]} << " attribute "
                              << int{actual[2 * i + 1]} << ", expected character "
                              << int{expected[2 * i]} << " attribute " << int{expected[2 * i + 1]};
                // One wrong cell tends to shift those after it, so only the first is reported.
                // This leaves just the inner loop; the guard bytes are still checked.
                break;
            }
        }
        for (int i = 2 * kCells; i < 2 * kCells + kGuardBytes; ++i) {
            EXPECT_EQ(actual[i], kGuard) << "byte " << i << " past the screen buffer";
        }
    }
}

// Whatever the bytes, nothing lands outside the 2,000 cells. Random strings
// rich in runs and row advances push hardest at the end of the buffer.
TEST(DecodeCrunched, NoByteStringWritesOutsideTheScreen) {
    // The fixed seed makes each run produce the same images, so a failing round can be repeated.
    std::mt19937 random(20261222);
    // Code 24 is listed twice to double its share, and 255 after 25 or 26 asks for a run of 256
    // cells.
    const std::uint8_t pool[] = {24, 24, 25, 26, 255, 200, 0, 27, 30, 'x'};
    for (int round = 0; round < 500; ++round) {
        // Lengths run from 0 to 599, so empty images and runs cut off at the end can occur too.
        std::vector<std::uint8_t> image(random() % 600);
        for (std::uint8_t& byte : image) {
            // About one byte in three may take any value, and the rest come from the pool. Its
            // elements are single bytes, so sizeof gives their number.
            byte = random() % 3 == 0 ? static_cast<std::uint8_t>(random())
                                     : pool[random() % sizeof pool];
        }
        SCOPED_TRACE("image: " + testing_support::decimal_bytes(image));
        Buffer buffer = untouched_buffer();
        format::decode_crunched(image.data(), static_cast<std::uint16_t>(image.size()),
                                buffer.data());
        // The decoded cells are not compared, as there is no expected picture for random input.
        // ASSERT ends the test at the first damaged byte, with the image in the trace.
        for (int i = 2 * kCells; i < 2 * kCells + kGuardBytes; ++i) {
            ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " past the screen buffer";
        }
    }
}

}  // namespace
