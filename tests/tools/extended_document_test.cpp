// The extended document: its bytes, reading it back with the packer's
// limits, and placing it in the segment a doxview program is linked with.

#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/document_area.h"
#include "format/executable.h"
#include "format/extended_document.h"
#include "tests/support/fixture.h"
#include "tools/doxpack/packer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the expected 32-byte header by hand, so the tests don't lean on build_extended for it.
// After the mark come four little-endian 32-bit numbers, low byte first: the index's position at
// byte 16, the line count at 20, the whole document's size at 24 and the text's size at 28. An
// index at 40 is written as 40, 0, 0, 0. The tests below that damage single bytes count on these
// positions.
Bytes header(std::uint32_t index, std::uint32_t count, std::uint32_t bytes, std::uint32_t text) {
    Bytes out(format::kExtendedMark, format::kExtendedMark + format::kExtendedMarkBytes);
    for (const std::uint32_t value : {index, count, bytes, text}) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }
    return out;
}

TEST(ExtendedDocument, LinesThenAnAlignedIndexOf32BitOffsets) {
    // Two lines of 1 and 2 bytes take 5 bytes with their NULs; the index
    // starts on the next multiple of 4 after the text, at 40, and counts
    // from the text's first byte.
    Bytes expected = header(40, 2, 48, 5);
    // The text takes bytes 32 to 36, three zero bytes pad it to 40, and the two index entries
    // follow as 0 and 2, since "bc" starts after 'a' and its NUL. That makes 32 + 5 + 3 + 8 = 48
    // bytes, the size the header claims.
    const Bytes text_and_index = {'a', 0, 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    expected.insert(expected.end(), text_and_index.begin(), text_and_index.end());
    const auto built = format::build_extended({"a", "bc"});
    EXPECT_EQ(built, expected) << testing_support::decimal_bytes(built);
    EXPECT_EQ(format::extended_length({"a", "bc"}), expected.size());
    // No lines is the header the program is linked with.
    EXPECT_EQ(format::build_extended({}), header(32, 0, 32, 0));
}

TEST(ReadExtended, PackedLinesReadBackAndDamageIsNamed) {
    // The second document holds the edges of what is accepted: a line of exactly 80 characters, an
    // empty line, which is a lone NUL in the text, and a byte above ASCII, which is not taken for
    // a control byte.
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{}, {std::string(80, 'a'), "", "\xFF", "xyz"}}) {
        const auto read = format::read_extended(format::build_extended(lines));
        // The message dereferences the error only when the assertion fails, because gtest
        // evaluates what is streamed in just that case, and then there is an error to show.
        ASSERT_FALSE(read.error) << *read.error;
        EXPECT_EQ(read.lines, lines);
    }
    // The document of {"alpha", "beta"}: text at 32-42 (11 bytes), index at
    // 44, the entries 0 and 6.
    const auto damaged = [](auto&& damage) {
        // Each call builds a fresh document, so no damage carries over to another case. Byte 43 is
        // padding between the text and the index, and the two entries at 44 to 51 bring the size
        // to 52.
        Bytes bytes = format::build_extended({"alpha", "beta"});
        damage(bytes);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    const Bytes bare = header(32, 0, 32, 0);
    // Most cases change one header field or one byte, so the expected message shows which rule
    // caught it. Three lines need 12 index bytes from 44, which ends at 56, past 52. A text of 13
    // bytes would end at 45, inside the index, while one of 12 ends exactly at 44 and fits, so
    // only the comparison with the end of the last line, 11, finds it.
    const std::vector<Case> cases = {
        {"header cut", Bytes(bare.begin(), bare.end() - 1),
         "it does not start with its 32-byte header"},
        {"no mark", damaged([](Bytes& b) { b[0] = 'D'; }),
         "it does not start with its 32-byte header"},
        {"longer than its segment", damaged([](Bytes& b) { b[24] = 53; }),
         "its header claims 53 bytes, but it has 52"},
        {"index not aligned", damaged([](Bytes& b) { b[16] = 42; }),
         "its header claims 2 lines with their index at byte 42, which does not fit in its 52 "
         "bytes"},
        {"more lines than the index holds", damaged([](Bytes& b) { b[20] = 3; }),
         "its header claims 3 lines with their index at byte 44, which does not fit in its 52 "
         "bytes"},
        {"entry past the text", damaged([](Bytes& b) { b[48] = 11; }),
         "line 2 starts at byte 11, outside the text (bytes 0 to 11)"},
        {"more text than before the index", damaged([](Bytes& b) { b[28] = 13; }),
         "its header claims 13 bytes of text before an index at byte 44"},
        {"control byte", damaged([](Bytes& b) { b[33] = 0x07; }), "line 1 holds control byte 0x07"},
        {"no NUL before the index", damaged([](Bytes& b) { b[42] = 'a'; }),
         "line 2 runs into the line index without its NUL"},
        // Each line alone is good, but the viewer takes a line's end from
        // where the next begins.
        {"line starts out of order", damaged([](Bytes& b) {
             // Swaps the two entries. Both still point at real line starts inside the text, so a
             // check of each entry by itself would pass; it is the rule that the first line starts
             // at byte 0 that refuses them.
             b[44] = 6;
             b[48] = 0;
         }),
         "line 1 starts at byte 6, not at byte 0, the text's first"},
        {"a line inside the one before", damaged([](Bytes& b) { b[48] = 1; }),
         "line 2 starts at byte 1, not at byte 6, right after the line before it"},
        {"a line that leaves text out", damaged([](Bytes& b) { b[48] = 7; }),
         "line 2 starts at byte 7, not at byte 6, right after the line before it"},
        {"text past the last line", damaged([](Bytes& b) { b[28] = 12; }),
         "its header claims 12 bytes of text, but its lines end at byte 11"},
        {"text but no lines",
         [] {
             // The header's own numbers fit together: 4 bytes of text from 32 end at the index at
             // 36, and the size of 40 matches the bytes present. With a count of 0 the lines end
             // at byte 0, so the 4 bytes of text belong to none.
             Bytes bytes = header(36, 0, 40, 4);
             bytes.resize(40, 'x');
             return bytes;
         }(),
         "its header claims 4 bytes of text, but its lines end at byte 0"},
    };
    for (const Case& c : cases) {
        const auto read = format::read_extended(c.bytes);
        EXPECT_EQ(read.error.value_or(""), c.error) << c.what;
        // A refused document must give back no lines, not even the sound ones before the damage,
        // so a caller can't take part of it for the whole.
        EXPECT_TRUE(read.lines.empty()) << c.what;
    }
    // build_extended does not enforce the length limit itself: it packs the 81 characters, and the
    // refusal comes on reading. With the 80-character line accepted above, this fixes the limit
    // from both sides.
    const auto long_line = format::read_extended(format::build_extended({std::string(81, 'a')}));
    EXPECT_EQ(long_line.error.value_or(""), "line 1 is longer than 80 characters");
}

