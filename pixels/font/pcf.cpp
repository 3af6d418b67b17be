#include "pixels/font/pcf.h"

#include <zlib.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace pixels::font {

namespace {

// A PCF file starts with "\1fcp", a 32-bit little-endian table count and that
// many table entries of four little-endian 32-bit words: type, format, size
// and file offset. Each table starts with its format word again (little
// endian); the rest of the table is in the byte order its format names.
constexpr std::uint32_t kMagic = 0x70636601;  // "\1fcp" read little endian
constexpr std::uint32_t kAccelerators = 1U << 1;
constexpr std::uint32_t kMetrics = 1U << 2;
constexpr std::uint32_t kBitmaps = 1U << 3;
constexpr std::uint32_t kEncodings = 1U << 5;
constexpr std::uint32_t kBdfAccelerators = 1U << 8;

// Format word: bits 0-1 the row padding (1 << n bytes), bit 2 big-endian
// integers, bit 3 most significant bit first, bits 4-5 the scan unit (1 << n
// bytes) within which bytes are ordered; bit 8 compressed metrics.
constexpr std::uint32_t kPadMask = 3U;
constexpr std::uint32_t kBigEndian = 1U << 2;
constexpr std::uint32_t kMostSignificantBitFirst = 1U << 3;
constexpr std::uint32_t kCompressedMetrics = 1U << 8;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr std::uint16_t kNoGlyph = 0xFFFF;
constexpr int kMaxInk = 64;

struct Metric {
    int left_bearing = 0;
    int right_bearing = 0;
    int width = 0;
    int ascent = 0;
    int descent = 0;
};

// Bounds-checked reads over the file; a read past the end sets `bad`.
class Reader {
  public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}

    bool bad = false;

    std::uint32_t u32(std::size_t at, bool big_endian) {
        if (at + 4 > bytes_.size()) {
            bad = true;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t index = big_endian ? at + i : at + 3 - i;
            value = (value << 8) | bytes_[index];
        }
        return value;
    }
    std::uint16_t u16(std::size_t at, bool big_endian) {
        if (at + 2 > bytes_.size()) {
            bad = true;
            return 0;
        }
        return big_endian ? static_cast<std::uint16_t>((bytes_[at] << 8) | bytes_[at + 1])
                          : static_cast<std::uint16_t>((bytes_[at + 1] << 8) | bytes_[at]);
    }
    std::uint8_t u8(std::size_t at) {
        if (at >= bytes_.size()) {
            bad = true;
            return 0;
        }
        return bytes_[at];
    }

  private:
    const std::vector<std::uint8_t>& bytes_;
};

struct Table {
    std::uint32_t format = 0;
    std::size_t offset = 0;
    bool found = false;
};

Table find_table(Reader& reader, std::uint32_t type) {
    const std::uint32_t count = reader.u32(4, false);
    for (std::uint32_t i = 0; i < count && !reader.bad; ++i) {
        const std::size_t entry = 8 + 16 * static_cast<std::size_t>(i);
        if (reader.u32(entry, false) == type) {
            Table table;
            // The size in the entry is not used: bdftopcf overstates the
            // last table's. Every read is checked against the file instead.
            table.offset = reader.u32(entry + 12, false);
            table.format = reader.u32(table.offset, false);
            table.found = !reader.bad;
            return table;
        }
    }
    return {};
}

Metric read_metric(Reader& reader, std::size_t at, bool compressed, bool big_endian) {
    Metric metric;
    if (compressed) {
        // Five bytes, each the value plus 0x80.
        metric.left_bearing = reader.u8(at) - 0x80;
        metric.right_bearing = reader.u8(at + 1) - 0x80;
        metric.width = reader.u8(at + 2) - 0x80;
        metric.ascent = reader.u8(at + 3) - 0x80;
        metric.descent = reader.u8(at + 4) - 0x80;
    } else {
        // Six signed 16-bit words; the last (attributes) is not used.
        const auto word = [&](std::size_t index) {
            return static_cast<std::int16_t>(reader.u16(at + 2 * index, big_endian));
        };
        metric.left_bearing = word(0);
        metric.right_bearing = word(1);
        metric.width = word(2);
        metric.ascent = word(3);
        metric.descent = word(4);
    }
    return metric;
}

std::uint8_t reverse_bits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        reversed = static_cast<std::uint8_t>((reversed << 1) | ((byte >> bit) & 1));
    }
    return reversed;
}

// Byte `index` of a bitmap row, counted from the left, in a table whose bytes
// are ordered within scan units and whose bits may run least significant
// first.
std::uint8_t row_byte(Reader& reader, std::size_t row_start, std::size_t index,
                      std::uint32_t format) {
    const std::size_t unit = std::size_t{1} << ((format >> 4) & 3U);
    const bool bytes_msb = (format & kBigEndian) != 0;
    const bool bits_msb = (format & kMostSignificantBitFirst) != 0;
    std::size_t at = index;
    if (unit > 1 && bytes_msb != bits_msb) {
        at = (index / unit) * unit + (unit - 1 - index % unit);
    }
    const std::uint8_t byte = reader.u8(row_start + at);
    return bits_msb ? byte : reverse_bits(byte);
}

