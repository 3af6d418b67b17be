/*
 * Checks how doxshot reads a key script and how many screens it keeps by calling its code
 * directly, and checks the finished program by running it through the shell. The program tests
 * share a fixture with a scratch folder: shot() runs doxshot() with a script, reads the PNG back
 * and returns its pixels. Expected pictures mostly come from another run of the program, so a test
 * compares two ways of reaching the same screen. The built programs and the source tree must be in
 * place, as readers are packed from them and the README's pictures are compared with fresh ones.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/document_area.h"
#include "format/ansi_art.h"
#include "format/crunch_encoder.h"
#include "format/document_block.h"
#include "pixels/vga.h"
#include "tests/support/fixture.h"
#include "tests/support/process.h"
#include "tools/doxcrunch/screen_source.h"
#include "tools/doxpack/packer.h"
#include "tools/doxshot/keys.h"
#include "tools/doxshot/png.h"
#include "tools/doxshot/script_console.h"
#include "viewer/document.h"

namespace {

using doxshot::Input;
using doxshot::Picture;

// An Input holds the bytes a key sends and a count of wheel notches; a key leaves the count at 0.
Input key(std::uint8_t code) {
    return Input{{code}, 0};
}
// Extended keys arrive as on a PC, a zero byte and then the scan code, so Down is 0, 80.
Input extended(std::uint8_t scan) {
    return Input{{0, scan}, 0};
}
// A wheel input has no key bytes. Positive notches scroll down, negative ones up.
Input wheel(int notches) {
    return Input{{}, notches};
}

TEST(DoxshotKeys, NamesRepeatsTextAndTheWheel) {
    struct Case {
        std::string script;
        std::vector<Input> inputs;
    };
    // After "text:" the characters up to the next space are literal, so "text:Down*3" types six
    // characters, where "Down*3" presses Down three times. A lone "*" is the key itself, and "**2"
    // is that key twice. F11 and F12 do not continue the scan codes of F1 to F10: F10 is 68, F11
    // is 133.
    const std::vector<Case> cases = {
        {"", {}},
        {"  Enter   esc ", {key(13), key(27)}},
        {"Space Tab Backspace", {key(' '), key(9), key(8)}},
        {"Down*3", {extended(80), extended(80), extended(80)}},
        {"Up Left Right PgUp PgDn Home End Ins Del",
         {extended(72), extended(75), extended(77), extended(73), extended(81), extended(71),
          extended(79), extended(82), extended(83)}},
        {"F1 F2 F10 F11 F12",
         {extended(59), extended(60), extended(68), extended(133), extended(134)}},
        {"y N * **2", {key('y'), key('N'), key('*'), key('*'), key('*')}},
        {"text:dragon", {key('d'), key('r'), key('a'), key('g'), key('o'), key('n')}},
        {"text:Down*3", {key('D'), key('o'), key('w'), key('n'), key('*'), key('3')}},
        {"text:~{}", {key('~'), key('{'), key('}')}},
        {"wheel-down wheel-up*2", {wheel(1), wheel(-1), wheel(-1)}},
        {"Enter F1 text:moon Enter Enter",
         {key(13), extended(59), key('m'), key('o'), key('o'), key('n'), key(13), key(13)}},
    };
    for (const Case& test : cases) {
        std::string error;
        EXPECT_EQ(doxshot::parse_keys(test.script, error), test.inputs)
            << "'" << test.script << "'";
        // The error is compared as well, because an empty list is the right answer for an empty
        // script and also what a fault returns.
        EXPECT_EQ(error, "") << "'" << test.script << "'";
    }
}

TEST(DoxshotKeys, AFaultNamesTheWord) {
    // The limits of a repeat are tried from both sides, 0 and 1001, and so are a missing and a
    // non-numeric count. The é is two bytes in UTF-8, both outside printable ASCII, and 0x7F is
    // the first code above it.
    const std::pair<std::string, std::string> cases[] = {
        {"Enter Dragon", "unknown key name 'Dragon'"},
        {"F13", "unknown key name 'F13'"},
        {"ctrl-c", "unknown key name 'ctrl-c'"},
        {"Down*0", "'Down*0': a repeat is *1 to *1000"},
        {"Down*", "'Down*': a repeat is *1 to *1000"},
        {"Down*x", "'Down*x': a repeat is *1 to *1000"},
        {"Down*1001", "'Down*1001': a repeat is *1 to *1000"},
        {"text:", "text: needs the characters to type"},
        {"text:caf\xc3\xa9", "text:caf\xc3\xa9: only printable ASCII characters can be typed"},
        {"text:\x7f", "text:\x7f: only printable ASCII characters can be typed"},
    };
    for (const auto& [script, message] : cases) {
        std::string error;
        // A fault drops the whole script: "Enter Dragon" does not return the Enter before the bad
        // word.
        EXPECT_TRUE(doxshot::parse_keys(script, error).empty()) << script;
        EXPECT_EQ(error, message) << script;
    }
}

// doxshot from the outside, as a user runs it.
class DoxshotRun : public ::testing::Test {
  protected:
    void SetUp() override { folder = testing_support::scratch_folder(); }

    struct Result {
        // The exit status, or -1 if the command did not exit normally.
        int status;
        std::string error;
    };

    // Each argument goes into single quotes, so that spaces, "*" and empty strings reach doxshot
    // unchanged and as one argument. An argument must therefore not contain a single quote itself.
    Result doxshot(const std::vector<std::string>& arguments) const {
        std::string command = std::string("'") + DOXVIEW_BINARY_DIR + "/doxshot'";
        for (const std::string& argument : arguments) {
            command += " '" + argument + "'";
        }
        // Standard error goes through a file in the scratch folder. It is removed before the
        // result is returned, so that files() lists what doxshot left and not this capture.
        const std::string error_file = folder + "/stderr.txt";
        command += " 2>'" + error_file + "'";
        const int status = std::system(command.c_str());
        std::ifstream in(error_file);
        std::string error((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::filesystem::remove(error_file);
        // std::system returns a wait status, not the exit code, so the code has to be unpacked
        // before a test can compare it with 1 or 2.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, error};
    }

    // Takes a picture and leaves its file in the folder, which matters to a test that also looks
    // at files(). The checks are EXPECT because ASSERT needs a function that returns nothing;
    // after a failed run the test goes on with whatever read_png returned.
    Picture shot(const std::string& keys, const std::string& name,
                 const std::vector<std::string>& options = {}) const {
        const std::string path = folder + "/" + name;
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--keys", keys, "-o", path});
        const Result result = doxshot(arguments);
        EXPECT_EQ(result.status, 0) << result.error;
        std::string error;
        Picture picture = doxshot::read_png(path, error);
        EXPECT_EQ(error, "");
        return picture;
    }

    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::string folder;
};

// The colour most pixels of a cell have: its background, for any glyph
// that does not fill most of the cell.
std::uint32_t cell_background(const Picture& picture, int column, int row) {
    // A colour and its number of pixels, in the order met. A cell holds few colours, so a linear
    // search is enough.
    std::vector<std::pair<std::uint32_t, int>> counts;
    for (int y = 0; y < pixels::kCellHeight; ++y) {
        for (int x = 0; x < pixels::kCellWidth; ++x) {
            // Column and row count from 0, and a pixel takes three bytes. With 8 by 16 cells in a
            // picture 640 wide, cell (1, 1) begins at pixel 16 * 640 + 8 = 10248, byte 30744.
            const auto at =
                static_cast<std::size_t>((row * pixels::kCellHeight + y) * picture.width +
                                         column * pixels::kCellWidth + x) *
                3;
            const std::uint32_t colour = (std::uint32_t{picture.rgb[at]} << 16) |
                                         (std::uint32_t{picture.rgb[at + 1]} << 8) |
                                         picture.rgb[at + 2];
            bool counted = false;
            for (auto& [known, count] : counts) {
                if (known == colour) {
                    ++count;
                    counted = true;
                }
            }
            if (!counted) {
                counts.emplace_back(colour, 1);
            }
        }
    }
    // A tie goes to the colour met first, from the top left, because only a larger count replaces
    // it.
    std::pair<std::uint32_t, int> most = counts.front();
    for (const auto& entry : counts) {
        if (entry.second > most.second) {
            most = entry;
        }
    }
    return most.first;
}

TEST_F(DoxshotRun, TheSearchScreenIsRedExactlyWhereThePageMatches) {
    const Picture picture = shot("Enter F1 text:moon Enter Enter", "search.png");
    // cell_background() works out byte offsets from the fixed cell size, so a picture of another
    // size must stop the test before any cell is read.
    ASSERT_EQ(picture.width, pixels::kWidth);
    ASSERT_EQ(picture.height, pixels::kHeight);

    // The first page of the built-in document (screen rows 4-25), searched
    // for MOON in any case, without overlaps.
    const format::DocumentLines block =
        format::read_block({app::document_block(), format::kAddressableBytes});
    ASSERT_FALSE(block.error);
    std::set<std::pair<int, int>> matches;  // column, row from 1
    for (int k = 0; k < viewer::kPageLines; ++k) {
        std::string line = block.lines[static_cast<std::size_t>(k)];
        for (char& c : line) {
            // Only a-z is raised; bytes above 127 stay as they are.
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        for (std::size_t at = line.find("MOON"); at != std::string::npos;
             at = line.find("MOON", at + 4)) {
            // The offset counts from 0 and screen columns from 1, so a match at offset 9 of the
            // first line is columns 10 to 13 of row 4. The search then goes on four characters
            // later, past the match.
            for (int i = 0; i < 4; ++i) {
                matches.insert({static_cast<int>(at) + 1 + i, 4 + k});
            }
        }
    }
    // With no match on the page, a search that coloured nothing would pass.
    ASSERT_FALSE(matches.empty());

    const pixels::Rgb red = pixels::palette_colour(4);
    // Packed as 0xRRGGBB, the form cell_background() returns.
    const std::uint32_t red_value = (std::uint32_t{red.red} << 16) | (red.green << 8) | red.blue;
    std::set<std::pair<int, int>> red_cells;
    for (int row = 0; row < pixels::kRows; ++row) {
        for (int column = 0; column < pixels::kColumns; ++column) {
            if (cell_background(picture, column, row) == red_value) {
                red_cells.insert({column + 1, row + 1});
            }
        }
    }
    // Comparing the whole sets catches both a match left uncoloured and a red cell outside a
    // match, anywhere on the screen.
    EXPECT_EQ(red_cells, matches);
}

TEST_F(DoxshotRun, EveryKeyGetsAPictureAndTheWheelScrollsLikeTheArrows) {
    const std::string base = folder + "/step.png";
    const Result result = doxshot({"--keys", "Enter Down wheel-down", "--every", "-o", base});
    ASSERT_EQ(result.status, 0) << result.error;
    // One picture for each of the three inputs, numbered from 01, and none under the plain name
    // step.png. This has to be checked before the calls of shot() below add files of their own.
    EXPECT_EQ(files(), (std::set<std::string>{"step-01.png", "step-02.png", "step-03.png"}));
    std::string error;
    const Picture viewer = doxshot::read_png(folder + "/step-01.png", error);
    const Picture one_down = doxshot::read_png(folder + "/step-02.png", error);
    const Picture two_down = doxshot::read_png(folder + "/step-03.png", error);
    ASSERT_EQ(error, "");
    // A numbered picture must equal the one from a separate run whose script stops at that key.
    EXPECT_EQ(viewer, shot("Enter", "viewer.png"));
    EXPECT_EQ(one_down, shot("Enter wheel-down", "wheel.png"));
    EXPECT_EQ(two_down, shot("Enter Down Down", "arrows.png"));
    // If scrolling did nothing, the three comparisons above would still hold; these two show that
    // each step changed the screen.
    EXPECT_NE(viewer, one_down);
    EXPECT_NE(one_down, two_down);
    // A wheel notch where nothing looks at the mouse (the menu) is passed
    // over.
    EXPECT_EQ(shot("wheel-down Enter", "menu-wheel.png"), viewer);
    // Notches while the search dialog reads keys are summed, as a driver's
    // counter sums them: the viewer moves one line once it reads again.
    EXPECT_EQ(shot("Enter F1 wheel-down*5 Esc", "dialog-wheel.png"), one_down);
    // The viewer starts two lines down. Three notches up and one down sum to -2, which moves it
    // one line up, not two, and so to one line down.
    EXPECT_EQ(shot("Enter Down Down F1 wheel-up*3 wheel-down Esc", "dialog-back.png"), one_down);
}

TEST_F(DoxshotRun, ScaleAndNinePixelCellsSizeThePicture) {
    struct Case {
        std::vector<std::string> options;
        int width, height;
    };
    // The screen is 80 by 25 cells of 8 by 16 pixels, 640 by 400. Nine-pixel cells widen it to 80
    // * 9 = 720, and the scale multiplies both sides: 720 * 3 = 2160 and 400 * 3 = 1200.
    const Case cases[] = {{{}, 640, 400},
                          {{"--scale", "2"}, 1280, 800},
                          {{"--nine"}, 720, 400},
                          {{"--nine", "--scale", "3"}, 2160, 1200}};
    // An empty script gives the first screen, before any key.
    const Picture plain = shot("", "plain.png");
    for (const Case& test : cases) {
        SCOPED_TRACE("options " + testing::PrintToString(test.options));
        std::vector<std::string> arguments = test.options;
        arguments.insert(arguments.end(), {"-o", folder + "/sized.png"});
        const auto result = doxshot(arguments);
        EXPECT_EQ(result.status, 0) << result.error;
        if (result.status != 0) {
            // The cases write to the same file, so after a failed run an earlier case's picture
            // could still be there and be measured in its place.
            continue;
        }
        std::string error;
        const Picture picture = doxshot::read_png(folder + "/sized.png", error);
        EXPECT_EQ(picture.width, test.width);
        EXPECT_EQ(picture.height, test.height);
        // Only the case with scale 2 and eight-pixel cells is 1280 wide. Its pixels are compared
        // too, since the right size alone says nothing about what was drawn.
        if (test.width == 1280) {
            EXPECT_EQ(picture, doxshot::scaled(plain, 2));
        }
    }
}

TEST_F(DoxshotRun, AnotherReaderShowsItsOwnDocumentAndAnsiKeepsTheText) {
    const std::string text = folder + "/other.txt";
    // The stream is a temporary, closed at the end of the statement, so the text is complete on
    // disk before doxpack reads it.
    std::ofstream(text) << "A document about \xe2\x94\x8c boxes\nand lamps\n";
    const std::string reader = folder + "/reader";
    // Options with their values after "=", as the tools take them too.
    const std::string pack = std::string("'") + DOXVIEW_BINARY_DIR +
                             "/doxpack' '--into=" + DOXVIEW_BINARY_DIR + "/doxview' '" + text +
                             "' -o '" + reader + "'";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    const Result result =
        doxshot({"--reader=" + reader, "--keys=Enter", "--ansi", "-o", folder + "/other.ans"});
    ASSERT_EQ(result.status, 0) << result.error;
    std::ifstream in(folder + "/other.ans");
    const std::string ansi((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The box corner must survive the way into the reader's document and back out to the same
    // three UTF-8 bytes.
    EXPECT_NE(ansi.find("A document about \xe2\x94\x8c boxes"), std::string::npos) << ansi;
    EXPECT_NE(ansi.find("and lamps"), std::string::npos);
    // 25 rows, each ended by a colour reset and a line feed; colours as the
    // VGA palette's exact values (yellow 0xFFFF55 on blue 0x0000AA).
    EXPECT_EQ(std::count(ansi.begin(), ansi.end(), '\n'), 25);
    // In these colour codes 38;2 sets the foreground and 48;2 the background, each followed by
    // red, green and blue in decimal.
    EXPECT_NE(ansi.find("38;2;255;255;85"), std::string::npos);
    EXPECT_NE(ansi.find("48;2;0;0;170"), std::string::npos);
}

// --screen draws a screen file without running the program: the same
// screen as a source, a crunched image, an .ANS, a .BIN and an .XB is the
// same picture, the menu the program shows under its highlight bar; a file
// with faults gets them, one a line, and no picture.
TEST_F(DoxshotRun, AScreenFileOfAnyKindIsDrawnAsItIs) {
    doxcrunch::SourceError fault;
    const std::string source_path = DOXVIEW_SOURCE_DIR "/data/menu.screen";
    const auto menu =
        doxcrunch::parse_source(testing_support::read_file(source_path), source_path, fault);
    ASSERT_TRUE(menu) << fault.text();
    // The other kinds are all made here from the parsed source, so they cannot drift from it when
    // the menu is edited.
    const std::vector<std::uint8_t> crunched = format::encode(*menu, format::ImageForm::kShortest);
    const std::vector<std::uint8_t> ansi = format::encode_ansi(*menu, "menu", 437).bytes;
    std::string pairs;
    for (const format::Cell& cell : menu->cells) {
        // A .BIN has no way to say that a cell was not written, so such a cell becomes a space in
        // light grey on black, 0x07.
        pairs += static_cast<char>(cell.written ? cell.character : ' ');
        pairs += static_cast<char>(cell.written ? cell.attribute : 0x07);
    }
    // The length is given because the header contains zero bytes, at which a string built from the
    // literal alone would end. It is the four letters, 0x1A, the width 80 and height 25 as two
    // bytes each, low byte first, the font height 16 and a flags byte of 0: 11 bytes.
    const std::string xbin = std::string("XBIN\x1a\x50\x00\x19\x00\x10\x00", 11) + pairs;
    // Two names differ only in case: menu.bin is the crunched image and menu.BIN the bare
    // character and attribute pairs. Within this test the variable hides the fixture's files()
    // method.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"menu.bin", std::string(crunched.begin(), crunched.end())},
        {"menu.ans", std::string(ansi.begin(), ansi.end())},
        {"menu.BIN", pairs},
        {"menu.xb", xbin},
    };
    const Picture expected = shot("", "program.png");
    const Result drawn = doxshot({"--screen", source_path, "-o", folder + "/source.png"});
    ASSERT_EQ(drawn.status, 0) << drawn.error;
    std::string error;
    const Picture source = doxshot::read_png(folder + "/source.png", error);
    // The program's menu differs only under its highlight bars.
    int differing = 0;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Rows and columns count from 0 here. Both menu lines are left out, so the check does
            // not depend on which of them is highlighted.
            const bool bar = (row == 17 || row == 18) && column >= 27 && column <= 48;
            if (!bar &&
                cell_background(source, column, row) != cell_background(expected, column, row)) {
                ++differing;
            }
        }
    }
    // The cells are counted and checked once, so a wrong screen gives one failure and not up to
    // 2000.
    EXPECT_EQ(differing, 0);
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
        const Result result =
            doxshot({"--screen", folder + "/" + name, "-o", folder + "/" + name + ".png"});
        ASSERT_EQ(result.status, 0) << result.error;
        const Picture picture = doxshot::read_png(folder + "/" + name + ".png", error);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print the bytes of both
        // pictures.
        EXPECT_TRUE(picture.rgb == source.rgb);
    }

    std::ofstream(folder + "/bad.screen") << "characters:\n|\u20ac|\n|\u20ac|\n";
    const Result bad = doxshot({"--screen", folder + "/bad.screen", "-o", folder + "/bad.png"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.error,
              folder + "/bad.screen:2:2: '\u20ac' (U+20AC) is not a code page 437 character\n" +
                  folder + "/bad.screen:3:2: '\u20ac' (U+20AC) is not a code page 437 character\n" +
                  folder +
                  "/bad.screen:4:1: characters: holds 2 rows from line 1; a screen has 25\n");
    EXPECT_FALSE(std::filesystem::exists(folder + "/bad.png"));
    const Result usage =
        doxshot({"--screen", source_path, "--keys", "Down", "-o", folder + "/x.png"});
    // With --screen no program runs that could take keys, so --keys beside it is a usage fault,
    // status 2, where a faulty screen file gives 1.
    EXPECT_EQ(usage.status, 2);
}

TEST_F(DoxshotRun, ABrandedReaderShowsItsOwnScreensWhateverTheLengthOfItsText) {
    // A text for block 1 and one for the extended document, each packed
    // with the example almanac's screens: the menu, and the farewell line
    // once the program has ended, are the reader's, not the built-in ones.
    const std::string example = DOXVIEW_SOURCE_DIR "/docs/example";
    const std::string farewell = testing_support::read_file(example + "/farewell.txt");
    // 3 lines fit block 1, while 5000 need the extended document.
    for (const int lines : {3, 5000}) {
        const std::string text = folder + "/almanac-" + std::to_string(lines) + ".txt";
        std::ofstream out(text);
        for (int line = 1; line <= lines; ++line) {
            out << "Tide table, line " << line << "\n";
        }
        // The stream stays in scope during the packing, so it has to be closed by hand for doxpack
        // to find the last lines.
        out.close();
        const std::string reader = folder + "/almanac-" + std::to_string(lines);
        std::string pack;
        // The words are quoted because the farewell contains spaces. It is cut at its first line
        // feed, which belongs to the file and not to the line shown.
        for (const std::string& word :
             {std::string(DOXVIEW_BINARY_DIR) + "/doxpack", std::string("--into"),
              std::string(DOXVIEW_BINARY_DIR) + "/doxview", std::string("--menu"),
              example + "/menu.screen", std::string("--closing"), example + "/closing.screen",
              std::string("--farewell"), farewell.substr(0, farewell.find('\n')), text,
              std::string("-o"), reader}) {
            pack += "'";
            pack += word;
            pack += "' ";
        }
        ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
        // Hides the fixture's shot() and returns the screen as text. The colour codes are removed
        // because one inside a phrase would keep find() from seeing it. The calls write to the
        // same file, and each reads it back before the next.
        const auto shot = [&](const std::string& keys) {
            const std::string picture = folder + "/shot.ans";
            const Result result =
                doxshot({"--reader", reader, "--keys", keys, "--ansi", "-o", picture});
            EXPECT_EQ(result.status, 0) << result.error;
            // The text of the screen, its colours taken out.
            return std::regex_replace(testing_support::read_file(picture),
                                      std::regex("\x1b\\[[0-9;]*m"), "");
        };
        const std::string menu = shot("Down");
        EXPECT_NE(menu.find("Save as ASCII.DOX"), std::string::npos) << lines << " lines:\n"
                                                                     << menu;
        // The branded menu must replace the built-in one, so a phrase of the built-in menu has to
        // be gone as well.
        EXPECT_EQ(menu.find("Use our own viewer"), std::string::npos) << lines << " lines";
        const std::string viewer = shot("Enter");
        EXPECT_NE(viewer.find("Tide table, line 1"), std::string::npos) << lines << " lines";
        // Enter opens the viewer, Esc leaves it and the last Enter ends the program.
        const std::string end = shot("Enter Esc Enter");
        EXPECT_NE(end.find("Fair winds from the Tidewell keepers!"), std::string::npos)
            << lines << " lines:\n"
            << end;
    }
}

TEST_F(DoxshotRun, FaultsAreOneLineWithTheirStatusAndLeaveNoFile) {
    const std::string not_a_reader = folder + "/plain.txt";
    std::ofstream(not_a_reader) << "just text\n";
    // A rename over a FIFO (or, as root, a device such as /dev/null) would
    // put the picture in its place.
    const std::string fifo = folder + "/pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nor may the picture take the place of the reader it shows.
    const std::string reader = folder + "/reader";
    // A copy is used because one case names the reader as its own output; should the refusal fail,
    // the build's own doxview is not what gets overwritten.
    std::filesystem::copy_file(std::string(DOXVIEW_BINARY_DIR) + "/doxview", reader);
    const auto reader_size = std::filesystem::file_size(reader);
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string message;
    };
    const std::string out = folder + "/out.png";
    // Faults in the command line end with this hint and status 2. Faults met while reading or
    // writing files have status 1 and their one line alone.
    const std::string try_help = "\nTry 'doxshot --help'.\n";
    const std::vector<Case> cases = {
        {{"--keys", "Enter Jump", "-o", out},
         2,
         "doxshot: --keys: unknown key name 'Jump'" + try_help},
        {{"--keys", "Enter"}, 2, "doxshot: no output file: give -o FILE" + try_help},
        {{"--frames", "-o", out}, 2, "doxshot: unknown option '--frames'" + try_help},
        {{"--scale", "0", "-o", out},
         2,
         "doxshot: --scale takes a whole number from 1 to 16" + try_help},
        {{"--scale=17", "-o", out},
         2,
         "doxshot: --scale takes a whole number from 1 to 16" + try_help},
        {{"-o"}, 2, "doxshot: -o needs a value" + try_help},
        {{"-o", out, "picture.png"}, 2, "doxshot: unexpected argument 'picture.png'" + try_help},
        {{"--reader", not_a_reader, "-o", out},
         1,
         "doxshot: " + not_a_reader +
             ": this file is not a doxview reader (no document area found)\n"},
        {{"--reader", folder + "/missing", "-o", out},
         1,
         "doxshot: cannot read " + folder + "/missing: No such file or directory\n"},
        {{"-o", folder + "/no/such/folder.png"},
         1,
         "doxshot: cannot create " + folder + "/no/such/folder.png: No such file or directory\n"},
        {{"-o", folder},
         1,
         "doxshot: " + folder + " is a directory; the output must be a regular file\n"},
        {{"--reader", reader, "-o", reader},
         1,
         "doxshot: " + reader + " is the input; write the result to another file\n"},
        {{"-o", fifo}, 1, "doxshot: " + fifo + " is a FIFO; the output must be a regular file\n"},
        // An endless device is read no further than any reader could be.
        {{"--reader", "/dev/zero", "-o", out},
         1,
         "doxshot: /dev/zero: over 576 MiB; this file is not a doxview reader\n"},
        {{"--every", "-o", "-"},
         2,
         "doxshot: --every writes one file per key: -o - is one stream" + try_help},
        // The numbered pictures are named after the output's file name.
        {{"--every", "-o", folder + "/"},
         2,
         "doxshot: --every names its pictures after -o FILE; " + folder + "/ names no file" +
             try_help},
    };
    for (const Case& test : cases) {
        const Result result = doxshot(test.arguments);
        EXPECT_EQ(result.status, test.status) << test.message;
        EXPECT_EQ(result.error, test.message);
        // Looked at after each case, so the case that leaves out.png or a temporary file behind is
        // the one that fails.
        EXPECT_EQ(files(), (std::set<std::string>{"plain.txt", "pipe.png", "reader"}))
            << test.message;
    }
    // The reader named as its own output must still have its size, and the FIFO must still be a
    // FIFO and not a PNG of that name.
    EXPECT_EQ(std::filesystem::file_size(reader), reader_size);
    struct stat status {};
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // The program runs in a scratch folder under TMPDIR, which may name a
    // folder that is not there.
    const char* old_temporary = std::getenv("TMPDIR");
    // Copied before TMPDIR is changed, because setenv may invalidate the pointer getenv returned.
    const std::string saved = old_temporary != nullptr ? old_temporary : "";
    ::setenv("TMPDIR", (folder + "/gone").c_str(), 1);
    const Result result = doxshot({"-o", out});
    // Restored before the checks, so that later tests in this process get the old folder whatever
    // happens here. A variable that was not set is removed again, as an empty one would not be the
    // same.
    if (old_temporary != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.error, "doxshot: cannot make a scratch folder in " + folder +
                                "/gone: No such file or directory\n");
    EXPECT_EQ(files(), (std::set<std::string>{"plain.txt", "pipe.png", "reader"}));
}

TEST_F(DoxshotRun, DashWritesThePictureOrTheTextToStandardOutput) {
    const Picture file = shot("Enter Down", "file.png");
    // The option starts with a space because it is appended to the command as it stands.
    for (const std::string ansi : {"", " --ansi"}) {
        const std::string captured = folder + "/captured";
        // The command runs inside the scratch folder, so that a doxshot taking "-" for a file name
        // would leave its file there, where the check below finds it. The doxshot() helper is not
        // used, since it does not capture standard output.
        std::string command = "cd '" + folder;
        command += "' && '" DOXVIEW_BINARY_DIR "/doxshot' --keys 'Enter Down'";
        command += ansi;
        command += " -o - >'" + captured + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_FALSE(std::filesystem::exists(folder + "/-")) << ansi;
        if (ansi.empty()) {
            std::string error;
            EXPECT_TRUE(doxshot::read_png(captured, error) == file) << error;
        } else {
            std::ifstream in(captured);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            // The text has one line feed for each of the 25 rows, so a message mixed into the
            // stream would change the count.
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25) << text;
        }
    }
}

TEST(DoxshotScreens, OnlyTheScreensWrittenAreKept) {
    // Without --every a script keeps one screen, not one per key.
    for (const bool every : {true, false}) {
        std::string error;
        doxshot::ScriptConsole machine(doxshot::parse_keys("a b c d", error), every);
        ASSERT_EQ(error, "");
        try {
            // The loop has no end of its own: when the four keys are used up, next_key() throws
            // InputsUsedUp, which is the expected way out.
            for (;;) {
                machine.next_key(true);
            }
        } catch (const doxshot::InputsUsedUp&) {
        }
        // Called once more after the keys have run out, to take the screen the script ended on.
        // With every key kept, the four keys give four snapshots, this one included; otherwise it
        // is the single one.
        machine.record();
        EXPECT_EQ(machine.snapshots.size(), every ? 4u : 1u) << every;
    }
}

// A list of pictures (docs/screens/screens.txt, docs/example/screens.txt):
// each line names a picture and the keys doxshot types before taking it.
std::vector<std::pair<std::string, std::string>> picture_list(const std::string& path) {
    std::ifstream list(path);
    // A list that cannot be opened gives no pictures; the caller then also fails, as the names it
    // collects do not match.
    EXPECT_TRUE(list) << path;
    std::vector<std::pair<std::string, std::string>> pictures;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string name;
        words >> name;
        std::string keys;
        // Everything after the name is the script, with its leading space, which parse_keys skips.
        // A line with a name alone gives an empty script, the program's first screen.
        std::getline(words, keys);
        pictures.emplace_back(name, keys);
    }
    return pictures;
}

// The pictures in the README are the program's screens as it draws them
// now: each is made again from its keys and compared pixel by pixel (a PNG
// written by another libpng may differ in its bytes, not in its pixels).
// The branded example's are made from a reader packed from docs/example.
TEST_F(DoxshotRun, TheReadmePicturesShowTheProgramAsItIs) {
    const std::string example = std::string(DOXVIEW_SOURCE_DIR) + "/docs/example";
    const std::string reader = folder + "/almanac";
    std::string farewell = testing_support::read_file(example + "/farewell.txt");
    // pop_back() on an empty string is undefined, so an empty farewell file is passed on as it is.
    if (!farewell.empty()) {
        farewell.pop_back();  // its line feed
    }
    const std::string binaries = DOXVIEW_BINARY_DIR;
    const auto packed = testing_support::run_program(
        binaries + "/doxpack", {"--into", binaries + "/doxview", example + "/almanac.txt", "--menu",
                                example + "/menu.screen", "--closing", example + "/closing.screen",
                                "--farewell", farewell, "-o", reader});
    // The second set of pictures is made from this reader, so nothing below makes sense without
    // it.
    ASSERT_EQ(packed.status, 0) << packed.error;
    const struct {
        const char* folder;
        std::vector<std::string> options;
        std::set<std::string> names;
    } sets[] = {
        {"docs/screens", {}, {"menu.png", "viewer.png", "search.png", "closing.png"}},
        {"docs/example",
         {"--reader", reader},
         {"menu.png", "viewer.png", "closing.png", "farewell.png"}},
    };
    for (const auto& set : sets) {
        const std::string screens = std::string(DOXVIEW_SOURCE_DIR) + "/" + set.folder;
        std::set<std::string> names;
        for (const auto& [name, keys] : picture_list(screens + "/screens.txt")) {
            // Recorded before the picture is read, so a picture that is listed but unreadable
            // fails for that reason and not a second time as a missing name.
            names.insert(name);
            SCOPED_TRACE(std::filesystem::path(screens) / name);
            std::string error;
            const Picture committed =
                doxshot::read_png((std::filesystem::path(screens) / name).string(), error);
            EXPECT_EQ(error, "");
            if (!error.empty()) {
                continue;
            }
            EXPECT_TRUE(shot(keys, name, set.options) == committed)
                << set.folder << "/" << name
                << " no longer shows the program; run make screenshots";
        }
        // The loop checks only what the list names. This comparison catches a picture that was
        // dropped from the list or added to it without being entered in the table above.
        EXPECT_EQ(names, set.names);
    }
}

}  // namespace
