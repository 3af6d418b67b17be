#include "text/intake.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "format/code_page.h"
#include "format/control_codes.h"
#include "format/cp437.h"
#include "format/numbers.h"
#include "text/plain_forms.h"
#include "text/unicode_names.h"

namespace text {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string hex_code(const char* prefix, unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%0*X", prefix, digits, value);
    return text;
}

bool is_control(char32_t code) {
    return code < 32 || code == 127 || (code >= 0x80 && code < 0xA0);
}

// Code page bytes as the UTF-8 that shows them, for messages.
std::string code_page_as_utf8(int page, std::string_view codes) {
    std::string out;
    for (const char code : codes) {
        format::append_utf8(out, format::code_page_glyph(page, static_cast<std::uint8_t>(code)));
    }
    return out;
}

// A replacement in a message: the characters themselves, or "a space",
// which would not be seen at the end of a line.
std::string in_words(int page, std::string_view codes) {
    return codes == " " ? "a space" : code_page_as_utf8(page, codes);
}

// "code page 866 has it", "code pages 855 and 866 have it": the other code
// pages that hold a character, in numeric order; empty when none does. 858
// and 1125 are 850 and 866 with a few characters changed, and are named
// only for what those lack.
std::string other_code_pages(int page, char32_t code_point) {
    const auto holds = [&](int other) {
        return other != page && format::printable_in_code_page(other, code_point).has_value();
    };
    std::vector<int> holders;
    for (const int other : format::kCodePages) {
        if (holds(other) && !(other == 858 && holds(850)) && !(other == 1125 && holds(866))) {
            holders.push_back(other);
        }
    }
    std::sort(holders.begin(), holders.end());
    if (holders.empty()) {
        return "";
    }
    std::string list;
    for (std::size_t at = 0; at < holders.size(); ++at) {
        list += (at == 0                    ? ""
                 : at + 1 == holders.size() ? " and "
                                            : ", ") +
                std::to_string(holders[at]);
    }
    return holders.size() == 1 ? "code page " + list + " has it"
                               : "code pages " + list + " have it";
}

// "U+0301 COMBINING ACUTE ACCENT", or the code alone when the table has no
// name for it.
std::string code_and_name(char32_t code_point) {
    std::string out = hex_code("U+", code_point, 4);
    if (const auto name = unicode_name(code_point)) {
        out += " ";
        out += *name;
    }
    return out;
}

// A character in the words of a message: what kind it is, and the
// character itself when it can be seen, else its Unicode name.
std::string describe(char32_t code_point) {
    if (is_control(code_point)) {
        return "control character " + code_and_name(code_point);
    }
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(code_point))) {
        case UTF8PROC_CATEGORY_MN:
        case UTF8PROC_CATEGORY_ME:
            return "combining accent " + code_and_name(code_point);
        case UTF8PROC_CATEGORY_MC:
            return "combining mark " + code_and_name(code_point);
        case UTF8PROC_CATEGORY_CF:
            return "invisible character " + code_and_name(code_point);
        case UTF8PROC_CATEGORY_ZS:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return "space character " + code_and_name(code_point);
        default: {
            std::string shown;
            format::append_utf8(shown, code_point);
            return "character " + hex_code("U+", code_point, 4) + " (" + shown + ")";
        }
    }
}

// A run of well-formed UTF-8 in normalisation form C, so that a letter and
// its combining accent become the one character a code page may have.
std::string normalise(std::string_view run) {
    utf8proc_uint8_t* normalised = nullptr;
    const utf8proc_ssize_t length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
                     static_cast<utf8proc_ssize_t>(run.size()), &normalised,
                     static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(normalised, &std::free);
    if (length < 0) {
        return std::string(run);  // not expected of checked UTF-8: keep the text as it is
    }
    return std::string(reinterpret_cast<const char*>(normalised), static_cast<std::size_t>(length));
}

}  // namespace

