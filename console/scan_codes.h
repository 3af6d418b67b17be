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
// The letter keys, a to z, as the keyboard sends them with Alt held (rows
// Q..P 16-25, A..L 30-38, Z..M 44-50).
constexpr std::uint8_t kScanAltLetter[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};

}  // namespace console