// Lines taken as the document's bytes come, in pieces of every size: a
// line shows once it has come to its NUL and been checked, never before,
// and a document the whole check refuses for its header or its text is
// refused as soon as the bytes that show it have come.
TEST(ArrivingLines, EachLineIsTakenOnceWholeAndCheckedAndDamageStopsTheTaking) {
    // Feeds a document to take_arriving_lines in steps of the given size and returns false at the
    // first refusal. The counts, when asked for, get the number of lines taken after each step,
    // and the starts get the offsets recorded by the end. Either pointer may be null when a test
    // doesn't need it.
    const auto taken = [](const Bytes& bytes, std::size_t piece, std::vector<std::size_t>* counts,
                          std::vector<std::uint32_t>* starts) {
        format::ArrivingLines lines;
        // The caller provides the space for the line starts, and 1024 entries are far more than
        // these documents have lines. The filler is not 0 because 0 is the correct start of a
        // first line, and an entry that was never written would then look right.
        std::vector<std::uint32_t> room(1024, 0xFFFFFFFF);
        for (std::size_t come = 0; come < bytes.size();) {
            come = std::min(bytes.size(), come + piece);
            // Each call gets the whole prefix that has come so far, not just the new piece, along
            // with the final size. The progress made is kept in the same ArrivingLines and the
            // same room from call to call, so both must outlive the loop.
            if (!format::take_arriving_lines(std::span(bytes).first(come), bytes.size(), lines,
                                             room.data())) {
                return false;
            }
            if (counts != nullptr) {
                counts->push_back(lines.count);
            }
        }
        if (starts != nullptr) {
            starts->assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(lines.count));
        }
        return true;
    };
    // Good documents: every line taken, at the starts of their index.
    for (const std::vector<std::string>& lines : {std::vector<std::string>{},
                                                  {"alpha", "beta"},
                                                  {std::string(80, 'a'), "", "\xFF", "xyz"}}) {
        const Bytes bytes = format::build_extended(lines);
        // Trying each piece size from one byte to the whole document puts the cuts inside the
        // header, inside lines, right at NULs and inside the index, so the result can't depend on
        // where a piece ends.
        for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
            std::vector<std::uint32_t> starts;
            ASSERT_TRUE(taken(bytes, piece, nullptr, &starts)) << lines.size() << " " << piece;
            // The sizes must agree before the loop below reads starts by the document's line
            // numbers, or it could read past the end of the vector.
            ASSERT_EQ(starts.size(), lines.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(starts[i],
                          format::extended_line_offset(
                              bytes.data() + format::extended_index_offset(bytes.data()), i));
            }
        }
    }
    // A byte at a time over {"alpha", "beta"} (text from 32, NULs at 37
    // and 42): line 1 once its NUL has come (38 bytes), line 2 at 43.
    std::vector<std::size_t> counts;
    ASSERT_TRUE(taken(format::build_extended({"alpha", "beta"}), 1, &counts, nullptr));
    for (std::size_t come = 1; come <= counts.size(); ++come) {
        // With pieces of one byte, the entry at come - 1 is the count after come bytes. The NUL at
        // offset 37 is the 38th byte, so the count is still 0 after 37 bytes and becomes 1 after
        // 38.
        EXPECT_EQ(counts[come - 1], come < 38 ? 0U : come < 43 ? 1U : 2U) << come;
    }
    const auto damaged = [](const std::vector<std::string>& lines, auto&& damage) {
        Bytes bytes = format::build_extended(lines);
        damage(bytes);
        return bytes;
    };
    // These are faults that the header or the text shows without the index entries. A count of 1
    // is among them because the first line ends at byte 6 of a text said to have 11. Documents
    // with wrong index entries are not listed, as take_arriving_lines accepts them; the next test
    // covers those.
    const std::vector<std::pair<const char*, Bytes>> refused = {
        {"no mark", damaged({"alpha", "beta"}, [](Bytes& b) { b[0] = 'D'; })},
        {"another size", damaged({"alpha", "beta"}, [](Bytes& b) { b[24] = 53; })},
        {"index not aligned", damaged({"alpha", "beta"}, [](Bytes& b) { b[16] = 42; })},
        {"more lines than the index holds",
         damaged({"alpha", "beta"}, [](Bytes& b) { b[20] = 3; })},
        {"more text than before the index",
         damaged({"alpha", "beta"}, [](Bytes& b) { b[28] = 13; })},
        {"control byte", damaged({"alpha", "beta"}, [](Bytes& b) { b[33] = 0x07; })},
        {"DEL", damaged({"alpha", "beta"}, [](Bytes& b) { b[39] = 127; })},
        {"no NUL before the index", damaged({"alpha", "beta"}, [](Bytes& b) { b[42] = 'a'; })},
        {"text past the last line", damaged({"alpha", "beta"}, [](Bytes& b) { b[28] = 12; })},
        {"fewer lines than the text holds",
         damaged({"alpha", "beta"}, [](Bytes& b) { b[20] = 1; })},
        {"a line of 81", format::build_extended({std::string(81, 'a')})},
    };
    for (const auto& [what, bytes] : refused) {
        for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
            // The refusal must come for each piece size, including a single piece with the whole
            // document, so it doesn't hang on the damage arriving in a step of its own.
            EXPECT_FALSE(taken(bytes, piece, nullptr, nullptr)) << what << " " << piece;
        }
    }
}