// The state of a conversion as it goes through the source: the rows not yet
// taken, the line being converted with its faults, and the start of a line
// that the bytes so far leave open.
struct TextConverter::State {
    explicit State(const IntakeOptions& options) : options_(options) {
        options_.ascii_punctuation = options_.ascii_punctuation || options_.fold;
    }

    bool feed(std::string_view bytes) {
        if (full_) {
            return false;
        }
        if (!started_ && !start(bytes)) {
            return true;
        }
        if (pending_.empty()) {
            // Whole lines are converted where they lie; only the open line
            // at the end is kept.
            const std::size_t used = convert_lines(bytes, 0, false);
            if (!full_) {
                pending_.assign(bytes.substr(used));
            }
        } else {
            // The kept line goes on with these bytes.
            pending_.append(bytes);
            const std::size_t used = convert_lines(pending_, searched_, false);
            // When a line ended, what is left came with these bytes: the
            // kept line is moved once, not once per piece.
            pending_.erase(0, full_ ? pending_.size() : used);
        }
        // Up to its last byte, a carriage return perhaps, the kept line
        // holds no line end.
        searched_ = pending_.empty() ? 0 : pending_.size() - 1;
        return !full_;
    }

    void finish() {
        if (!started_) {
            started_ = true;  // fewer bytes than a byte order mark
        }
        if (!full_ && !pending_.empty()) {
            convert_lines(pending_, 0, true);
        }
        pending_.clear();
        pending_.shrink_to_fit();
    }

    // A byte order mark says only that the file is UTF-8; it is no
    // character, and it is dropped. Its three bytes may come in pieces:
    // false while fewer have come, kept until then.
    bool start(std::string_view& bytes) {
        if (options_.encoding != Encoding::utf8) {
            started_ = true;
            return true;
        }
        if (pending_.size() + bytes.size() < 3) {
            pending_.append(bytes);
            return false;
        }
        started_ = true;
        if (pending_.empty()) {
            if (bytes.starts_with(kByteOrderMark)) {
                bytes.remove_prefix(3);
            }
            return true;
        }
        const std::size_t missing = 3 - pending_.size();
        pending_.append(bytes.substr(0, missing));
        bytes.remove_prefix(missing);
        if (pending_ == kByteOrderMark) {
            pending_.clear();
        }
        searched_ = 0;
        return true;
    }

    // Converts the lines of `window` that have ended (all of them when
    // `last`: the source ends with it) and says how many bytes they took.
    // Up to `searched` the window holds no line end but perhaps a carriage
    // return at that place.
    std::size_t convert_lines(std::string_view window, std::size_t searched, bool last) {
        std::size_t at = 0;
        next_feed_ = std::string_view::npos;
        while (at < window.size()) {
            std::size_t end = 0;
            std::size_t next = 0;
            if (!find_line_end(window, at, at == 0 ? searched : at, last, end, next)) {
                break;
            }
            if (!convert_line(window.substr(at, end - at))) {
                full_ = true;
                return window.size();
            }
            at = next;
        }
        return at;
    }

    // Where the line from `at` ends (`end`) and the next one starts
    // (`next`): at LF or CR LF, or at a carriage return alone when that ends
    // lines; otherwise a carriage return alone stays in the line, as a
    // fault. False when the line has not ended in the window and more of
    // the source is to come: a carriage return as the window's last byte
    // may still be the start of CR LF. memchr finds the line feeds at
    // memory speed, from `from` (before which there is none); the one found
    // is kept until the lines reach it, so that a text whose lines end in
    // carriage returns alone is not searched to its end once per line, and
    // the carriage returns are looked for only within the line.
    bool find_line_end(std::string_view window, std::size_t at, std::size_t from, bool last,
                       std::size_t& end, std::size_t& next) {
        const char* data = window.data();
        if (next_feed_ == std::string_view::npos || next_feed_ < at) {
            const auto* feed =
                static_cast<const char*>(std::memchr(data + from, '\n', window.size() - from));
            next_feed_ = feed == nullptr ? window.size() : static_cast<std::size_t>(feed - data);
        }
        const bool has_feed = next_feed_ < window.size();
        end = next_feed_;
        next = has_feed ? end + 1 : end;
        if (end > at && data[end - 1] == '\r' && has_feed) {
            --end;  // CR LF
        }
        if (options_.carriage_return_ends_line) {
            // Only a carriage return with a byte after it is known to be
            // alone.
            const std::size_t reach = has_feed || last ? end : window.size() - 1;
            const std::size_t look = std::max(at, std::min(from, reach));
            if (reach > look) {
                const auto* lone =
                    static_cast<const char*>(std::memchr(data + look, '\r', reach - look));
                if (lone != nullptr) {
                    end = static_cast<std::size_t>(lone - data);
                    next = end + 1;
                    return true;
                }
            }
        }
        return has_feed || last;
    }