// Where the glyphs' metrics and bitmaps are, and how they are laid out.
struct GlyphTables {
    std::size_t metrics_start;
    std::size_t metric_size;
    bool compressed;
    bool metrics_big;
    std::uint32_t bitmap_format;
    std::size_t offsets_start;
    std::size_t data_start;
    std::size_t pad;
    bool bitmaps_big;
    int font_ascent;
};

// The cell of glyph number `glyph`, or nothing when it is not a glyph a text
// cell shows (another advance than 8, or a bitmap larger than any cell).
std::optional<Rows> decode_glyph(Reader& reader, const GlyphTables& tables, std::uint16_t glyph) {
    const Metric metric = read_metric(reader, tables.metrics_start + tables.metric_size * glyph,
                                      tables.compressed, tables.metrics_big);
    if (metric.width != kCellWidth) {
        return std::nullopt;
    }
    const int glyph_width = metric.right_bearing - metric.left_bearing;
    const int glyph_height = metric.ascent + metric.descent;
    if (glyph_width < 0 || glyph_width > kMaxInk || glyph_height < 0 || glyph_height > kMaxInk) {
        return std::nullopt;
    }
    const std::size_t row_bytes =
        ((static_cast<std::size_t>(glyph_width) + 7) / 8 + tables.pad - 1) / tables.pad *
        tables.pad;
    const std::size_t start =
        tables.data_start +
        reader.u32(tables.offsets_start + 4 * std::size_t{glyph}, tables.bitmaps_big);
    Rows rows{};
    for (int y = 0; y < glyph_height; ++y) {
        const int cell_y = tables.font_ascent - metric.ascent + y;
        const std::size_t row_start = start + static_cast<std::size_t>(y) * row_bytes;
        for (int x = 0; x < glyph_width; ++x) {
            const std::uint8_t byte =
                row_byte(reader, row_start, static_cast<std::size_t>(x / 8), tables.bitmap_format);
            const int cell_x = metric.left_bearing + x;
            if (((byte >> (7 - x % 8)) & 1) == 0) {
                continue;
            }
            if (cell_x < 0 || cell_x >= kCellWidth || cell_y < 0 || cell_y >= kCellHeight) {
                continue;  // Ink outside the cell: the text screen clips it.
            }
            rows[static_cast<std::size_t>(cell_y)] |= static_cast<std::uint8_t>(0x80 >> cell_x);
        }
    }
    return rows;
}

// The four tables a font needs, found in the table of contents.
struct FontTables {
    Table accelerators;
    Table metrics;
    Table bitmaps;
    Table encodings;
};

constexpr char kCutShort[] = "PCF font is cut short";

// The tables of a PCF file, or why it has not got them.
std::optional<std::string> find_tables(Reader& reader, FontTables& tables) {
    if (reader.u32(0, false) != kMagic) {
        return "not a PCF font (no \\1fcp at the start)";
    }
    tables.accelerators = find_table(reader, kBdfAccelerators);
    if (!tables.accelerators.found) {
        tables.accelerators = find_table(reader, kAccelerators);
    }
    tables.metrics = find_table(reader, kMetrics);
    tables.bitmaps = find_table(reader, kBitmaps);
    tables.encodings = find_table(reader, kEncodings);
    if (reader.bad) {
        return kCutShort;
    }
    if (!tables.accelerators.found || !tables.metrics.found || !tables.bitmaps.found ||
        !tables.encodings.found) {
        return "PCF font lacks one of the accelerator, metrics, bitmap and encoding tables";
    }
    return std::nullopt;
}

// The font's ascent from its accelerators (format, 8 flag bytes, then the
// font's ascent and descent), or why its cells are not 16 pixels high.
std::optional<std::string> read_ascent(Reader& reader, const Table& accelerators, int& ascent) {
    const bool big = (accelerators.format & kBigEndian) != 0;
    ascent = static_cast<std::int32_t>(reader.u32(accelerators.offset + 12, big));
    const int descent = static_cast<std::int32_t>(reader.u32(accelerators.offset + 16, big));
    if (reader.bad) {
        return kCutShort;
    }
    const std::int64_t height = std::int64_t{ascent} + descent;
    if (height != kCellHeight || ascent < 0 || descent < 0) {
        return "font cells are " + std::to_string(height) + " pixels high, not 16";
    }
    return std::nullopt;
}

// Where the metrics and the bitmaps of the glyphs lie, and how many of each
// the tables hold.
struct Glyphs {
    GlyphTables tables;
    std::size_t metric_count;
    std::size_t glyph_count;
};