// Once all has come, the lines taken as they came and the document's own
// index agree exactly when check_extended takes the document: an index that
// says otherwise of where a line starts is refused at the end.
TEST(ArrivingLines, TheWholeCheckAtTheEndAgreesWithTheDocumentsCheck) {
    const auto damaged = [](auto&& damage) {
        Bytes bytes = format::build_extended({"alpha", "beta"});
        damage(bytes);
        return bytes;
    };
    // Each damaged document here differs from the sound one only in its index entries, so its
    // header and text still pass. Setting byte 45 to 1 changes the second-lowest byte of the first
    // entry, which makes it 256 and not 1.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"sound", format::build_extended({"alpha", "beta"})},
        {"no lines", format::build_extended({})},
        {"entry past the text", damaged([](Bytes& b) { b[48] = 11; })},
        {"line starts out of order", damaged([](Bytes& b) {
             b[44] = 6;
             b[48] = 0;
         })},
        {"a line inside the one before", damaged([](Bytes& b) { b[48] = 1; })},
        {"a line that leaves text out", damaged([](Bytes& b) { b[48] = 7; })},
        {"first entry not 0", damaged([](Bytes& b) { b[45] = 1; })},
    };
    for (const auto& [what, bytes] : cases) {
        format::ArrivingLines lines;
        // Two entries are enough because no document in the list has more than two lines.
        // take_arriving_lines gets only a bare pointer, so a case with more lines needs a larger
        // vector here.
        std::vector<std::uint32_t> starts(2);
        // Taking the lines has to succeed even for the damaged cases. Only then does the
        // comparison below test arrived_whole, which sets the recorded starts against the
        // document's index.
        ASSERT_TRUE(format::take_arriving_lines(bytes, bytes.size(), lines, starts.data())) << what;
        EXPECT_EQ(format::arrived_whole(bytes, lines, starts.data()),
                  !format::check_extended(bytes).has_value())
            << what;
    }
    // Before all has come, never whole.
    const Bytes sound = format::build_extended({"alpha", "beta"});
    format::ArrivingLines lines;
    std::vector<std::uint32_t> starts(2);
    // After 40 of the 52 bytes only "alpha" has come to its NUL.
    ASSERT_TRUE(format::take_arriving_lines(std::span(sound).first(40), sound.size(), lines,
                                            starts.data()));
    // The complete, sound bytes are passed here on purpose: the answer must be false because of
    // the progress kept in lines, not because of anything in the bytes.
    EXPECT_FALSE(format::arrived_whole(sound, lines, starts.data()));
}