    // Notes a fault at the current column of the line. Only the first
    // kMaxReportedFaults of a line can ever be reported (faults are reported
    // in order of line and column), so a line of a million control bytes
    // keeps no more than those and counts the rest; the message is made
    // only for a fault that is kept.
    template <typename Message>
    void fault(Message message) {
        if (line_faults_.size() >= kMaxReportedFaults) {
            ++dropped_faults_;
            return;
        }
        line_faults_.push_back(TextError{line_number_, column_ + 1, message()});
    }

    void note_change(int column, std::string message) {
        if (result_.changes.size() < kMaxReportedFaults) {
            result_.changes.push_back(TextError{line_number_, column, std::move(message)});
        }
    }

    void put(std::string_view codes) {
        row_ += codes;
        column_ += static_cast<int>(codes.size());
    }

    // A character that cannot be shown: a fault, or a change when the text
    // is to be taken whatever it holds. Either way it takes a column, as the
    // "?" that shows it, so the faults after it on the line keep their
    // places. The words are made only when they are kept.
    template <typename Message, typename Description>
    void refuse(Message message, Description description) {
        if (options_.show_refused) {
            if (result_.changes.size() < kMaxReportedFaults) {
                note_change(column_ + 1, description() + " shown as ?");
            }
            ++result_.unknown_characters;
        } else {
            fault(message);
        }
        put("?");
    }

    void refuse_nul() {
        refuse([] { return std::string("NUL byte; a line cannot hold one"); },
               [] { return std::string("NUL byte"); });
    }

    void refuse_carriage_return() {
        refuse(
            [] {
                return std::string(
                    "carriage return without a line feed (control character U+000D)");
            },
            [] { return std::string("carriage return"); });
    }

    // A character written in its plain form; its description is made only
    // while changes are still kept.
    void replace(std::string_view codes, char32_t code_point) {
        if (result_.changes.size() < kMaxReportedFaults) {
            note_change(column_ + 1,
                        describe(code_point) +
                            (codes.empty() ? " dropped"
                                           : " written as " + in_words(options_.code_page, codes)));
        }
        ++result_.replaced_characters;
        put(codes);
    }

    // The plain form of a character, looked up once per character: a long
    // text repeats the same few.
    const std::optional<std::string>& folded(char32_t code_point) {
        const auto known = folds_.find(code_point);
        if (known != folds_.end()) {
            return known->second;
        }
        return folds_.emplace(code_point, fold_to_code_page(options_.code_page, code_point))
            .first->second;
    }

    void tab() {
        ++tabs_;
        put(std::string(static_cast<std::size_t>(kTabStop - column_ % kTabStop), ' '));
    }

    void read_cp437(std::string_view source) {
        for (const char byte : source) {
            const auto code = static_cast<std::uint8_t>(byte);
            if (code == format::kTab) {
                tab();
            } else if (code == format::kCarriageReturn) {
                refuse_carriage_return();
            } else if (code == 0) {
                refuse_nul();
            } else if (code < 32 || code == 127) {
                refuse(
                    [code] {
                        const std::string name(unicode_name(code).value_or(""));
                        return "control byte " + hex_code("0x", code, 2) +
                               (name.empty() ? "" : " ") + name + "; a line cannot hold one";
                    },
                    [code] { return "control byte " + hex_code("0x", code, 2); });
            } else if (format::code_page_character(options_.code_page, code) == 0) {
                const int page = options_.code_page;
                refuse(
                    [code, page] {
                        return "byte " + hex_code("0x", code, 2) +
                               " is no character of code page " + std::to_string(page);
                    },
                    [code] { return "unassigned byte " + hex_code("0x", code, 2); });
            } else {
                put(std::string_view(&byte, 1));
            }
        }
    }

