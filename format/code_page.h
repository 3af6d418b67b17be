#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace format {

// The code page of a reader that records none: the PC's own.
constexpr int kDefaultCodePage = 437;

// Every code page a reader can carry, in the order that settles a tie when
// doxpack and doxview choose one for a text: the PC's own first, then by how
// many people wrote in each.
constexpr int kCodePages[] = {437, 850, 852, 866, 737,  857, 775, 865,
                              861, 860, 863, 855, 1125, 869, 858};

bool is_code_page(int number);

// The code page a name gives: "866", "cp866" and "IBM866" alike, in any
// case; nothing for a code page a reader cannot carry.
std::optional<int> parse_code_page(std::string_view name);

// The name iconv knows the code page by ("IBM866", "CP1125").
std::string code_page_iconv_name(int page);

// "437, 737, 775, ..." in numeric order, for messages.
std::string code_page_list();

// The Unicode character that byte `code` is in code page `page`, or 0
// where the code page has none. 1-31 and 127 are the PC's control glyphs
// (U+263A for 1, U+2302 for 127); 0 is a space; the no-break space is
// U+00A0.
char32_t code_page_character(int page, std::uint8_t code);

// What a text screen shows for byte `code`: its character, with a space for
// 0, the no-break space and the bytes the code page leaves unassigned.
char32_t code_page_glyph(int page, std::uint8_t code);

// The byte for a Unicode character in code page `page`, or -1 when the code
// page has no such character. The control glyphs give their codes (U+263A
// is 1); the C0 controls themselves give -1.
int unicode_to_code_page(int page, char32_t code_point);

// The byte that shows `code_point` in a document line: none when the code
// page lacks it or has it only among the control codes (a line holds no
// byte below 32 and no 127).
std::optional<std::uint8_t> printable_in_code_page(int page, char32_t code_point);

// The byte a case-blind search compares for `code`: its lower-case letter
// when the code page holds one, else the byte itself. Code page 437 folds
// A-Z only, as the reader always has; 857 pairs I with ı and İ with i.
std::uint8_t fold_case(int page, std::uint8_t code);

// Whether byte `code` (128-255) is a letter of code page `page`.
bool is_code_page_letter(int page, std::uint8_t code);

// A printable ASCII stand-in for byte `code`, for terminals whose locale
// is not UTF-8: code page 437's stand-ins for every character 437 has too
// (box lines - | +, blocks #, shades . : %, é as e), "?" for the rest.
char code_page_to_ascii(int page, std::uint8_t code);

}  // namespace format
