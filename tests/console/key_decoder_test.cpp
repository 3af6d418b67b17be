#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "format/cp437.h"
#include "tests/support/fixture.h"

namespace {

using console::decode_input;
using console::DecodedInput;
using console::KeyDecoder;
using console::MouseReport;
using Keys = std::vector<std::uint8_t>;

// The input of a case, readable: ESC as \e, other unprintable bytes in hex.
std::string shown(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0x1B) {
            out += "\\e";
        } else if (b < 0x20 || b >= 0x7F) {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::string shown(const Keys& keys) {
    std::string out;
    for (const std::uint8_t k : keys) {
        out += std::to_string(k) + " ";
    }
    return out;
}

struct Result {
    Keys keys;
    std::vector<MouseReport> mouse;
};

// As the terminal console does it: decode what is there; if it ends inside a
// sequence and nothing more comes, settle it at the time-out.
Result decode_all(const std::string& bytes, KeyDecoder& decoder) {
    Result result;
    std::string pending = bytes;
    for (bool at_timeout : {false, true}) {
        const DecodedInput decoded =
            decode_input(decoder, reinterpret_cast<const std::uint8_t*>(pending.data()),
                         pending.size(), at_timeout);
        result.keys.insert(result.keys.end(), decoded.keys.begin(), decoded.keys.end());
        result.mouse.insert(result.mouse.end(), decoded.mouse.begin(), decoded.mouse.end());
        pending.erase(0, decoded.consumed);
        if (pending.empty()) {
            break;
        }
    }
    EXPECT_TRUE(pending.empty()) << "left over after the time-out: " << shown(pending);
    return result;
}

Result decode_all(const std::string& bytes) {
    KeyDecoder decoder;
    return decode_all(bytes, decoder);
}

// The same bytes arriving one at a time, as over a slow line.
Result decode_byte_by_byte(const std::string& bytes) {
    Result result;
    KeyDecoder decoder;
    std::string pending;
    for (const char c : bytes) {
        pending += c;
        const DecodedInput decoded = decode_input(
            decoder, reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size(), false);
        result.keys.insert(result.keys.end(), decoded.keys.begin(), decoded.keys.end());
        result.mouse.insert(result.mouse.end(), decoded.mouse.begin(), decoded.mouse.end());
        pending.erase(0, decoded.consumed);
    }
    const DecodedInput decoded = decode_input(
        decoder, reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size(), true);
    result.keys.insert(result.keys.end(), decoded.keys.begin(), decoded.keys.end());
    result.mouse.insert(result.mouse.end(), decoded.mouse.begin(), decoded.mouse.end());
    return result;
}

Keys ext(std::uint8_t scan) {
    return {0, scan};
}

struct KeyCase {
    std::string bytes;
    Keys keys;
};

// A paste of `count` characters cycling through the alphabet, with line
// ends among them, and the keys it types: its first kLongestPaste letters.
std::string long_paste(std::size_t count) {
    std::string bytes = "\x1b[200~\r\n";
    for (std::size_t i = 0; i < count; ++i) {
        bytes += static_cast<char>('a' + i % 26);
        if (i % 70 == 69) {
            bytes += "\r\n";
        }
    }
    return bytes + "\x1b[201~";
}

Keys long_paste_keys(std::size_t count) {
    Keys keys;
    for (std::size_t i = 0; i < count && i < console::kLongestPaste; ++i) {
        keys.push_back(static_cast<std::uint8_t>('a' + i % 26));
    }
    return keys;
}

Keys joined(Keys first, const Keys& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Every key sequence the terminals in use send, with what the PC keyboard
// would have given.
const std::vector<KeyCase> kKeyCases = {
    // xterm, normal and application cursor mode; tmux and screen send these too.
    {"\x1b[A", ext(72)},
    {"\x1b[B", ext(80)},
    {"\x1b[C", ext(77)},
    {"\x1b[D", ext(75)},
    {"\x1bOA", ext(72)},
    {"\x1bOB", ext(80)},
    {"\x1bOC", ext(77)},
    {"\x1bOD", ext(75)},
    {"\x1b[H", ext(71)},
    {"\x1bOH", ext(71)},
    {"\x1b[1~", ext(71)},
    {"\x1b[7~", ext(71)},
    {"\x1b[F", ext(79)},
    {"\x1bOF", ext(79)},
    {"\x1b[4~", ext(79)},
    {"\x1b[8~", ext(79)},
    {"\x1b[5~", ext(73)},
    {"\x1b[6~", ext(81)},
    {"\x1b[2~", ext(82)},
    {"\x1b[3~", ext(83)},
    // Function keys: xterm SS3, VT220/rxvt/PuTTY numbers, the Linux console.
    {"\x1bOP", ext(59)},
    {"\x1bOQ", ext(60)},
    {"\x1bOR", ext(61)},
    {"\x1bOS", ext(62)},
    {"\x1b[11~", ext(59)},
    {"\x1b[12~", ext(60)},
    {"\x1b[13~", ext(61)},
    {"\x1b[14~", ext(62)},
    {"\x1b[15~", ext(63)},
    {"\x1b[[A", ext(59)},
    {"\x1b[[B", ext(60)},
    {"\x1b[[C", ext(61)},
    {"\x1b[[D", ext(62)},
    {"\x1b[[E", ext(63)},
    {"\x1b[17~", ext(64)},
    {"\x1b[18~", ext(65)},
    {"\x1b[19~", ext(66)},
    {"\x1b[20~", ext(67)},
    {"\x1b[21~", ext(68)},
    {"\x1b[23~", ext(133)},
    {"\x1b[24~", ext(134)},
    // A modified key is the PC's own key where the PC has one: Shift, Ctrl
    // and Alt with F1-F10 (Alt before Ctrl before Shift), Ctrl with the
    // cursor and page keys. Every other modified key reads as itself.
    {"\x1b[1;2P", ext(84)},      // Shift+F1
    {"\x1b[1;5P", ext(94)},      // Ctrl+F1
    {"\x1b[1;3Q", ext(105)},     // Alt+F2
    {"\x1b[1;9Q", ext(105)},     // Meta+F2, taken for Alt
    {"\x1b[1;6P", ext(94)},      // Ctrl+Shift+F1
    {"\x1b[1;7Q", ext(105)},     // Ctrl+Alt+F2
    {"\x1b[12;2~", ext(85)},     // Shift+F2
    {"\x1b[15;2~", ext(88)},     // Shift+F5
    {"\x1b[21;5~", ext(103)},    // Ctrl+F10
    {"\x1b[21;3~", ext(113)},    // Alt+F10
    {"\x1bO5P", ext(94)},        // older xterm Ctrl+F1
    {"\x1bO1;2Q", ext(85)},      // Shift+F2 with both numbers after ESC O
    {"\x1b[11^", ext(94)},       // rxvt Ctrl+F1
    {"\x1b[12@", ext(95)},       // rxvt Ctrl+Shift+F2
    {"\x1b\x1bOP", ext(104)},    // rxvt Alt+F1
    {"\x1b\x1b[12~", ext(105)},  // rxvt Alt+F2
    {"\x1b\x1b[[A", ext(104)},   // Alt+F1, Linux console sequence
    {"\x1b[1;5D", ext(115)},     // Ctrl+Left
    {"\x1b[1;5C", ext(116)},     // Ctrl+Right
    {"\x1b[1;5F", ext(117)},     // Ctrl+End
    {"\x1b[6;5~", ext(118)},     // Ctrl+PgDn
    {"\x1b[1;5H", ext(119)},     // Ctrl+Home
    {"\x1b[5;5~", ext(132)},     // Ctrl+PgUp
    {"\x1b[1;5A", ext(141)},     // Ctrl+Up
    {"\x1b[1;5B", ext(145)},     // Ctrl+Down
    {"\x1b[8^", ext(117)},       // rxvt Ctrl+End
    {"\x1b[5^", ext(132)},       // rxvt Ctrl+PgUp
    {"\x1bOb", ext(145)},        // rxvt Ctrl+Down
    {"\x1bOa", ext(141)},        // rxvt Ctrl+Up
    {"\x1b[1;2B", ext(80)},      // Shift+Down
    {"\x1b[1;3H", ext(71)},      // Alt+Home
    {"\x1b[5;3~", ext(73)},      // Alt+PgUp
    {"\x1b[1;7A", ext(72)},      // Ctrl+Alt+Up
    {"\x1b[3;5~", ext(83)},      // Ctrl+Del
    {"\x1b[23;2~", ext(133)},    // Shift+F11
    {"\x1b[2$", ext(82)},        // rxvt Shift+Ins
    {"\x1b[a", ext(72)},         // rxvt Shift+Up
    {"\x1b\x1b[A", ext(72)},     // rxvt Alt+Up
    {"\x1b\x1b[6~", ext(81)},    // rxvt Alt+PgDn
    {"\x1b[1;1P", ext(59)},      // no modifier said as 1
    {"\x1b[1;P", ext(59)},       // and left out
    // A modifier no terminal sends makes no key at all.
    {"\x1b[1;99P", {}},
    {"\x1b[1;0Q", {}},
    {"\x1b[1;17A", {}},
    {"\x1b[15;99~", {}},
    {"\x1bO99P", {}},
    {"\x1b[1;99Px", {'x'}},  // and what follows is read as before
    {"\x1b[1;99P\x1b[A", ext(72)},
    {"\x1b[Z", ext(15)},  // Shift+Tab
    // Alt with a letter, digit or editing key.
    {"\x1b"
     "a",
     ext(30)},
    {"\x1bq", ext(16)},
    {"\x1bp", ext(25)},
    {"\x1bz", ext(44)},
    {"\x1bm", ext(50)},
    {"\x1bX", ext(45)},
    {"\x1bO", ext(24)},  // Alt+Shift+O, told from ESC O only by the time-out
    {"\x1b"
     "1",
     ext(120)},
    {"\x1b"
     "0",
     ext(129)},
    {"\x1b\x7f", ext(14)},
    {"\x1b\r", ext(28)},
    // Ordinary keys.
    {"a", {'a'}},
    {"Z~ ", {'Z', '~', ' '}},
    {"\x7f", {8}},
    {"\x08", {8}},
    {"\r", {13}},
    {"\n", {13}},
    {"\x18", {24}},
    {"\t", {9}},
    {std::string("\0", 1), ext(3)},
    // A lone Esc, and two.
    {"\x1b", {27}},
    {"\x1b\x1b", {27, 27}},
    {"\x1b\x1bx", {27, 0, 45}},
    // Keypad in application mode.
    {"\x1bOM", {13}},
    {"\x1bOp\x1bOy\x1bOk", {'0', '9', '+'}},
    // Typed characters outside ASCII are dropped whole; the next key counts.
    {"\xc3\xa9", {}},              // e acute
    {"\xe2\x82\xac", {}},          // euro sign: not in code page 437 either
    {"\xf0\x9f\x98\x80x", {'x'}},  // emoji
    // Bracketed paste types its printable ASCII characters and nothing else:
    // no Enter for its line ends, no Esc, no control keys.
    {"\x1b[200~ab\r\ncd\ne\rf\x1b[201~", {'a', 'b', 'c', 'd', 'e', 'f'}},
    {"\x1b[200~x\x1b[Ay\x1b[201~z", {'x', '[', 'A', 'y', 'z'}},
    {"\x1b[200~a\xc3\xa9\t\x01\x08\x7f\x18"
     "b\x1b[201~",
     {'a', 'b'}},
    {"\x1b[201~q", {'q'}},
    // One paste types at most its first kLongestPaste characters and drops
    // the rest; the next paste and the keys after it count again.
    {long_paste(console::kLongestPaste), long_paste_keys(console::kLongestPaste)},
    {long_paste(5000) + "q", joined(long_paste_keys(5000), {'q'})},
    {long_paste(300) + long_paste(3), joined(long_paste_keys(300), long_paste_keys(3))},
    // A paste whose end never comes: a later lone Esc still works.
    {"\x1b[200~ab", {'a', 'b'}},
};

TEST(KeyDecoder, EveryKnownSequenceGivesItsBiosKey) {
    for (const KeyCase& c : kKeyCases) {
        const Result whole = decode_all(c.bytes);
        EXPECT_EQ(whole.keys, c.keys)
            << "input: " << shown(c.bytes) << " gave " << shown(whole.keys);
        EXPECT_TRUE(whole.mouse.empty()) << "input: " << shown(c.bytes);
    }
}

TEST(KeyDecoder, ByteByByteArrivalGivesTheSameKeys) {
    for (const KeyCase& c : kKeyCases) {
        const Result slow = decode_byte_by_byte(c.bytes);
        EXPECT_EQ(slow.keys, c.keys) << "input: " << shown(c.bytes) << " gave " << shown(slow.keys);
    }
}

TEST(KeyDecoder, KeysRunTogetherAreAllDecoded) {
    std::string all;
    Keys expected;
    for (const KeyCase& c : kKeyCases) {
        // A trailing lone Esc or unfinished paste only settles at the end.
        if (c.bytes == "\x1b" || c.bytes == "\x1b\x1b" || c.bytes == "\x1b[200~ab") {
            continue;
        }
        all += c.bytes;
        expected.insert(expected.end(), c.keys.begin(), c.keys.end());
    }
    EXPECT_EQ(decode_all(all).keys, expected) << "input: " << shown(all);
}

// Sequences nobody should act on are swallowed whole: no stray letters.
TEST(KeyDecoder, UnknownAndBrokenSequencesLeakNothing) {
    const std::vector<KeyCase> cases = {
        {"\x1b[99~q", {'q'}},
        {"\x1b[13;5uq", {'q'}},  // a keyboard protocol's report
        {"\x1b[?1;2cq", {'q'}},  // a device attributes answer
        {"\x1b[>0;276;0cq", {'q'}},
        {"\x1b[Iq\x1b[O", {'q'}},  // focus in and out
        {"\x1b[[Zq", {'q'}},
        {"\x1b[1;5", {}},  // cut off, then the time-out
        {"\x1b[", {}},
        {"\x1b[12\x1b[B", ext(80)},  // a sequence broken by the next one
        {"\x1bO\x1b[A", {0, 24, 0, 72}},
        {"\x1b[M ", {}},       // half an X10 report
        {"\x1b[<0;1", {}},     // half an SGR report
        {"\xff\xfeq", {'q'}},  // bytes that are not UTF-8
        {"\xc3q", {'q'}},      // a lead byte without its tail
        {"\xe2\x94", {}},
        {"\x1b\xc3\xa9q", {'q'}},  // Alt with a non-ASCII character
        {"\x1b.q", {'q'}},
        {"\x1b[" + std::string(300, '1') + "~q", {'q'}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(decode_all(c.bytes).keys, c.keys)
            << "input: " << shown(c.bytes) << " gave " << shown(decode_all(c.bytes).keys);
        EXPECT_EQ(decode_byte_by_byte(c.bytes).keys, c.keys) << "input: " << shown(c.bytes);
    }
}

TEST(KeyDecoder, UnfinishedInputWaitsUnlessTheTimeOutHasCome) {
    for (const std::string bytes : {"\x1b", "\x1b[", "\x1b[1;", "\x1bO", "\x1b[M!", "\xe2\x94",
                                    "\x1b[<35;1", "\x1b\x1b", "\x1b[200~a\x1b[20"}) {
        KeyDecoder decoder;
        const DecodedInput decoded = decode_input(
            decoder, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), false);
        EXPECT_TRUE(decoded.incomplete) << "input: " << shown(bytes);
        // Only the paste's text before the unfinished end may be used up.
        EXPECT_LE(decoded.consumed,
                  bytes.find_last_of('\x1b') == std::string::npos ? 0 : bytes.find_last_of('\x1b'))
            << "input: " << shown(bytes);
    }
    KeyDecoder decoder;
    const std::string complete = "\x1b[A";
    const DecodedInput decoded = decode_input(
        decoder, reinterpret_cast<const std::uint8_t*>(complete.data()), complete.size(), false);
    EXPECT_FALSE(decoded.incomplete);
    EXPECT_EQ(decoded.consumed, complete.size());
}

TEST(KeyDecoder, PasteStateCarriesAcrossCalls) {
    KeyDecoder decoder;
    const Result first = decode_all("\x1b[200~one\r", decoder);
    EXPECT_TRUE(decoder.in_paste);
    const Result second = decode_all("\nq\x1b\x1b[201~\x1b[A", decoder);
    EXPECT_EQ(first.keys, (Keys{'o', 'n', 'e'}));
    EXPECT_EQ(second.keys, (Keys{'q', 0, 72}));
}

// Key codes from 100 up name extended keys (100 + scan code), so a character
// above 127 delivered as a key would act as one: a-acute (160) as F2. Every
// one of them is dropped, as its code page 437 glyph or its Latin-1 code
// point in UTF-8, or as a bare byte from a terminal that sends no UTF-8;
// typed or pasted, whole or a byte at a time.
TEST(KeyDecoder, NoCharacterAboveAsciiBecomesAKey) {
    using testing_support::pasted;
    for (int code = 128; code <= 255; ++code) {
        std::string latin1;
        format::append_utf8(latin1, static_cast<char32_t>(code));
        const std::string forms[] = {
            testing_support::typed_cp437(static_cast<std::uint8_t>(code)),
            latin1,
            std::string(1, static_cast<char>(code)),
        };
        for (const std::string& form : forms) {
            for (const std::string& bytes : {form + "q", pasted(form + "q"), pasted(form) + "q"}) {
                EXPECT_EQ(decode_all(bytes).keys, Keys{'q'})
                    << "character " << code << ", input: " << shown(bytes);
                EXPECT_EQ(decode_byte_by_byte(bytes).keys, Keys{'q'})
                    << "character " << code << ", input: " << shown(bytes);
            }
        }
    }
}

struct MouseCase {
    std::string bytes;
    MouseReport report;
};

TEST(KeyDecoder, MouseReportsInSgrAndX10Form) {
    const std::vector<MouseCase> cases = {
        {"\x1b[<35;10;5M", {35, 10, 5, false}},    // motion, no button
        {"\x1b[<0;1;25M", {0, 1, 25, false}},      // left press
        {"\x1b[<0;1;25m", {0, 1, 25, true}},       // its release
        {"\x1b[<64;40;12M", {64, 40, 12, false}},  // wheel up
        {"\x1b[<65;40;12M", {65, 40, 12, false}},  // wheel down
        {"\x1b[<32;300;200M", {32, 300, 200, false}},
        {std::string("\x1b[M") + char(32 + 35) + char(32 + 10) + char(32 + 5), {35, 10, 5, false}},
        {std::string("\x1b[M") + char(32 + 3) + char(32 + 1) + char(32 + 2), {3, 1, 2, true}},
        {std::string("\x1b[M") + char(32 + 65) + char(32 + 80) + char(32 + 25),
         {65, 80, 25, false}},
    };
    for (const MouseCase& c : cases) {
        for (const Result& result : {decode_all(c.bytes), decode_byte_by_byte(c.bytes)}) {
            EXPECT_EQ(result.mouse.size(), 1u) << "input: " << shown(c.bytes);
            if (result.mouse.empty()) {
                continue;
            }
            const MouseReport& r = result.mouse[0];
            EXPECT_EQ(r.buttons, c.report.buttons) << "input: " << shown(c.bytes);
            EXPECT_EQ(r.column, c.report.column) << "input: " << shown(c.bytes);
            EXPECT_EQ(r.row, c.report.row) << "input: " << shown(c.bytes);
            EXPECT_EQ(r.release, c.report.release) << "input: " << shown(c.bytes);
            EXPECT_TRUE(result.keys.empty()) << "input: " << shown(c.bytes);
        }
    }
    // Malformed SGR reports are dropped.
    for (const std::string bytes : {"\x1b[<1;2M", "\x1b[<1;2;3;4M", "\x1b[<;;M", "\x1b[<1;2;3x"}) {
        const Result result = decode_all(bytes);
        EXPECT_TRUE(result.mouse.empty()) << "input: " << shown(bytes);
        EXPECT_TRUE(result.keys.empty()) << "input: " << shown(bytes);
    }
}

}  // namespace