    void read_utf8(std::string_view source) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(source.data());
        std::size_t at = 0;
        while (at < source.size()) {
            // The longest run of well-formed UTF-8 from here; plain ASCII
            // needs no normalising.
            std::size_t end = at;
            bool ascii = true;
            while (end < source.size()) {
                if (data[end] < 0x80) {
                    ++end;
                    continue;
                }
                const format::Utf8Character decoded = format::decode_utf8(data, source.size(), end);
                if (decoded.code_point < 0 || decoded.length == 0) {
                    break;
                }
                ascii = false;
                end += decoded.length;
            }
            if (ascii) {
                // Printable ASCII is its own code page 437 bytes: runs of it
                // go onto the line whole.
                for (std::size_t i = at; i < end;) {
                    std::size_t plain = i;
                    while (plain < end && data[plain] >= 0x20 && data[plain] < 0x7F) {
                        ++plain;
                    }
                    put(source.substr(i, plain - i));
                    if (plain < end) {
                        read_character(data[plain]);
                        ++plain;
                    }
                    i = plain;
                }
            } else {
                const std::string run = normalise(source.substr(at, end - at));
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(run.data());
                for (std::size_t i = 0; i < run.size();) {
                    const format::Utf8Character decoded = format::decode_utf8(bytes, run.size(), i);
                    if (decoded.code_point < 0 || decoded.length == 0) {
                        break;  // utf8proc writes well-formed UTF-8 only
                    }
                    read_character(static_cast<char32_t>(decoded.code_point));
                    i += decoded.length;
                }
            }
            if (end < source.size()) {
                const std::uint8_t code = data[end];
                refuse([code] { return "invalid UTF-8 (byte " + hex_code("0x", code, 2) + ")"; },
                       [code] { return "invalid UTF-8 byte " + hex_code("0x", code, 2); });
                ++end;
            }
            at = end;
        }
    }

    void read_character(char32_t code_point) {
        if (code_point == format::kTab) {
            tab();
            return;
        }
        if (code_point == 0) {
            refuse_nul();
            return;
        }
        if (code_point == format::kCarriageReturn) {
            refuse_carriage_return();
            return;
        }
        if (is_control(code_point)) {
            refuse([code_point] { return describe(code_point) + "; a line cannot hold one"; },
                   [code_point] { return describe(code_point); });
            return;
        }
        if (const auto byte = printable_in(options_.code_page, code_point)) {
            put(std::string_view(&*byte, 1));
            return;
        }
        const auto punctuation = ascii_punctuation(code_point);
        if (punctuation && options_.ascii_punctuation) {
            replace(*punctuation, code_point);
            return;
        }
        const std::optional<std::string>& plain = folded(code_point);
        if (plain && options_.fold) {
            replace(*plain, code_point);
            return;
        }
        if (options_.replace_missing) {
            if (result_.changes.size() < kMaxReportedFaults) {
                note_change(column_ + 1, describe(code_point) + " written as ?");
            }
            ++result_.unknown_characters;
            put("?");
            return;
        }
        const auto message = [&] {
            const std::string description = describe(code_point);
            const int page = options_.code_page;
            const int code = format::unicode_to_code_page(page, code_point);
            std::string words =
                description + (code < 0 ? " is not in code page " + std::to_string(page)
                                        : " cannot be shown (code page " + std::to_string(page) +
                                              " holds it only as a control code)");
            // Spaces, accents and invisible characters are not what a code
            // page is chosen for.
            if (const std::string others = description.starts_with("character ")
                                               ? other_code_pages(page, code_point)
                                               : std::string();
                !others.empty()) {
                words += "; " + others + " (--codepage auto)";
            }
            if (punctuation) {
                words += "; --ascii-punctuation writes it as " + in_words(page, *punctuation);
            } else if (plain) {
                words += plain->empty() ? "; --fold drops it"
                                        : "; --fold writes it as " + in_words(page, *plain);
            }
            return words;
        };
        refuse(message, [code_point] { return describe(code_point); });
    }

    // How wide the line is, in words that explain it when tabs made it so.
    std::string width_words() const {
        std::string words = "line is " + format::with_thousands(column_) + " columns";
        if (tabs_ > 0) {
            words += tabs_ == 1 ? " once its tab is"
                                : " once its " + std::to_string(tabs_) + " tabs are";
            words += " expanded to 8-column stops";
        }
        return words;
    }

    // Converts one source line and adds its rows; false once the line count
    // is full.
    bool convert_line(std::string_view source) {
        ++line_number_;
        row_.clear();
        column_ = 0;
        tabs_ = 0;
        line_faults_.clear();
        dropped_faults_ = 0;
        if (options_.encoding == Encoding::cp437) {
            read_cp437(source);
        } else {
            read_utf8(source);
        }
        const bool wrapped = column_ > kMaxColumns && options_.wrap;
        std::vector<std::string> rows;
        std::vector<std::uint8_t> at_space;
        std::size_t continuation = 0;
        if (wrapped) {
            rows = wrap_rows(at_space, continuation);
            note_change(kMaxColumns + 1,
                        width_words() + ", wrapped onto " + std::to_string(rows.size()) + " rows");
            ++result_.wrapped_lines;
        } else if (column_ > kMaxColumns) {
            // The faults came in column order; the width goes after those
            // of its own column, and may push the last kept one out.
            const auto place = std::upper_bound(
                line_faults_.begin(), line_faults_.end(), kMaxColumns + 1,
                [](int column, const TextError& error) { return column < error.column; });
            line_faults_.insert(
                place, TextError{line_number_, kMaxColumns + 1,
                                 width_words() + "; a line holds at most 80 (--wrap wraps it)"});
            if (line_faults_.size() > kMaxReportedFaults) {
                line_faults_.pop_back();
                ++dropped_faults_;
            }
        }
        for (TextError& error : line_faults_) {
            add_error(std::move(error));
        }
        result_.unreported_errors += dropped_faults_;
        // A line that needs no wrapping goes in as it is, without a copy.
        if (!wrapped) {
            return add_row(row_);
        }
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (!add_row(rows[i])) {
                return false;
            }
            // The rows after the first go on with the line: where they join
            // is kept, so that the line can be found whole again.
            if (i > 0) {
                format::RowContinuation joint;
                joint.row = static_cast<std::uint32_t>(line_count_ - 1);
                joint.indent = static_cast<std::uint8_t>(continuation);
                joint.at_space = at_space[i - 1];
                result_.continuations.push_back(joint);
            }
        }
        return true;
    }

    // Adds a row to the lines; false once the lines are full.
    bool add_row(std::string_view row) {
        if (line_count_ == options_.max_lines) {
            const std::string most = format::with_thousands(options_.max_lines);
            std::string message = "more than " + most;
            message += " lines; a document holds at most " + most;
            add_error(TextError{line_number_, 1, std::move(message)});
            return false;
        }
        if (text_bytes_ + row.size() + 1 > options_.max_bytes) {
            add_error(TextError{line_number_, 1,
                                "the lines take more than " +
                                    format::with_thousands(options_.max_bytes) +
                                    " bytes once converted; a document holds no more"});
            return false;
        }
        result_.starts.push_back(static_cast<std::uint32_t>(result_.text.size()));
        result_.text += row;
        result_.text.push_back('\0');
        ++line_count_;
        text_bytes_ += row.size() + 1;
        return true;
    }

    void add_error(TextError error) {
        if (result_.errors.size() < kMaxReportedFaults) {
            result_.errors.push_back(std::move(error));
        } else {
            ++result_.unreported_errors;
        }
    }

    // The rows of a line over 80 columns: each breaks at the last space
    // that leaves it at most 80 columns (the spaces at the break go), or
    // inside a word that has no such space; the rows after the first start
    // at the line's own indentation when that leaves room enough. The line
    // is walked once: each row looks at no more than its own 81 columns
    // (and at the spaces after its break), so a line of many megabytes
    // wraps in time proportional to its length. `at_space` gets, for each
    // break, 1 when spaces made way for it and 0 when it cut a word;
    // `continuation` the spaces the later rows begin with.
    std::vector<std::string> wrap_rows(std::vector<std::uint8_t>& at_space,
                                       std::size_t& continuation) const {
        const auto leading_spaces = [](std::string_view row) {
            const std::size_t text = row.find_first_not_of(' ');
            return text == std::string_view::npos ? row.size() : text;
        };
        const std::string_view line = row_;
        const std::size_t indent = leading_spaces(line);
        continuation = kMaxColumns - static_cast<int>(indent) >= kMinimumWrapWidth ? indent : 0;
        constexpr auto kWidth = static_cast<std::size_t>(kMaxColumns);
        std::vector<std::string> rows;
        // The rest of the line is `prefix` spaces, then the line from `at`.
        std::size_t prefix = 0;
        std::size_t at = 0;
        std::string window;
        while (prefix + (line.size() - at) > kWidth) {
            // The row's first 81 columns: a space at index 80 ends a row of
            // exactly 80 columns.
            window.assign(prefix, ' ');
            window.append(line.substr(at, kWidth + 1 - prefix));
            const std::size_t space = window.rfind(' ', kWidth);
            std::size_t next = kWidth;
            if (space != std::string::npos && space > leading_spaces(window)) {
                rows.push_back(window.substr(0, window.find_last_not_of(' ', space) + 1));
                at_space.push_back(1);
                const std::size_t word = line.find_first_not_of(' ', at + space - prefix);
                if (word == std::string_view::npos) {
                    return rows;  // only spaces were left
                }
                next = word - at + prefix;
            } else {
                rows.push_back(window.substr(0, kWidth));
                at_space.push_back(0);
            }
            at += next - prefix;
            prefix = continuation;
        }
        std::string last(prefix, ' ');
        last.append(line.substr(at));
        rows.push_back(std::move(last));
        return rows;
    }

    IntakeOptions options_;
    ParsedText result_;
    std::size_t line_count_ = 0;  // the rows so far, taken or not
    std::size_t text_bytes_ = 0;  // and their bytes with the NULs
    bool full_ = false;           // the options' limit was reached
    bool started_ = false;        // a byte order mark was looked for
    // The start of a line the bytes so far leave open, and how far it holds
    // no line end.
    std::string pending_;
    std::size_t searched_ = 0;
    int line_number_ = 0;
    std::string row_;  // the line converted so far, before wrapping
    int column_ = 0;   // columns the line already fills
    int tabs_ = 0;
    std::vector<TextError> line_faults_;  // the first kMaxReportedFaults of the line's
    std::size_t dropped_faults_ = 0;      // the line's faults after those
    // The first LF at or after the line in the bytes being converted (their
    // end when there is none left), or npos before their first line.
    std::size_t next_feed_ = std::string_view::npos;
    std::unordered_map<char32_t, std::optional<std::string>> folds_;
};