Glyphs locate_glyphs(Reader& reader, const Table& metrics, const Table& bitmaps, int ascent) {
    const bool metrics_big = (metrics.format & kBigEndian) != 0;
    const bool compressed = (metrics.format & kCompressedMetrics) != 0;
    const std::size_t metric_count = compressed ? reader.u16(metrics.offset + 4, metrics_big)
                                                : reader.u32(metrics.offset + 4, metrics_big);
    const std::size_t metrics_start = metrics.offset + (compressed ? 6 : 8);
    const std::size_t metric_size = compressed ? 5 : 12;

    // Bitmaps: format, glyph count, one offset per glyph, four sizes (one per
    // padding), then the rows.
    const bool bitmaps_big = (bitmaps.format & kBigEndian) != 0;
    const std::size_t glyph_count = reader.u32(bitmaps.offset + 4, bitmaps_big);
    const std::size_t offsets_start = bitmaps.offset + 8;
    const std::size_t data_start = offsets_start + 4 * glyph_count + 16;
    const std::size_t pad = std::size_t{1} << (bitmaps.format & kPadMask);
    return Glyphs{GlyphTables{metrics_start, metric_size, compressed, metrics_big, bitmaps.format,
                              offsets_start, data_start, pad, bitmaps_big, ascent},
                  metric_count, glyph_count};
}

// Encodings: format, first and last second byte, first and last first byte,
// the default glyph, then a glyph index for each code in that range (0xFFFF
// for none).
struct Encoding {
    int min_byte2;
    int max_byte2;
    int min_byte1;
    int max_byte1;
    std::size_t indexes_start;
    bool big;
};

Encoding read_encoding(Reader& reader, const Table& encodings) {
    const bool big = (encodings.format & kBigEndian) != 0;
    return Encoding{reader.u16(encodings.offset + 4, big),
                    reader.u16(encodings.offset + 6, big),
                    reader.u16(encodings.offset + 8, big),
                    reader.u16(encodings.offset + 10, big),
                    encodings.offset + 14,
                    big};
}

// Every code of the encoding that names a glyph a text cell shows, with its
// cell; several codes may share a glyph, and each is decoded once.
void decode_codes(Reader& reader, const Glyphs& glyphs, const Encoding& encoding, Font& font) {
    std::map<std::uint16_t, std::optional<Rows>> decoded;
    const int span = encoding.max_byte2 - encoding.min_byte2 + 1;
    for (int byte1 = encoding.min_byte1; byte1 <= encoding.max_byte1 && !reader.bad; ++byte1) {
        for (int byte2 = encoding.min_byte2; byte2 <= encoding.max_byte2 && !reader.bad; ++byte2) {
            const auto slot = static_cast<std::size_t>(byte1 - encoding.min_byte1) *
                                  static_cast<std::size_t>(span) +
                              static_cast<std::size_t>(byte2 - encoding.min_byte2);
            const std::uint16_t glyph = reader.u16(encoding.indexes_start + 2 * slot, encoding.big);
            if (glyph == kNoGlyph || glyph >= glyphs.glyph_count || glyph >= glyphs.metric_count) {
                continue;
            }
            auto known = decoded.find(glyph);
            if (known == decoded.end()) {
                known = decoded.emplace(glyph, decode_glyph(reader, glyphs.tables, glyph)).first;
            }
            if (known->second) {
                font.glyphs[static_cast<char32_t>((byte1 << 8) | byte2)] = *known->second;
            }
        }
    }
}

}  // namespace

Font decode_pcf(const std::vector<std::uint8_t>& bytes, std::string& error) {
    Reader reader(bytes);
    FontTables tables;
    int ascent = 0;
    std::optional<std::string> fault = find_tables(reader, tables);
    if (!fault) {
        fault = read_ascent(reader, tables.accelerators, ascent);
    }
    if (fault) {
        error = std::move(*fault);
        return {};
    }
    const Glyphs glyphs = locate_glyphs(reader, tables.metrics, tables.bitmaps, ascent);
    const Encoding encoding = read_encoding(reader, tables.encodings);
    if (encoding.max_byte1 > 0xFF || encoding.max_byte2 > 0xFF) {
        error = "PCF font has an encoding table beyond 16-bit codes";
        return {};
    }
    if (reader.bad) {
        error = kCutShort;
        return {};
    }
    Font font;
    decode_codes(reader, glyphs, encoding, font);
    if (reader.bad) {
        error = kCutShort;
        return {};
    }
    return font;
}

std::vector<std::uint8_t> read_font_file(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot open";
        return {};
    }
    std::vector<std::uint8_t> raw((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    if (raw.size() < 2 || raw[0] != 0x1F || raw[1] != 0x8B) {
        return raw;
    }
    // gzip: inflate with zlib's automatic header detection (15 + 32).
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 32) != Z_OK) {
        error = path + ": cannot start gzip decoding";
        return {};
    }
    std::vector<std::uint8_t> out;
    std::array<std::uint8_t, 65536> buffer{};
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(buffer.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        error = path + ": damaged gzip data";
        return {};
    }
    return out;
}

}  // namespace pixels::font
