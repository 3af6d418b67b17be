#include "tools/doxpack/screens.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/screens_area.h"
#include "format/ansi_art.h"
#include "format/crunch_encoder.h"
#include "format/screens_area.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"
#include "tools/doxcrunch/screen_source.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using doxpack::ScreenReport;
using doxpack::ScreenRole;

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "\n";
    }
    return out;
}

format::ScreenImage stock_menu() {
    doxcrunch::SourceError error;
    const std::string path = DOXVIEW_SOURCE_DIR "/data/menu.screen";
    return *doxcrunch::parse_source(testing_support::read_file(path), path, error);
}

// The menu with every cell of `row` left unwritten.
format::ScreenImage without_row(format::ScreenImage image, int row) {
    for (int column = 1; column <= format::kColumns; ++column) {
        image.at(column, row) = format::Cell{};
    }
    return image;
}

// The source line that holds row `row` of the characters in `source`.
int line_of_row(const std::string& source, int row) {
    int line = 0;
    int rows = 0;
    bool characters = false;
    std::size_t at = 0;
    while (at < source.size()) {
        const std::size_t end = source.find('\n', at);
        const std::string text = source.substr(at, end - at);
        ++line;
        characters = characters || text == "characters:";
        if (characters && !text.empty() && text[0] == '|' && ++rows == row) {
            return line;
        }
        at = end + 1;
    }
    return 0;
}