std::string_view ParsedText::line(std::size_t index) const {
    const std::size_t start = starts[index];
    const std::size_t end = index + 1 < starts.size() ? starts[index + 1] - 1 : text.size() - 1;
    return std::string_view(text).substr(start, end - start);
}

std::vector<std::string> ParsedText::line_list() const {
    std::vector<std::string> lines;
    lines.reserve(starts.size());
    for (std::size_t index = 0; index < starts.size(); ++index) {
        lines.emplace_back(line(index));
    }
    return lines;
}

TextConverter::TextConverter(const IntakeOptions& options)
    : state_(std::make_unique<State>(options)) {}
TextConverter::~TextConverter() = default;
TextConverter::TextConverter(TextConverter&& other) noexcept = default;
TextConverter& TextConverter::operator=(TextConverter&& other) noexcept = default;

bool TextConverter::feed(std::string_view bytes) {
    return state_->feed(bytes);
}

void TextConverter::finish() {
    state_->finish();
}

void TextConverter::reserve(std::size_t bytes) {
    state_->result_.text.reserve(std::min(bytes, state_->options_.max_bytes));
}

const ParsedText& TextConverter::parsed() const {
    return state_->result_;
}

void TextConverter::drop_rows() {
    state_->result_.text.clear();
    state_->result_.starts.clear();
}

