#pragma once

#include <cstdint>

// The PC keyboard delivers an extended key as 0 followed by its scan code;
// these are the scan codes the terminal can deliver.
namespace console {

constexpr std::uint8_t kScanF1 = 59;  // F1-F10 are 59-68
constexpr std::uint8_t kScanF11 = 133;
constexpr std::uint8_t kScanF12 = 134;
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanUp = 72;
constexpr std::uint8_t kScanPageUp = 73;
constexpr std::uint8_t kScanLeft = 75;
constexpr std::uint8_t kScanRight = 77;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanPageDown = 81;
constexpr std::uint8_t kScanInsert = 82;
constexpr std::uint8_t kScanDelete = 83;
constexpr std::uint8_t kScanBackTab = 15;
constexpr std::uint8_t kScanCtrlAt = 3;  // Ctrl-@ / Ctrl-Space: the NUL key
constexpr std::uint8_t kScanAltBackspace = 14;
constexpr std::uint8_t kScanAltEnter = 28;
constexpr std::uint8_t kScanAltTab = 165;
constexpr std::uint8_t kScanAltDigit1 = 120;  // Alt+1..9, 0, -, = are 120-131
// F1-F10 with a modifier held; with more than one, Alt counts before Ctrl
// and Ctrl before Shift, as on the PC.
constexpr std::uint8_t kScanShiftF1 = 84;  // Shift+F1..F10 are 84-93
constexpr std::uint8_t kScanCtrlF1 = 94;   // Ctrl+F1..F10 are 94-103
constexpr std::uint8_t kScanAltF1 = 104;   // Alt+F1..F10 are 104-113
// The cursor and page keys with Ctrl held.
constexpr std::uint8_t kScanCtrlLeft = 115;
constexpr std::uint8_t kScanCtrlRight = 116;
constexpr std::uint8_t kScanCtrlEnd = 117;
constexpr std::uint8_t kScanCtrlPageDown = 118;
constexpr std::uint8_t kScanCtrlHome = 119;
constexpr std::uint8_t kScanCtrlPageUp = 132;
constexpr std::uint8_t kScanCtrlUp = 141;
constexpr std::uint8_t kScanCtrlDown = 145;
// The letter keys, a to z, as the keyboard sends them with Alt held (rows
// Q..P 16-25, A..L 30-38, Z..M 44-50).
constexpr std::uint8_t kScanAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace console