// The menu check: the two highlighted rows must carry visible text, and
// a fault names the row and columns, by source line in a screen source and
// by row in a crunched image; every fault is its own line.
TEST(MenuCheck, TheHighlightedRowsMustHoldTheChoices) {
    const struct {
        const char* name;
        std::vector<int> emptied;
        std::vector<int> faulty_rows;
    } cases[] = {
        {"stock menu", {}, {}},
        {"no first choice", {18}, {18}},
        {"no second choice", {19}, {19}},
        {"neither choice", {18, 19}, {18, 19}},
        {"rows around the bars do not count", {17, 20}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        format::ScreenImage image = stock_menu();
        for (const int row : test.emptied) {
            image = without_row(image, row);
        }
        const std::string source = doxcrunch::write_source(image);
        ScreenReport report;
        const auto bytes = doxpack::load_screen(source, "menu.screen", ScreenRole::menu, report);
        EXPECT_EQ(bytes.has_value(), test.faulty_rows.empty()) << joined(report.faults);
        ASSERT_EQ(report.faults.size(), test.faulty_rows.size()) << joined(report.faults);
        for (std::size_t i = 0; i < test.faulty_rows.size(); ++i) {
            const int row = test.faulty_rows[i];
            const std::string where = "menu.screen:" + std::to_string(line_of_row(source, row)) +
                                      ":29: row " + std::to_string(row) +
                                      " holds no text in columns 28-49";
            EXPECT_EQ(report.faults[i].rfind(where, 0), 0u) << report.faults[i];
        }
        // The same screen as a crunched image is judged the same, by row.
        ScreenReport crunched;
        const Bytes shortest = format::encode(image, format::ImageForm::kShortest);
        doxpack::load_screen(std::string(shortest.begin(), shortest.end()), "menu.bin",
                             ScreenRole::menu, crunched);
        ASSERT_EQ(crunched.faults.size(), test.faulty_rows.size()) << joined(crunched.faults);
        for (std::size_t i = 0; i < test.faulty_rows.size(); ++i) {
            const std::string row = std::to_string(test.faulty_rows[i]);
            std::string where = "menu.bin: row " + row;
            where += ", column 28: row " + row;
            EXPECT_EQ(crunched.faults[i].rfind(where, 0), 0u) << crunched.faults[i];
        }
        // A closing screen has no bars to carry.
        ScreenReport closing;
        EXPECT_TRUE(doxpack::load_screen(source, "closing.screen", ScreenRole::closing, closing));
    }
}

// ANSI art is a screen like the others: an .ANS drawn with cursor moves,
// a bright foreground on a coloured background, box bytes and a SAUCE
// record is stored as the screen it draws, and the stock menu written as
// an ANSI file is stored as the very bytes of the stock menu.
TEST(ScreenArt, AnAnsiFileIsStoredAsTheScreenItDraws) {
    format::ScreenImage menu = stock_menu();
    // Row 3: a box corner at column 5 and a yellow-on-blue title after it,
    // then a line in grey reached by cursor moves.
    std::string art = "\x1b[0m\x1b[3;5H\xc9\xcd\x1b[1;33;44mTITLE\x1b[0m\x1b[s\x1b[2B\x1b[3D\xba";
    art += "\x1b[u\x1b[A\x1b[31m\x01";
    format::Sauce sauce;
    sauce.data_type = format::sauce_type::kCharacter;
    sauce.file_type = format::sauce_type::kAnsiFile;
    sauce.width = 80;
    sauce.font = "IBM VGA";
    const Bytes record = format::sauce_bytes(sauce);
    // The menu's own rows 15-19 after the drawing, so that the bars hold
    // their choices.
    const format::EncodedArt stock = format::encode_ansi(menu, "menu", 437);
    ASSERT_FALSE(stock.bytes.empty()) << stock.fault.text();
    const auto stock_record = format::read_sauce(stock.bytes);
    ASSERT_TRUE(stock_record);
    std::string drawn(stock.bytes.begin(), stock.bytes.begin() + stock_record->data_end - 1);
    drawn += art + std::string(record.begin(), record.end());
    ScreenReport report;
    const auto stored = doxpack::load_screen(drawn, "menu.ans", ScreenRole::menu, report);
    ASSERT_TRUE(stored) << joined(report.faults);
    format::ScreenImage expected = menu;
    for (int column = 1; column <= 4; ++column) {
        if (!expected.at(column, 3).written) {
            expected.at(column, 3) = format::Cell{true, ' ', 0x07};
        }
    }
    expected.at(5, 3) = format::Cell{true, 0xC9, 0x07};
    expected.at(6, 3) = format::Cell{true, 0xCD, 0x07};
    for (int i = 0; i < 5; ++i) {
        expected.at(7 + i, 3) = format::Cell{true, static_cast<std::uint8_t>("TITLE"[i]), 0x1E};
    }
    // Saved after TITLE, at column 12: two rows down and three columns
    // back, then up one row from there.
    expected.at(9, 5) = format::Cell{true, 0xBA, 0x07};
    expected.at(12, 2) = format::Cell{true, 1, 0x04};
    for (const auto& [row, last] : {std::pair{2, 12}, std::pair{5, 9}}) {
        for (int column = 1; column < last; ++column) {
            expected.at(column, row) = format::Cell{true, ' ', 0x07};
        }
    }
    EXPECT_EQ(*stored, format::encode(expected, format::ImageForm::kStored));

    ScreenReport stock_report;
    const auto stock_stored =
        doxpack::load_screen(std::string(stock.bytes.begin(), stock.bytes.end()), "menu.ans",
                             ScreenRole::menu, stock_report);
    ASSERT_TRUE(stock_stored) << joined(stock_report.faults);
    EXPECT_EQ(*stock_stored, format::encode(menu, format::ImageForm::kStored));
}

// What a screen cannot hold, or a file of no kind doxpack reads, is one
// line that names the file (and the row and column where there is one).
TEST(ScreenArt, WhatCannotBeAScreenIsOneLine) {
    const struct {
        const char* what;
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"a PNG", "menu.png",
         testing_support::read_file(DOXVIEW_SOURCE_DIR "/docs/example/menu.png"),
         "menu.png: not a screen source, crunched image or ANSI file (as a crunched image, "},
        {"plain text", "notes.txt", "Some words\nand more.\n",
         "notes.txt: not a screen source, crunched image or ANSI file"},
        {"art of 26 rows", "tall.ans", testing_support::repeat("x\r\n", 25) + "\x1b[4Cy",
         "tall.ans: row 26, column 5: the art goes on below row 25"},
        {"art of another code page", "cyrillic.ans",
         [] {
             format::Sauce sauce;
             sauce.data_type = format::sauce_type::kCharacter;
             sauce.font = "IBM VGA 866";
             const Bytes record = format::sauce_bytes(sauce);
             return "x" + std::string(record.begin(), record.end());
         }(),
         "cyrillic.ans: the SAUCE record names the font 'IBM VGA 866', code page 866"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        ScreenReport report;
        EXPECT_FALSE(doxpack::load_screen(test.bytes, test.name, ScreenRole::closing, report));
        ASSERT_EQ(report.faults.size(), 1u) << joined(report.faults);
        EXPECT_EQ(report.faults[0].rfind(test.fault, 0), 0u) << report.faults[0];
    }
}

// Blanks are no text: a bar of spaces, NULs and no-break spaces is refused.
TEST(MenuCheck, BlankCharactersAreNoText) {
    format::ScreenImage image = stock_menu();
    for (int column = 28; column <= 49; ++column) {
        const std::uint8_t blank = column % 3 == 0 ? 0 : column % 3 == 1 ? ' ' : 255;
        image.at(column, 18) = format::Cell{true, blank, 0x0F};
    }
    ScreenReport report;
    const Bytes bytes = format::encode(image, format::ImageForm::kShortest);
    EXPECT_FALSE(doxpack::load_screen(std::string(bytes.begin(), bytes.end()), "m",
                                      ScreenRole::menu, report));
    EXPECT_EQ(report.faults.size(), 1u) << joined(report.faults);
}

// A source with a stray control byte is still a source: its fault is told
// by line and column, not as a crunched image's.
TEST(ScreenCheck, ASourceWithAControlByteIsReadAsASource) {
    std::string source = doxcrunch::write_source(stock_menu());
    const int line = line_of_row(source, 3);
    std::size_t at = 0;
    for (int i = 1; i < line; ++i) {
        at = source.find('\n', at) + 1;
    }
    source[at + 5] = '\f';
    ScreenReport report;
    EXPECT_FALSE(doxpack::load_screen(source, "menu.screen", ScreenRole::menu, report));
    ASSERT_EQ(report.faults.size(), 1u);
    EXPECT_EQ(report.faults[0].rfind("menu.screen:" + std::to_string(line) + ":6: ", 0), 0u)
        << report.faults[0];
}

// A crunched image whose bytes happen to hold a line "characters:" (a
// light green, code 10, text) is still taken as the image it is.
TEST(ScreenCheck, ACrunchedImageThatSpellsASectionIsStillAnImage) {
    format::ScreenImage image;
    const std::string text = "characters: as on a screen source";
    for (std::size_t i = 0; i < text.size(); ++i) {
        image.at(static_cast<int>(i) + 1, 2) =
            format::Cell{true, static_cast<std::uint8_t>(text[i]), 0x0A};
    }
    const Bytes shortest = format::encode(image, format::ImageForm::kShortest);
    const std::string bytes(shortest.begin(), shortest.end());
    ASSERT_NE(bytes.find("\ncharacters:"), std::string::npos);
    ScreenReport report;
    const auto stored = doxpack::load_screen(bytes, "closing.bin", ScreenRole::closing, report);
    ASSERT_TRUE(stored) << joined(report.faults);
    EXPECT_EQ(*stored, format::encode(image, format::ImageForm::kStored));
}

// A screen that writes both its top and bottom rows cannot be seen whole
// in an 80x24 terminal: a warning, and the screen is still taken.
TEST(ScreenCheck, FirstAndLastRowTogetherWarn) {
    for (const bool top : {false, true}) {
        format::ScreenImage image = stock_menu();
        image.at(1, 25) = format::Cell{true, '*', 0x07};
        if (top) {
            image.at(1, 1) = format::Cell{true, '*', 0x07};
        }
        const std::string source = doxcrunch::write_source(image);
        ScreenReport report;
        EXPECT_TRUE(doxpack::load_screen(source, "s", ScreenRole::closing, report));
        EXPECT_TRUE(report.faults.empty()) << joined(report.faults);
        ASSERT_EQ(report.warnings.size(), top ? 1u : 0u) << joined(report.warnings);
        if (top) {
            EXPECT_EQ(report.warnings[0].rfind(
                          "s:" + std::to_string(line_of_row(source, 25)) + ":2: warning: ", 0),
                      0u)
                << report.warnings[0];
        }
    }
}

// Crunched images are taken only when the program would show them as they
// are: no run cut short by the end, nothing written past the last cell.
TEST(CrunchedImage, CutRunsAndCellsPastTheScreenAreFaults) {
    Bytes full_screen;
    for (int run = 0; run < 7; ++run) {
        full_screen.insert(full_screen.end(), {25, 255});  // 7 x 256 cells
    }
    full_screen.insert(full_screen.end(), {25, 207});  // up to 2,000
    Bytes one_more = full_screen;
    one_more.push_back('x');
    Bytes row_26(25, 24);
    row_26.push_back('x');
    Bytes row_advances(30, 24);
    const struct {
        Bytes bytes;
        const char* fault;  // the start of the fault, or nullptr
    } cases[] = {
        {{}, nullptr},
        {{15, 16, 'A', 24, 26, 3, 1}, nullptr},
        {{25}, "the image ends inside the run code at byte 0, which needs 1 more byte"},
        {{'A', 26, 4}, "the image ends inside the run code at byte 1, which needs 2 more bytes"},
        {full_screen, nullptr},
        {one_more, "the code at byte 16 writes past the last cell"},
        {row_26, "the code at byte 25 writes past the last cell"},
        {row_advances, nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing_support::decimal_bytes(test.bytes));
        const auto fault = doxpack::crunched_fault(test.bytes);
        if (test.fault == nullptr) {
            EXPECT_FALSE(fault) << *fault;
        } else {
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->rfind(test.fault, 0), 0u) << *fault;
        }
    }
}