ParsedText TextConverter::take() {
    return std::move(state_->result_);
}

std::size_t TextConverter::line_count() const {
    return state_->line_count_;
}

std::size_t TextConverter::text_bytes() const {
    return state_->text_bytes_;
}

ParsedText parse_text(std::string_view bytes, const IntakeOptions& options) {
    TextConverter converter(options);
    // The lines take about as many bytes as the source (each line end
    // becomes a NUL): reserving them spares a long text the copies of a
    // growing string.
    converter.reserve(bytes.size() + 1);
    converter.feed(bytes);
    converter.finish();
    return converter.take();
}

std::string format_error(std::string_view file, const TextError& error) {
    return std::string(file) + ":" + std::to_string(error.line) + ":" +
           std::to_string(error.column) + ": " + error.message;
}

std::string lines_to_utf8(const std::vector<std::string>& lines, int code_page) {
    std::string out;
    for (const std::string& line : lines) {
        for (const char byte : line) {
            const auto code = static_cast<std::uint8_t>(byte);
            // The no-break space shows as a blank like the space; it is kept
            // so the text packs back to the same bytes. A byte the code page
            // leaves unassigned cannot come from the packer: it shows blank.
            const char32_t character = format::code_page_character(code_page, code);
            format::append_utf8(out, character == 0 ? char32_t{' '} : character);
        }
        out.push_back('\n');
    }
    return out;
}

