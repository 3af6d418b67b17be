#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/screen_image.h"
#include "format/screens_area.h"
#include "text/intake.h"

// The screens a reader shows around its document: the opening menu, the
// closing screen and the farewell line. doxpack takes them as screen
// sources (the format doxcrunch reads), crunched images or ANSI art, checks them for
// what the program needs of them, and stores them in the reserved screens
// area in the form of the program's own stored images, so that a screen
// taken back out with --extract-screens crunches to the very same bytes.
namespace doxpack {

enum class ScreenRole { menu, closing };

// The options that give a reader its own screens, and the page its title
// and language. An empty path or a farewell not given keeps what the reader
// already holds.
struct BrandOptions {
    std::string menu;
    std::string closing;
    std::optional<std::string> farewell;
    // The line the reader ends with when ASCII.DOX cannot be written.
    std::optional<std::string> export_error;
    std::optional<std::string> title;
    std::string lang;
    // How the farewell line is taken in: as the text is, with
    // --ascii-punctuation and --fold.
    bool ascii_punctuation = false;
    bool fold = false;

    bool screens_given() const {
        return !menu.empty() || !closing.empty() || farewell || export_error;
    }
};

// What went wrong with the screens, one line each; warnings do not stop the
// packing.
struct ScreenReport {
    std::vector<std::string> faults;
    std::vector<std::string> warnings;
};

// The crunched bytes, in the stored form, of the screen in `bytes` (a
// screen source, a crunched image or ANSI art, as doxcrunch tells them),
// named `file` in the messages; nothing when it cannot serve as `role`,
// the faults added to `report`.
// A source's characters are taken into code page `code_page`; a crunched
// image's and ANSI art's bytes are taken as that code page's.
std::optional<std::vector<std::uint8_t>> load_screen(std::string_view bytes,
                                                     const std::string& file, ScreenRole role,
                                                     ScreenReport& report,
                                                     int code_page = format::kDefaultCodePage);

// The first fault of a crunched image the program could not show as it is:
// a run code cut short by the end, or a cell written past the screen.
std::optional<std::string> crunched_fault(std::span<const std::uint8_t> bytes);

// The farewell line `text` (UTF-8, with pipe colour codes) in code page
// `code_page`, or nothing with its faults, named `name`:1:COLUMN, in
// `report`. A character the code page lacks is written as the text would
// be with --ascii-punctuation and --fold (`options`), or refused with the
// text's message.
std::optional<std::string> load_farewell(std::string_view text, const std::string& name,
                                         ScreenReport& report,
                                         int code_page = format::kDefaultCodePage,
                                         const BrandOptions& options = {});

// `stored` with the screens that `options` gives put in their place, in
// code page `code_page`: files are read, checked and crunched, and what the
// reader keeps of its own is moved into that code page; nothing when any
// fault was found (a character the code page lacks among them), every one
// of them in `report`.
std::optional<format::StoredScreens> replace_screens(format::StoredScreens stored,
                                                     const BrandOptions& options,
                                                     ScreenReport& report,
                                                     int code_page = format::kDefaultCodePage);

// Counts the characters beyond ASCII of the screens a reader will show:
// those `options` gives as sources and the farewell line as written, and
// what `stored` keeps, for choosing a code page.
void count_screen_characters(const format::StoredScreens& stored, const BrandOptions& options,
                             text::CharacterCounts& counts);

// A C++ source defining format::g_screens_area with `area` as its bytes.
std::string screens_area_source(std::span<const std::uint8_t> area);

// The three files --extract-screens writes, and what goes in each: the two
// screens as sources doxcrunch crunches back to the stored bytes, and the
// farewell line as UTF-8 text ended by a line feed.
constexpr const char* kMenuSourceFile = "menu.screen";
constexpr const char* kClosingSourceFile = "closing.screen";
constexpr const char* kFarewellFile = "farewell.txt";

// The export's failure line, as UTF-8 text ended by a line feed, when the
// reader has one of its own.
constexpr const char* kExportErrorFile = "export-error.txt";

struct ExtractedScreens {
    std::string menu;
    std::string closing;
    std::string farewell;
    std::string export_error;  // empty when the reader has none
};

// The export's failure line `text`, or nothing with the fault in `report`:
// one line of printable ASCII, at most 79 characters, since the program
// writes it to standard output as it ends, whatever the terminal's
// character set.
std::optional<std::string> load_export_error(std::string_view text, ScreenReport& report);

ExtractedScreens extract_screens(const format::StoredScreens& stored);

// --extract-screens --ansi writes the two screens as ANSI files with a
// SAUCE record, for an ANSI-art editor, which doxpack packs back to the
// same stored bytes; the farewell line as above.
constexpr const char* kMenuAnsiFile = "menu.ans";
constexpr const char* kClosingAnsiFile = "closing.ans";

// The screens as ANSI files; nothing when a screen holds a character an
// ANSI file cannot carry, which `error` names with its row and column.
std::optional<ExtractedScreens> extract_screens_ansi(const format::StoredScreens& stored,
                                                     std::string& error);

}  // namespace doxpack