// The farewell line: pipe colour codes of two digits, characters code
// page 437 shows, one row of 80; every fault its own line with its column.
TEST(Farewell, CodesCharactersAndWidthAreChecked) {
    const std::string eighty(80, 'x');
    const struct {
        std::string text;
        const char* stored;  // code page 437 bytes, or nullptr when refused
        std::vector<std::string> faults;
    } cases[] = {
        {"|14Thanks for choosing |12V|15E|09K|07/|11Moonbrake!",
         "|14Thanks for choosing |12V|15E|09K|07/|11Moonbrake!",
         {}},
        {"", "", {}},
        {"Caf\xc3\xa9 |16\xe2\x98\xba", "Caf\x82 |16\x01", {}},
        {"|07" + eighty, nullptr, {}},
        {eighty + "y", nullptr, {"f:1:1: the farewell line shows 81 characters"}},
        {"a|x1b", nullptr, {"f:1:2: a | starts a colour code"}},
        {"a|1", nullptr, {"f:1:2: a | starts a colour code"}},
        {"|17a", nullptr, {"f:1:1: a | starts a colour code"}},
        {"\xe2\x82\xac and |9",
         nullptr,
         {"f:1:1: character U+20AC (\xe2\x82\xac) is not in code page 437",
          "f:1:7: a | starts a colour code"}},
        {"tab\there",
         nullptr,
         {"f:1:4: control character U+0009 CHARACTER TABULATION cannot be shown"}},
        {"esc\x1b[31m", nullptr, {"f:1:4: control character U+001B ESCAPE cannot be shown"}},
        {"bad \xff", nullptr, {"f:1:5: the text is not valid UTF-8 here"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        ScreenReport report;
        const auto line = doxpack::load_farewell(test.text, "f", report);
        if (test.stored != nullptr) {
            ASSERT_TRUE(line) << joined(report.faults);
            EXPECT_EQ(*line, test.stored);
            continue;
        }
        if (test.faults.empty()) {
            EXPECT_TRUE(line) << joined(report.faults);
            continue;
        }
        EXPECT_FALSE(line);
        ASSERT_EQ(report.faults.size(), test.faults.size()) << joined(report.faults);
        for (std::size_t i = 0; i < test.faults.size(); ++i) {
            EXPECT_EQ(report.faults[i].rfind(test.faults[i], 0), 0u) << report.faults[i];
        }
    }
    // The text's --ascii-punctuation and --fold, and the text's messages
    // without them.
    const std::string typeset =
        "|14Fair winds \xe2\x80\x94 \xe2\x80\x9cthe keepers\xe2\x80\x9d\xe2\x80\xa6 "
        "\xc5\x81\xc3\xb3"
        "d\xc5\xba";
    const struct {
        bool ascii_punctuation;
        bool fold;
        const char* stored;
        std::vector<std::string> faults;
    } typeset_cases[] = {
        {false,
         false,
         nullptr,
         {std::string("f:1:15: character U+2014 (\xe2\x80\x94) is not in code page 437; ") +
              "--ascii-punctuation writes it as -",
          "f:1:17: character U+201C", "f:1:29: character U+201D", "f:1:30: character U+2026",
          "f:1:32: character U+0141 (\xc5\x81) is not in code page 437",
          "f:1:35: character U+017A"}},
        {true, false, nullptr, {"f:1:32: character U+0141", "f:1:35: character U+017A"}},
        {false,
         true,
         "|14Fair winds - \"the keepers\"... L\xa2"
         "dz",
         {}},
    };
    for (const auto& test : typeset_cases) {
        SCOPED_TRACE(std::to_string(test.ascii_punctuation) + std::to_string(test.fold));
        doxpack::BrandOptions options;
        options.ascii_punctuation = test.ascii_punctuation;
        options.fold = test.fold;
        ScreenReport typeset_report;
        const auto line = doxpack::load_farewell(typeset, "f", typeset_report, 437, options);
        if (test.stored != nullptr) {
            ASSERT_TRUE(line) << joined(typeset_report.faults);
            EXPECT_EQ(*line, test.stored);
            continue;
        }
        EXPECT_FALSE(line);
        ASSERT_EQ(typeset_report.faults.size(), test.faults.size())
            << joined(typeset_report.faults);
        for (std::size_t i = 0; i < test.faults.size(); ++i) {
            EXPECT_EQ(typeset_report.faults[i].rfind(test.faults[i], 0), 0u)
                << typeset_report.faults[i];
        }
    }

    // Colour codes take bytes but no columns: a line full of them is held
    // to the room the reader has for it.
    std::string coded;
    for (int i = 0; i < 171; ++i) {
        coded += "|07";
    }
    ScreenReport report;
    EXPECT_FALSE(doxpack::load_farewell(coded, "f", report));
    EXPECT_NE(joined(report.faults).find("takes 513 bytes"), std::string::npos)
        << joined(report.faults);
}

// The area keeps what it is given, and is found only whole and only once.
TEST(ScreensArea, BuiltReadAndFoundByItsTwoMarks) {
    const format::StoredScreens screens{{15, 16, 'M'}, {15, 16, 'C', 'C'}, "|14bye", 437, ""};
    const Bytes area = format::build_screens_area(screens);
    ASSERT_EQ(area.size(), format::kScreensAreaBytes);
    EXPECT_EQ(format::read_screens_area(area), screens);

    Bytes image(100, 'x');
    image.insert(image.end(), area.begin(), area.end());
    image.insert(image.end(), 7, 'y');
    EXPECT_EQ(format::find_screens_areas(image), std::vector<std::size_t>{100});
    std::string error;
    EXPECT_EQ(format::locate_screens_area(image, error), 100u);

    Bytes twice = image;
    twice.insert(twice.end(), area.begin(), area.end());
    EXPECT_FALSE(format::locate_screens_area(twice, error));
    EXPECT_NE(error.find("2 screens areas (at bytes 100, 25,243)"), std::string::npos) << error;

    // A head mark without the end mark at its distance, or an area cut
    // short, is none.
    Bytes broken = image;
    broken[100 + format::kScreensEndMarkOffset] = 'z';
    EXPECT_TRUE(format::find_screens_areas(broken).empty());
    EXPECT_TRUE(format::find_screens_areas(Bytes(area.begin(), area.end() - 1)).empty());
    EXPECT_FALSE(format::locate_screens_area(broken, error));
    EXPECT_NE(error.find("no screens area"), std::string::npos) << error;

    // Lengths past their rooms and a farewell without its NUL read as the
    // rooms, never past them.
    Bytes damaged = area;
    damaged[format::kMenuLengthOffset] = 0xFF;
    damaged[format::kMenuLengthOffset + 1] = 0xFF;
    std::fill_n(damaged.begin() + format::kFarewellOffset, format::kFarewellCapacity, 'f');
    const format::StoredScreens read = format::read_screens_area(damaged);
    EXPECT_EQ(read.menu.size(), format::kScreenImageCapacity);
    EXPECT_EQ(read.farewell.size(), format::kFarewellCapacity - 1);
}

// The program reads its screens in place from the one area it carries.
TEST(ScreensArea, TheProgramCarriesTheDataScreens) {
    const std::string self = testing_support::read_file("/proc/self/exe");
    const std::span<const std::uint8_t> image(reinterpret_cast<const std::uint8_t*>(self.data()),
                                              self.size());
    EXPECT_EQ(format::find_screens_areas(image).size(), 1u);
    EXPECT_EQ(app::menu_image().bytes, format::g_screens_area.bytes + format::kMenuImageOffset);
    std::string farewell = testing_support::read_file(DOXVIEW_SOURCE_DIR "/data/farewell.txt");
    farewell.pop_back();
    EXPECT_EQ(std::string(app::farewell_line()), farewell);
    // Its area is the one it was built with: the stock failure line.
    EXPECT_TRUE(app::screens_are_stock());
    EXPECT_STREQ(app::export_failure_line(), "ERROR: VEK-DOX.DAT not found!");
}

// The export's failure line has its room after the menu's, its length
// after the code page: kept as given, cut to 79 bytes, and a length past
// them reads as the room.
TEST(ScreensArea, TheFailureLineIsKeptInItsRoom) {
    format::StoredScreens screens{
        {15, 16, 'M'}, {15, 16, 'C'}, "|14bye", 437, "ERROR: no almanac!"};
    Bytes area = format::build_screens_area(screens);
    EXPECT_EQ(format::read_screens_area(area), screens);
    EXPECT_EQ(area[format::kExportErrorLengthOffset], 18);
    EXPECT_EQ(std::string(area.begin() + format::kExportErrorOffset,
                          area.begin() + format::kExportErrorOffset + 18),
              "ERROR: no almanac!");
    screens.export_error = std::string(100, 'e');
    area = format::build_screens_area(screens);
    EXPECT_EQ(format::read_screens_area(area).export_error, std::string(79, 'e'));
    area[format::kExportErrorLengthOffset] = 0xFF;
    EXPECT_EQ(format::read_screens_area(area).export_error.size(), 79u);
    EXPECT_NE(format::screens_digest(area), format::screens_digest(format::build_screens_area({})));
}

// A branded reader's --export-error is printable ASCII of one row; doxpack
// refuses anything else.
TEST(ScreensArea, TheFailureLineIsPrintableAsciiOfOneRow) {
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {"ERROR: the almanac could not be saved!", true},
        {std::string(79, 'x'), true},
        {std::string(80, 'x'), false},
        {"", false},
        {"ERROR: \xc3\xa9t\xc3\xa9", false},
        {"two\nlines", false},
    };
    for (const auto& test : cases) {
        ScreenReport report;
        EXPECT_EQ(doxpack::load_export_error(test.text, report).has_value(), test.taken)
            << test.text;
        EXPECT_EQ(report.faults.size(), test.taken ? 0u : 1u);
    }
}

class ScreensCommand : public ::testing::Test {
  protected:
    // Beside the scratch folder, which each run of a tool empties for its
    // output.
    void SetUp() override {
        folder = testing_support::scratch_folder() + ".files";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }

    static testing_support::ProgramRun tool(const std::string& name,
                                            const std::vector<std::string>& arguments) {
        return testing_support::run_program(DOXVIEW_BINARY_DIR "/" + name, arguments);
    }

    std::string write(const std::string& name, const std::string& bytes) const {
        std::string path = (folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    static std::string area_of(const std::string& reader) {
        const std::string bytes = testing_support::read_file(reader);
        const std::span<const std::uint8_t> image(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::string error;
        const auto area = format::locate_screens_area(image, error);
        return area ? bytes.substr(*area, format::kScreensAreaBytes) : error;
    }

    std::filesystem::path folder;
};

// --extract-screens gives sources that doxcrunch crunches back to the very
// bytes the reader holds, for the stock reader and for one packed from a
// crunched image in another form; and a reader packed from the extracted
// files holds the same area again.
TEST_F(ScreensCommand, ExtractedScreensCrunchBackToTheStoredBytes) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string text = write("text.txt", "A short guide.\n");
    format::ScreenImage menu = stock_menu();
    menu.at(13, 15) = format::Cell{true, 1, 0x9E};  // a blinking smiley
    const Bytes shortest = format::encode(menu, format::ImageForm::kShortest);
    const std::string menu_bin = write("menu.bin", std::string(shortest.begin(), shortest.end()));
    const std::string branded = (folder / "branded").string();
    auto run = tool("doxpack", {"--into", stock, text, "--menu", menu_bin, "--farewell",
                                "|10So long \xe2\x94\x82 |12and thanks", "-o", branded});
    ASSERT_EQ(run.status, 0) << run.error;

    for (const std::string& reader : {stock, branded}) {
        SCOPED_TRACE(reader);
        const std::string out =
            (folder / ("out-" + std::filesystem::path(reader).filename().string())).string();
        run = tool("doxpack", {"--extract-screens", reader, "-o", out});
        ASSERT_EQ(run.status, 0) << run.error;
        const format::StoredScreens stored = format::read_screens_area(
            {reinterpret_cast<const std::uint8_t*>(area_of(reader).data()),
             format::kScreensAreaBytes});
        for (const auto& [name, bytes] : {std::pair{"menu.screen", &stored.menu},
                                          std::pair{"closing.screen", &stored.closing}}) {
            run = tool("doxcrunch", {out + "/" + name, "--stored"});
            EXPECT_EQ(run.status, 0) << run.error;
            EXPECT_EQ(run.output, std::string(bytes->begin(), bytes->end())) << name;
        }
        std::string farewell = testing_support::read_file(out + "/farewell.txt");
        ASSERT_FALSE(farewell.empty());
        EXPECT_EQ(farewell.back(), '\n');
        farewell.pop_back();
        const std::string again = (folder / "again").string();
        run = tool("doxpack", {"--into", stock, text, "--menu", out + "/menu.screen", "--closing",
                               out + "/closing.screen", "--farewell", farewell, "-o", again});
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(area_of(again), area_of(reader));
    }
    EXPECT_EQ(testing_support::read_file(folder / "out-doxview" / "farewell.txt"),
              testing_support::read_file(DOXVIEW_SOURCE_DIR "/data/farewell.txt"));
    EXPECT_EQ(
        format::read_screens_area({reinterpret_cast<const std::uint8_t*>(area_of(branded).data()),
                                   format::kScreensAreaBytes})
            .menu,
        format::encode(menu, format::ImageForm::kStored));
}

// Sources already in the folder may be an author's edits: a second
// extraction writes nothing and says which file is there, unless --force
// lets it replace them; --force alone with another mode is a usage error.
TEST_F(ScreensCommand, ExtractedScreensReplaceEditedFilesOnlyWithForce) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string out = (folder / "screens").string();
    auto run = tool("doxpack", {"--extract-screens", stock, "-o", out});
    ASSERT_EQ(run.status, 0) << run.error;
    const std::vector<std::string> names = {"menu.screen", "closing.screen", "farewell.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Only this one is there, edited: the others are not written either.
        for (const std::string& other : names) {
            std::filesystem::remove(std::filesystem::path(out) / other);
        }
        const std::string edited = (std::filesystem::path(out) / name).string();
        std::ofstream(edited, std::ios::binary) << "my edits\n";
        run = tool("doxpack", {"--extract-screens", stock, "-o", out});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.error,
                  "doxpack: " + edited +
                      " exists; give --force to replace it, or another folder with -o\n");
        EXPECT_EQ(testing_support::read_file(edited), "my edits\n");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                                std::filesystem::directory_iterator()),
                  1);
    }
    std::ofstream(out + "/closing.screen", std::ios::binary) << "my edits\n";
    run = tool("doxpack", {"--extract-screens", stock, "--force", "-o", out});
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_NE(testing_support::read_file(out + "/closing.screen"), "my edits\n");
    run = tool("doxpack", {"--extract", stock, "--force"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.error.find("--force goes with --extract-screens"), std::string::npos)
        << run.error;
}

