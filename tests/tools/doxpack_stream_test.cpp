#include "tools/doxpack/text_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/document_area.h"
#include "format/document_block.h"
#include "format/executable.h"
#include "format/extended_document.h"
#include "format/numbers.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"
#include "text/intake.h"

namespace {

const std::string kDoxpack = std::string(DOXVIEW_BINARY_DIR) + "/doxpack";
const std::string kViewer = std::string(DOXVIEW_BINARY_DIR) + "/doxview";

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::span<const std::uint8_t> as_bytes(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The reader that holding the whole text and its list of lines made: the
// program with an empty block 1 and the lines as its extended document,
// or the lines in block 1 when they fit there.
std::string reader_of_lines(const std::vector<std::string>& lines,
                            const std::vector<format::RowContinuation>& wraps = {}) {
    std::string image = testing_support::read_file(kViewer);
    std::string error;
    const auto place = format::locate_document(as_bytes(image), error);
    EXPECT_TRUE(place) << error;
    if (!place) {
        return "";
    }
    const bool fits = format::block_length(lines) <= format::kAreaBlockBytes;
    const auto block =
        format::build_block(fits ? lines : std::vector<std::string>{}, format::kAreaBlockBytes);
    std::copy(block.begin(), block.end(), image.begin() + static_cast<std::ptrdiff_t>(place->area));
    if (fits && !place->in_extended) {
        return image;
    }
    // A long document records where its lines were wrapped.
    const auto document = fits ? format::build_extended({}) : format::build_extended(lines, wraps);
    const auto rewritten = format::replace_extended(as_bytes(image), document, error);
    EXPECT_TRUE(rewritten) << error;
    return rewritten ? std::string(rewritten->begin(), rewritten->end()) : "";
}

// A text of `bytes` bytes or a little more, of lines that ask for every
// step of the intake: accents to normalise, box drawing, tabs, CR LF,
// typographic punctuation and long lines for --fold and --wrap. The piece
// boundaries at each mebibyte fall inside a CR LF and inside a UTF-8
// character.
std::string long_text(std::size_t bytes) {
    const std::string lines[] = {
        "Caf\xC3\xA9 au lait, cre\xCC\x80me br\xC3\xBBl\xC3\xA9"
        "e \xE2\x80\x94 \xE2\x94\x8C\xE2"
        "\x94\x80\xE2\x94\x90\n",
        "\tTabbed\tcolumns\tof\twords\r\n",
        "",
        "A long line that goes on past the eightieth column and must be wrapped onto the next "
        "row, \xE2\x80\x9Cquoted\xE2\x80\x9D and \xC5\x81\xC3\xB3"
        "d\xC5\xBA.\n",
    };
    std::string text;
    for (std::size_t line = 0; text.size() < bytes; ++line) {
        const std::size_t mebibyte = (text.size() / (1 << 20) + 1) << 20;
        const std::string& next = lines[line % 4];
        if (text.size() + next.size() > mebibyte && text.size() < mebibyte - 1) {
            // Up to a byte before the boundary, then what lies across it.
            text += std::string(mebibyte - 1 - text.size() - 1, 'x') + "\n";
            text += (mebibyte >> 20) % 2 == 1 ? "\r\n" : "\xC3\xA9\n";
            continue;
        }
        text += next.empty() ? "\n" : next;
    }
    return text;
}

// A folder for the test's files beside the scratch folder, which each run
// of a tool empties for its output.
std::string files_folder() {
    std::string folder = testing_support::scratch_folder() + ".files";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

text::IntakeOptions folded_and_wrapped() {
    text::IntakeOptions options;
    options.fold = true;
    options.wrap = true;
    options.max_lines = format::kMaxDocumentLines;
    return options;
}

TEST(StreamedPacking, AReaderHasTheBytesItsWholeTextWouldHaveGiven) {
    const std::string folder = files_folder();
    // The stock text gives the stock program back; every other text the
    // reader its whole list of lines made.
    const std::string walkthrough = std::string(DOXVIEW_SOURCE_DIR) + "/data/walkthrough.txt";
    const auto run = testing_support::run_program(
        kDoxpack, {"--into", kViewer, walkthrough, "-o", folder + "/stock"});
    ASSERT_EQ(run.status, 0) << run.error;
    EXPECT_TRUE(testing_support::read_file(folder + "/stock") ==
                testing_support::read_file(kViewer));

    // Texts with every change the intake makes, each as long as fits in
    // block 1, in the extended document beside an empty block 1 with its
    // lines kept from the first pass, and (3 MiB, read in pieces) written
    // a piece at a time.
    const std::string changes =
        "\xEF\xBB\xBF\tTabbed\r\nCaf\xC3\xA9 e\xCC\x81 \xE2\x80\x94 \xC5\x81\n" +
        std::string(100, 'w') + " " + std::string(30, 'x') + "\n\nlast";
    for (const std::string& text :
         {changes, long_text(20000), long_text(40000), long_text(100000), long_text(3 << 20)}) {
        write_file(folder + "/text.txt", text);
        const auto packed = testing_support::run_program(
            kDoxpack, {"--into", kViewer, "--fold", "--wrap", folder + "/text.txt", "-o",
                       folder + "/reader"});
        ASSERT_EQ(packed.status, 0) << packed.error;
        const text::ParsedText parsed = text::parse_text(text, folded_and_wrapped());
        ASSERT_TRUE(parsed.ok());
        const std::string expected = reader_of_lines(parsed.line_list(), parsed.continuations);
        const std::string reader = testing_support::read_file(folder + "/reader");
        EXPECT_EQ(reader.size(), expected.size()) << text.size() << " bytes";
        EXPECT_TRUE(reader == expected) << "the reader of " << text.size() << " bytes differs";
        // And back out as the same lines.
        const auto extracted =
            testing_support::run_program(kDoxpack, {"--extract", folder + "/reader", "--cp437"});
        ASSERT_EQ(extracted.status, 0) << extracted.error;
        std::string lines;
        for (const std::string& line : parsed.line_list()) {
            lines += line + "\n";
        }
        EXPECT_TRUE(extracted.output == lines) << text.size() << " bytes";
    }
}

TEST(StreamedPacking, FaultsAreReportedInOrderAndNothingIsWritten) {
    const std::string folder = files_folder();
    std::string sixty;
    for (int i = 1; i <= 60; ++i) {
        sixty += "line\x07" + std::to_string(i) + "\n";
    }
    // A long text with faults in its second and third pieces, one of them
    // in a line across the boundary.
    std::string late = long_text(3 << 20);
    late.insert(1 << 20, "\x01");
    late.insert((2 << 20) + 5, "\xFF");
    late += std::string(81, 'w') + "\n";
    const struct {
        const char* name;
        std::string text;
        std::vector<std::string> options;
    } cases[] = {
        {"control", "one\ntwo\x1B[0m\n", {}},
        {"nul", std::string("a\0b\n", 4), {}},
        {"invalid", "ok\n\xC3(\n", {}},
        {"missing", "\xE2\x80\x94 and \xE3\x81\x82\n", {}},
        {"wide", std::string(81, 'x') + "\n\t" + std::string(76, 'y') + "\n", {}},
        {"lone-cr", "first\rsecond\n", {}},
        {"sixty", sixty, {}},
        {"cp437", "\x01\xB3\n", {"--cp437"}},
        {"late", late, {"--fold", "--wrap"}},
        {"too-long", long_text(40000), {"--cpp"}},
    };
    write_file(folder + "/kept", "keep me\n");
    for (const auto& c : cases) {
        const std::string path = folder + "/" + c.name + ".txt";
        write_file(path, c.text);
        text::IntakeOptions options;
        options.max_lines = format::kMaxDocumentLines;
        for (const std::string& option : c.options) {
            options.encoding = option == "--cp437" ? text::Encoding::cp437 : options.encoding;
            options.fold = options.fold || option == "--fold";
            options.wrap = options.wrap || option == "--wrap";
        }
        const text::ParsedText parsed = text::parse_text(c.text, options);
        std::string expected;
        for (const text::TextError& error : parsed.errors) {
            expected += text::format_error(path, error) + "\n";
        }
        if (parsed.unreported_errors > 0) {
            expected +=
                path + ": " + format::with_thousands(parsed.unreported_errors) + " more faults\n";
        }
        if (parsed.ok()) {
            // Only too long for block 1: that is the one fault.
            const auto fault = doxpack::check_fits(parsed.line_list(), doxpack::kReaderLimit);
            ASSERT_TRUE(fault) << c.name;
            expected = text::format_error(path, *fault) + "\n";
        }
        for (const std::string& output : {folder + "/kept", folder + "/new"}) {
            std::vector<std::string> arguments = c.options;
            if (std::find(arguments.begin(), arguments.end(), "--cpp") == arguments.end()) {
                arguments.insert(arguments.begin(), {"--into", kViewer});
            }
            arguments.insert(arguments.end(), {path, "-o", output});
            const auto run = testing_support::run_program(kDoxpack, arguments);
            EXPECT_EQ(run.status, 1) << c.name;
            EXPECT_EQ(run.error, expected) << c.name;
        }
        EXPECT_EQ(testing_support::read_file(folder + "/kept"), "keep me\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(folder + "/new")) << c.name;
    }
    // Nothing but the inputs and the kept file: no temporary file left.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++files;
    }
    EXPECT_EQ(files, std::size(cases) + 1);
}

TEST(StreamedPacking, TheDocumentIsTheSameConvertedAgainOrHeld) {
    // A text converted a second time gives the document its lines held
    // from the first pass give, and both are the document of its list of
    // lines.
    const std::string folder = files_folder();
    const std::string text = long_text(3 << 20);
    write_file(folder + "/long.txt", text);
    const text::ParsedText parsed = text::parse_text(text, folded_and_wrapped());
    const auto whole = format::build_extended(parsed.line_list(), parsed.continuations);
    for (const std::size_t held : {std::size_t{0}, doxpack::kHeldTextBytes}) {
        doxpack::TextSource source;
        std::string error;
        ASSERT_TRUE(source.open(folder + "/long.txt", 8 << 20, "too big", error)) << error;
        doxpack::TextScan scan;
        ASSERT_TRUE(doxpack::scan_text(source, folded_and_wrapped(), doxpack::kExtendedLimit, scan,
                                       error, held));
        EXPECT_EQ(scan.held, held > 0);
        std::string document;
        ASSERT_TRUE(doxpack::write_extended(
            source, folded_and_wrapped(), scan,
            [&](std::string_view bytes) {
                document += bytes;
                return true;
            },
            error))
            << error;
        EXPECT_EQ(document.size(), whole.size());
        EXPECT_TRUE(document == std::string(whole.begin(), whole.end())) << "held " << held;
    }
}

TEST(StreamedPacking, CharactersAreCountedInPiecesAsInTheWholeText) {
    // The count that chooses a code page, over a text read in pieces: a
    // letter and its combining accent on both sides of a piece boundary,
    // and a line longer than a piece, count as in the whole text.
    const std::string folder = files_folder();
    std::string text(doxpack::kPieceBytes - 1, 'x');
    text += "e\xCC\x81 \xD0\x96\n";  // "e" just before the boundary
    text += std::string(doxpack::kPieceBytes + 10, '\xD0');
    text += "\xD1\x8F\xC5\x81\n\xC3\xA9";
    write_file(folder + "/text.txt", text);
    doxpack::TextSource source;
    std::string error;
    ASSERT_TRUE(source.open(folder + "/text.txt", 8 << 20, "too big", error)) << error;
    text::CharacterCounts pieces;
    ASSERT_TRUE(doxpack::count_text_characters(source, pieces, error)) << error;
    text::CharacterCounts whole;
    text::count_characters(text, whole);
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(pieces[U'\u00E9'], 2u);
}

TEST(StreamedPacking, ATextChangedBetweenThePassesIsNotWritten) {
    // The second pass, converting again, finds other counts than the first:
    // it stops with a reason, and the writer never commits what it was
    // handed.
    const std::string folder = files_folder();
    const std::string path = folder + "/text.txt";
    for (const std::string_view changed :
         {"one\ntwo\nthree\nfour\n", "one\ntwo\nthree!\n", "one\ntwo\n", "one\ntwo\n\x01hree\n"}) {
        write_file(path, "one\ntwo\nthree\n");
        doxpack::TextSource source;
        std::string error;
        ASSERT_TRUE(source.open(path, 1 << 20, "too big", error)) << error;
        doxpack::TextScan scan;
        ASSERT_TRUE(doxpack::scan_text(source, {}, doxpack::kExtendedLimit, scan, error, 0));
        EXPECT_EQ(scan.line_count, 3u);
        EXPECT_EQ(scan.text_bytes, 14u);
        write_file(path, std::string(changed));
        std::string document;
        EXPECT_FALSE(doxpack::write_extended(
            source, {}, scan,
            [&](std::string_view bytes) {
                document += bytes;
                return true;
            },
            error))
            << changed;
        EXPECT_EQ(error, "the text changed while it was read");
    }
}

}  // namespace
