#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/virtual/virtual_console.h"
#include "screen/window.h"
#include "viewer/document.h"
#include "viewer/search_state.h"
#include "viewer/viewer_screen.h"

namespace testing_support {

// An extended key as the console delivers it: 0, then the scan code.
std::string extended(std::uint8_t scan_code);
// `piece` written `count` times one after another.
std::string repeat(const std::string& piece, int count);

// `count` document lines that differ from their neighbours in text and in
// length (every seventh one empty, box drawing in others), for documents of
// any length built at test time.
std::vector<std::string> counted_lines(int count);

// The UTF-8 a terminal sends when the user types code page 437 character
// `code` (255, which shows as a blank, is the no-break space).
std::string typed_cp437(std::uint8_t code);
// `text` as a terminal sends it when the user pastes it (bracketed paste).
std::string pasted(const std::string& text);
// What the terminal console queues for the keyboard when `bytes` come from
// the terminal: its key decoder's BIOS key bytes, a lone Esc settled as the
// time-out would.
std::string terminal_keys(const std::string& bytes);

// A fresh, empty folder in the build tree for the running test alone; ctest
// runs tests in parallel, so no two tests may share one.
std::string scratch_folder();

// The bytes as decimal numbers, each followed by a space, for failure
// messages that show a byte string.
std::string decimal_bytes(const std::vector<std::uint8_t>& bytes);

// The whole content of the file at `path`, or "" when it cannot be read.
std::string read_file(const std::string& path);

// The screen buffer (character, attribute per cell) that the stored screen
// data/NAME.screen leaves on a screen cleared to spaces on
// `cleared_attribute`, read from its source by the screen-source parser:
// a description of the screen that owns nothing to the program's decoder.
std::vector<std::uint8_t> screen_from_source(const std::string& name,
                                             std::uint8_t cleared_attribute);

// Every unit test that touches the console starts from a fresh virtual
// machine: screen zeroed, no keys, all save slots free, the heap working,
// program-wide settings at their start values.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the viewer's page and status windows (`viewer_windows`), where
    // the main sequence puts them; they last until the test's TearDown.
    void use_viewer_windows();

    // Packs `lines` (code page 437 bytes) and makes them the document.
    void load_document(const std::vector<std::string>& lines);
    // Makes `lines` the document as a line table, the form that carries
    // documents beyond a stock block's 64 KiB, laid out here in memory.
    void load_line_table(const std::vector<std::string>& lines);

    // Row `row` (1-25) as UTF-8 text of its glyphs, or its attributes as
    // two hex digits per cell, columns `from` to `to`.
    std::string text(int row, int from = 1, int to = console::kColumns) const;
    std::string attributes(int row, int from = 1, int to = console::kColumns) const;
    // The same attribute `count` times, in the form attributes() gives.
    static std::string repeat_attribute(std::uint8_t attribute, int count);
    // The whole screen buffer, character and attribute per cell.
    static std::string screen_bytes();

    console::VirtualConsole machine;
    std::vector<std::uint8_t> document_block;
    std::string table_text;                   // a line table's text once loaded
    std::vector<std::uint32_t> table_starts;  // and its line starts
    viewer::Document document;                // over one of them once loaded
    screen::TextWindow text_window{};
    screen::TextWindow status_window{};
    viewer::ViewerScreen viewer_windows{text_window, status_window};
    // The search settings as the main sequence keeps them for a run; each
    // SetUp starts them afresh.
    viewer::SearchState search;
};

}  // namespace testing_support