// A name or value that holds escape sequences never reaches the terminal
// as it is: file names are quoted as a shell reads them back, any other
// value has its control characters escaped, and a fault in the text names
// the character.
TEST_F(ScreensCommand, MessagesCarryNoControlCharacters) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string text = write("t\x1b[31m.txt", "fine\nbad\x1b]0;x\x07line\n");
    const std::string shown = "$'" + (folder / "t").string() + "\\033[31m.txt'";
    const std::string output = (folder / "out").string();
    struct Case {
        std::vector<std::string> arguments;
        std::string starts;
    };
    const Case cases[] = {
        {{text, "-o", output}, shown + ":2:4: control character U+001B ESCAPE"},
        {{"--into", (folder / "no\x1b[2J").string(), text, "-o", output},
         "doxpack: cannot read $'" + (folder / "no").string() + "\\033[2J'"},
        {{"--fr\x1b[2Jog"}, "doxpack: unknown option '--fr\\033[2Jog'"},
        {{"--web", text, "--title", "a\x1b[2J", "-o", output}, "doxpack: --title takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starts);
        const auto run = tool("doxpack", c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.error.substr(0, c.starts.size()), c.starts) << run.error;
        for (const char byte : run.error) {
            EXPECT_TRUE(byte == '\n' || static_cast<unsigned char>(byte) >= 0x20) << run.error;
        }
    }
}