void count_characters(std::string_view utf8, CharacterCounts& counts) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::size_t at = 0;
    while (at < utf8.size()) {
        // Runs of well-formed UTF-8 that hold something beyond ASCII are
        // normalised; ASCII is in every code page and needs no count.
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < utf8.size()) {
            const format::Utf8Character decoded = format::decode_utf8(data, utf8.size(), end);
            if (decoded.code_point < 0 || decoded.length == 0 || data[end] == '\n') {
                break;
            }
            end += decoded.length;
        }
        if (end == at) {
            ++at;  // an invalid byte
            continue;
        }
        // A run starts at a character beyond ASCII; the letter an accent
        // composes with may stand before it, so the run takes one more
        // character back when there is one.
        std::size_t start = at;
        if (start > 0 && data[start - 1] < 0x80 && data[start - 1] != '\n') {
            --start;
        }
        const std::string run = normalise(utf8.substr(start, end - start));
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(run.data());
        for (std::size_t i = 0; i < run.size();) {
            const format::Utf8Character decoded = format::decode_utf8(bytes, run.size(), i);
            if (decoded.code_point < 0 || decoded.length == 0) {
                break;
            }
            const auto code_point = static_cast<char32_t>(decoded.code_point);
            if (code_point >= 0x80 && !ascii_punctuation(code_point)) {
                ++counts[code_point];
            }
            i += decoded.length;
        }
        at = end;
    }
}

std::size_t characters_held(const CharacterCounts& counts, int page) {
    std::size_t held = 0;
    for (const auto& [code_point, count] : counts) {
        if (format::printable_in_code_page(page, code_point)) {
            held += count;
        }
    }
    return held;
}

int choose_code_page(const CharacterCounts& counts) {
    int best = format::kDefaultCodePage;
    std::size_t most = 0;
    for (const int page : format::kCodePages) {
        const std::size_t held = characters_held(counts, page);
        if (held > most) {
            best = page;
            most = held;
        }
    }
    return best;
}

}  // namespace text