// A document packed from wrapped lines keeps where it wrapped them after its
// index, and the check takes only a record the viewer can follow.
TEST(ExtendedDocument, WrappedRowsAreRecordedAfterTheIndex) {
    const std::vector<std::string> lines = {"alpha", "  beta", "gamma"};
    std::vector<format::RowContinuation> continuations(2);
    // Rows count from 0, so row 1 is "  beta", and its indent of 2 matches the two spaces it
    // begins with. The second continuation sets only its row and relies on the other fields
    // starting as 0, which the expected bytes below confirm.
    continuations[0].row = 1;
    continuations[0].indent = 2;
    continuations[0].at_space = 1;
    continuations[1].row = 2;
    // The text takes 19 bytes from 32, the index 52-63, the record's count
    // 64-67 and its two entries 68-83.
    const Bytes built = format::build_extended(lines, continuations);
    ASSERT_EQ(built.size(), 84U);
    EXPECT_EQ(format::extended_length(lines, 2), 84U);
    // The record is a 32-bit count followed by 8 bytes for each entry: the row in four bytes, the
    // indent in one, at_space in one, and two spare bytes that stay 0. Two entries give 4 + 2 * 8
    // = 20 bytes, which takes the document from 64 to 84.
    EXPECT_EQ(Bytes(built.begin() + 64, built.end()),
              (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 2, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_FALSE(format::check_extended(built)) << *format::check_extended(built);
    const auto recorded = format::extended_continuations(built.data());
    ASSERT_EQ(recorded.size(), 2U);
    EXPECT_EQ(recorded[0].row, 1U);
    EXPECT_EQ(recorded[0].indent, 2);
    EXPECT_EQ(recorded[0].at_space, 1);
    EXPECT_EQ(recorded[1].row, 2U);
    EXPECT_EQ(recorded[1].at_space, 0);
    EXPECT_EQ(format::read_extended(built).lines, lines);
    // Without wraps the document ends at its index, as it always has.
    EXPECT_EQ(format::build_extended(lines), format::build_extended(lines, {}));
    // The pointer leads into a temporary document, which lives until the end of the full
    // expression. The result has to be used within it, as here, and not kept for a later
    // statement.
    EXPECT_TRUE(format::extended_continuations(format::build_extended(lines).data()).empty());

    // Damages a copy of the wrapped document and then writes its new size into the header. Without
    // that step a shortened document would be refused for its claimed size before the record was
    // looked at. One byte is enough because these documents stay below 256 bytes.
    const auto damaged = [&](auto&& damage) {
        Bytes bytes = built;
        damage(bytes);
        bytes[24] = static_cast<std::uint8_t>(bytes.size());
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    // The size must fit the count exactly: a count of 3 would need 4 + 3 * 8 = 28 bytes where 20
    // are present. Rows must rise strictly and lie from 1 to 2 in this document of three, so a
    // repeated row 1 is refused as well as rows 0 and 3. Messages number the record's entries from
    // 1 but give rows as stored, from 0. Byte 72 is the first entry's indent, 75 its last spare
    // byte, and 81 the second entry's at_space.
    const std::vector<Case> cases = {
        {"cut short", damaged([](Bytes& b) { b.pop_back(); }),
         "its 19 bytes after the line index are no record of wrapped rows"},
        {"a count that is not the entries'", damaged([](Bytes& b) { b[64] = 3; }),
         "its 20 bytes after the line index are no record of wrapped rows"},
        {"stray bytes after a document without wraps",
         [&] {
             Bytes bytes = format::build_extended(lines);
             bytes.insert(bytes.end(), {0, 0, 0});
             bytes[24] = static_cast<std::uint8_t>(bytes.size());
             return bytes;
         }(),
         "its 3 bytes after the line index are no record of wrapped rows"},
        {"the first row", damaged([](Bytes& b) { b[68] = 0; }),
         "wrapped row 1 of the record is row 0, not a later row among the document's 3"},
        {"rows out of order", damaged([](Bytes& b) { b[76] = 1; }),
         "wrapped row 2 of the record is row 1, not a later row among the document's 3"},
        {"a row past the lines", damaged([](Bytes& b) { b[76] = 3; }),
         "wrapped row 2 of the record is row 3, not a later row among the document's 3"},
        {"more spaces left out than the row has", damaged([](Bytes& b) { b[72] = 3; }),
         "wrapped row 1 of the record (row 1) does not begin with the spaces it leaves out, or "
         "its joint is unknown"},
        {"an unknown joint", damaged([](Bytes& b) { b[81] = 2; }),
         "wrapped row 2 of the record (row 2) does not begin with the spaces it leaves out, or "
         "its joint is unknown"},
        {"a spare byte set", damaged([](Bytes& b) { b[75] = 1; }),
         "wrapped row 1 of the record (row 1) does not begin with the spaces it leaves out, or "
         "its joint is unknown"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format::check_extended(c.bytes).value_or(""), c.error) << c.what;
    }
}

// The program as linked, with its extended document segment.
class ExtendedSegment : public ::testing::Test {
  protected:
    // Loads the linked program and finds both its extended document and the program header that
    // describes it. A program that wasn't built skips the test, while one that can't be read as
    // expected fails it; in both cases gtest does not run the test body.
    void SetUp() override {
        const std::string file = testing_support::read_file(DOXVIEW_BINARY_DIR "/doxview");
        if (file.empty()) {
            GTEST_SKIP() << "the doxview program is not built";
        }
        image.assign(file.begin(), file.end());
        std::string error;
        const auto found = format::locate_extended(image, error);
        ASSERT_TRUE(found) << error;
        place = *found;
        const auto* elf = reinterpret_cast<const Elf64_Ehdr*>(image.data());
        ASSERT_EQ(image[EI_CLASS], ELFCLASS64);
        for (std::size_t i = 0; i < elf->e_phnum; ++i) {
            const std::size_t at = elf->e_phoff + i * sizeof(Elf64_Phdr);
            // locate_extended gives a place in the file but not the program header, so the header
            // is found again by its matching file offset. The tests need its position to read and
            // change the segment's address and sizes.
            if (segment(image, at).p_offset == place.offset) {
                program_header = at;
            }
        }
        // Zero can stand for "not found" because the ELF header lies at the start of the file, so
        // no program header can begin there.
        ASSERT_NE(program_header, 0u);
    }

    // Copies the header out because a position in a byte vector need not be aligned for the
    // struct. The result is a copy, so a change to it has no effect until it is written back, as
    // the changed helper does below.
    static Elf64_Phdr segment(const Bytes& bytes, std::size_t at) {
        Elf64_Phdr header;
        std::memcpy(&header, bytes.data() + at, sizeof header);
        return header;
    }

    static Elf64_Ehdr elf_header(const Bytes& bytes) {
        Elf64_Ehdr header;
        std::memcpy(&header, bytes.data(), sizeof header);
        return header;
    }

    Bytes image;
    format::ExtendedPlace place;
    // The program header's position in bytes from the start of the file, not its number in the
    // table.
    std::size_t program_header = 0;
};

TEST_F(ExtendedSegment, GrowsInPlaceAndShrinksBackToTheLinkedProgram) {
    // The linked program holds the bare header in a segment of its own.
    EXPECT_EQ(place.size, format::kExtendedHeaderBytes);
    EXPECT_EQ(Bytes(image.begin() + static_cast<long>(place.offset),
                    image.begin() + static_cast<long>(place.offset + place.size)),
              format::build_extended({}));
    std::string error;
    // The document area is looked up in the linked image and used again for the grown ones, so
    // check_executable also shows that growing the segment did not move the area.
    const auto area = format::find_areas(image);
    ASSERT_EQ(area.size(), 1u);
    const Elf64_Phdr linked = segment(image, program_header);
    // Sizes that end inside an alignment, on one and past several.
    for (const std::size_t lines : {1, 99, 4065, 300000}) {
        const Bytes document = format::build_extended(std::vector<std::string>(lines, "line"));
        const auto grown = format::replace_extended(image, document, error);
        ASSERT_TRUE(grown) << error;
        const auto found = format::locate_extended(*grown, error);
        ASSERT_TRUE(found) << lines << " lines: " << error;
        EXPECT_EQ(found->offset, place.offset) << lines << " lines";
        EXPECT_EQ(found->size, document.size()) << lines << " lines";
        EXPECT_EQ(std::memcmp(grown->data() + found->offset, document.data(), document.size()), 0);
        const Elf64_Phdr now = segment(*grown, program_header);
        EXPECT_EQ(now.p_vaddr, linked.p_vaddr);
        EXPECT_EQ(now.p_memsz, document.size());
        // What follows keeps its place within a page, and the program its
        // document area where the loader maps it.
        const auto shift = elf_header(*grown).e_shoff - elf_header(image).e_shoff;
        EXPECT_EQ(shift % linked.p_align, 0u) << lines << " lines";
        EXPECT_GE(shift, document.size() - place.size) << lines << " lines";
        EXPECT_EQ(format::check_executable(*grown, area.front(), format::kAreaBytes), std::nullopt);
        const auto back = format::replace_extended(*grown, format::build_extended({}), error);
        ASSERT_TRUE(back) << error;
        // Compares the whole file, so a header field, section offset or padding byte left over
        // from the larger document would show.
        EXPECT_TRUE(*back == image) << lines << " lines: shrunk back is not the linked program";
    }
}

TEST_F(ExtendedSegment, ASegmentThatCannotGrowIsRefused) {
    // Changes the extended segment's program header in a copy of the image, leaving the fixture's
    // own image sound for the next case.
    const auto changed = [&](auto&& change) {
        Bytes bytes = image;
        Elf64_Phdr header = segment(bytes, program_header);
        change(header);
        std::memcpy(bytes.data() + program_header, &header, sizeof header);
        return bytes;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string error;
    };
    // Where a change breaks more than one rule, the expected message also fixes which is reported.
    // The address moved to 0x1000 keeps the offset's remainder modulo 4096, so it is refused for
    // its order and not its alignment. A file size as large as the image makes the segment end
    // past the last byte and also differ from its memory size, and the cut is what is named.
    const std::vector<Case> cases = {
        {"not aligned", changed([](Elf64_Phdr& h) { h.p_vaddr += 16; }),
         "its extended document segment is not aligned"},
        {"zero fill", changed([](Elf64_Phdr& h) { h.p_memsz += 4096; }),
         "its extended document segment is not all in the file"},
        {"below another", changed([](Elf64_Phdr& h) { h.p_vaddr = 0x1000 + h.p_offset % 0x1000; }),
         "its extended document segment overlaps another or is not the last"},
        {"past the end", changed([&](Elf64_Phdr& h) { h.p_filesz = image.size(); }),
         "it is cut short: its extended document ends past its last byte"},
        {"no mark",
         [&] {
             Bytes bytes = image;
             bytes[place.offset] = 'D';
             return bytes;
         }(),
         "it has no segment for an extended document"},
        {"a section inside it",
         [&] {
             // The first section with bytes after the segment's, moved in.
             Bytes bytes = image;
             const Elf64_Ehdr elf = elf_header(bytes);
             for (std::size_t i = 0; i < elf.e_shnum; ++i) {
                 Elf64_Shdr section;
                 const std::size_t at = elf.e_shoff + i * sizeof section;
                 std::memcpy(&section, bytes.data() + at, sizeof section);
                 // SHT_NOBITS sections, such as .bss, take up no bytes in the file, so moving
                 // their offset would put nothing inside the segment.
                 if (section.sh_type != SHT_NOBITS && section.sh_offset > place.offset) {
                     // An offset of 16 falls in the middle of the 32-byte header, so the section
                     // now begins inside the segment while the program headers stay as they were
                     // linked.
                     section.sh_offset = place.offset + 16;
                     std::memcpy(bytes.data() + at, &section, sizeof section);
                     break;
                 }
             }
             return bytes;
         }(),
         "its extended document segment overlaps another or is not the last"},
        {"not a program", format::build_area({}), "it is not an ELF executable"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(format::locate_extended(c.bytes, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        // Cleared so that the second comparison passes only if replace_extended writes the message
        // itself, not because locate_extended left it there.
        error.clear();
        EXPECT_FALSE(format::replace_extended(c.bytes, format::build_extended({"x"}), error))
            << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(ExtendedProgram, AProgramLinkedWithoutTheScriptHasNone) {
    // The test programs carry the header too, but in the segment of the
    // other read-only data, where it cannot grow.
    const std::string self = testing_support::read_file("/proc/self/exe");
    std::string error;
    EXPECT_FALSE(format::locate_extended(Bytes(self.begin(), self.end()), error));
    EXPECT_EQ(error, "it has no segment for an extended document");
}

}  // namespace

namespace {

// The section names of an ELF64 image, in order.
std::vector<std::string> section_names(const Bytes& image) {
    // The image must be a complete ELF64 file, as neither the table's position nor its size is
    // checked here. The header is copied out to avoid relying on the buffer's alignment.
    Elf64_Ehdr header{};
    std::memcpy(&header, image.data(), sizeof header);
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    std::memcpy(sections.data(), image.data() + header.e_shoff,
                sections.size() * sizeof(Elf64_Shdr));
    // The section names are NUL-terminated strings in a section of their own, whose number is in
    // e_shstrndx. Each sh_name is a byte offset into it, not a pointer.
    const char* names =
        reinterpret_cast<const char*>(image.data() + sections[header.e_shstrndx].sh_offset);
    std::vector<std::string> out;
    out.reserve(sections.size());
    for (const Elf64_Shdr& section : sections) {
        out.emplace_back(names + section.sh_name);
    }
    return out;
}

// A program's debugging sections are left out as strip --strip-debug
// leaves them: the other sections and the symbol table stay, the loaded
// bytes are untouched, and the program still runs. The test program itself
// is one with its debugging information.
TEST(StripDebug, TheDebuggingSectionsGoAndTheProgramStillRuns) {
    const std::string self = testing_support::read_file("/proc/self/exe");
    const Bytes image(self.begin(), self.end());
    const std::vector<std::string> before = section_names(image);
    // The test needs a test program built with debugging information. Without it there would be
    // nothing to strip and the checks below would have no subject.
    ASSERT_NE(std::find(before.begin(), before.end(), ".debug_info"), before.end());
    const auto stripped = format::strip_debug(image);
    ASSERT_TRUE(stripped.has_value());
    std::vector<std::string> expected;
    for (const std::string& name : before) {
        // Filtering the earlier list keeps its order, so the comparison also fails if a remaining
        // section was moved within the table, lost or renamed.
        if (!name.starts_with(".debug_")) {
            expected.push_back(name);
        }
    }
    EXPECT_EQ(section_names(*stripped), expected);
    EXPECT_LT(stripped->size(), image.size());
    // Nothing is left to take out of it.
    EXPECT_FALSE(format::strip_debug(*stripped).has_value());

    const std::string path = testing_support::scratch_folder() + "/stripped";
    {
        // The stream lives in a block of its own so that the file is written out and closed before
        // it is run. Linux refuses to execute a file that is still open for writing.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(stripped->data()),
                  static_cast<std::streamsize>(stripped->size()));
    }
    // A file made by a stream has no execute permission, so the shell could not start it without
    // this.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    // The filter limits the copy to the ExtendedDocument tests, which need no built doxview. It
    // also keeps the copy from running this test, which would write and start yet another program.
    // The quotes keep a path with spaces in one piece.
    const std::string command = "'" + path + "' --gtest_filter=ExtendedDocument.* >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Not an ELF program: left alone.
    EXPECT_FALSE(format::strip_debug(Bytes(100, 0)).has_value());
}

}  // namespace