// A screen that cannot be read is named in the one line doxpack writes for
// any input it cannot read, with the reason, and nothing is written.
TEST_F(ScreensCommand, AScreenThatCannotBeReadIsOneLineOfDoxpack) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string text = write("text.txt", "A short guide.\n");
    const std::string output = (folder / "reader").string();
    const std::string missing = (folder / "missing.screen").string();
    for (const auto& [option, path, reason] :
         {std::tuple{"--menu", folder.string(), "Is a directory"},
          std::tuple{"--closing", missing, "No such file or directory"}}) {
        const auto run = tool("doxpack", {"--into", stock, text, option, path, "-o", output});
        EXPECT_EQ(run.status, 1) << option;
        EXPECT_EQ(run.error, "doxpack: cannot read " + path + ": " + reason + "\n");
        EXPECT_FALSE(std::filesystem::exists(output)) << option;
    }
}

// --fold and --ascii-punctuation take the farewell line in as they take the
// text, and without them it is refused with the text's message.
TEST_F(ScreensCommand, TheFarewellIsFoldedAsTheText) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string text = write("text.txt", "A short guide.\n");
    const std::string output = (folder / "reader").string();
    const std::string farewell = "So long \xe2\x80\x94 \xe2\x80\x9cthe keepers\xe2\x80\x9d";
    auto run = tool("doxpack", {"--into", stock, text, "--farewell", farewell, "-o", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.error.rfind("--farewell:1:9: character U+2014 (\xe2\x80\x94) is not in code page "
                              "437; --ascii-punctuation writes it as -\n",
                              0),
              0u)
        << run.error;
    for (const char* option : {"--fold", "--ascii-punctuation"}) {
        run =
            tool("doxpack", {"--into", stock, text, option, "--farewell", farewell, "-o", output});
        ASSERT_EQ(run.status, 0) << run.error;
        EXPECT_EQ(format::read_screens_area(
                      {reinterpret_cast<const std::uint8_t*>(area_of(output).data()),
                       format::kScreensAreaBytes})
                      .farewell,
                  "So long - \"the keepers\"");
    }
}

// A screen given as a FIFO is waited for, as doxview waits for a text, and
// not read as empty before its writer has come.
TEST_F(ScreensCommand, AScreenFromAFifoIsWaitedFor) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string text = write("text.txt", "A short guide.\n");
    const std::string fifo = (folder / "menu.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string source = doxcrunch::write_source(stock_menu());
    // The writer comes a moment after doxpack has started; it gives up after
    // a few seconds when nobody opens the FIFO to read.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int tries = 0; tries < 500; ++tries) {
            const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (descriptor >= 0) {
                const int flags = ::fcntl(descriptor, F_GETFL);
                ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
                EXPECT_EQ(::write(descriptor, source.data(), source.size()),
                          static_cast<ssize_t>(source.size()));
                ::close(descriptor);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const std::string output = (folder / "reader").string();
    const auto run = tool("doxpack", {"--into", stock, text, "--menu", fifo, "-o", output});
    writer.join();
    EXPECT_EQ(run.status, 0) << run.error;
    EXPECT_TRUE(area_of(output) == area_of(stock)) << "the reader does not hold the menu sent";
}

// Every fault of every input is its own line, the status is 1 and nothing
// is written; an option that needs its value says so.
TEST_F(ScreensCommand, RefusalsListEveryFaultAndWriteNothing) {
    const std::string stock = DOXVIEW_BINARY_DIR "/doxview";
    const std::string text = write("text.txt", "fine\nbad\x01line\n");
    const std::string menu =
        write("menu.screen", doxcrunch::write_source(without_row(stock_menu(), 19)));
    const std::string closing = write("closing.screen", "characters:\n|short|\n");
    const std::string output = (folder / "reader").string();
    const auto run = tool("doxpack", {"--into", stock, text, "--menu", menu, "--closing", closing,
                                      "--farewell", "|99\xe2\x82\xac", "-o", output});
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(std::filesystem::exists(output));
    // The closing's short row is padded; it lacks the other 24.
    const std::vector<std::string> starts = {menu + ":", closing + ":3:", "--farewell:1:1: a |",
                                             "--farewell:1:4: character U+20AC", text + ":2:"};
    std::size_t line_start = 0;
    for (const std::string& start : starts) {
        ASSERT_LT(line_start, run.error.size()) << run.error;
        EXPECT_EQ(run.error.compare(line_start, start.size(), start), 0) << run.error;
        line_start = run.error.find('\n', line_start) + 1;
    }
    EXPECT_EQ(line_start, run.error.size()) << run.error;

    for (const auto& [arguments, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--into", stock, text, "-o", output, "--menu"}, "--menu needs a screen"},
             {{text, "-o", output, "--farewell", "x"}, "--export-error go with --into or --web"},
             {{"--into", stock, text, "-o", output, "--title", "x"},
              "--title and --lang go with --web"},
             {{"--web", text, "-o", output, "--title", " "}, "--title takes one line of text"},
             {{"--web", text, "-o", output, "--title", "a\x01b"}, "--title takes one line of text"},
             {{"--extract-screens", stock}, "no output folder given"},
             {{"--frames", text, "-o", output},
              "doxpack: unknown option '--frames'\nTry 'doxpack --help'.\n"},
             {{text, "-o", output, "--ex", stock},
              "ambiguous option '--ex' (--extract, --extract-screens or --export-error)"},
         }) {
        const auto refused = tool("doxpack", arguments);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.error.find(message), std::string::npos) << refused.error;
    }
}

}  // namespace
