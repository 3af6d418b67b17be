#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/code_page.h"

namespace format {

// The reserved screens area of the program image: the two crunched screens
// the program shows (the opening menu and the closing screen) and its
// farewell line, each in a room of fixed size, between two marks. Little
// endian, offsets from the area's first byte:
//
//   0      16       the head mark: byte 26, then "doxview screens"
//   16     2        the menu image's length in bytes
//   18     2        the closing image's length in bytes
//   20     2        the reader's code page (437, 850, 866, ...); 0 is 437,
//                   as every reader made before readers had others holds it
//   22     2        the length of the export's failure line; 0 when the
//                   reader has none of its own
//   24     8        zeros
//   32     12,208   the menu image, zeros after it
//   12,240 80       the export's failure line (printable ASCII, at most 79
//                   bytes), zeros after it
//   12,320 12,288   the closing image (at most 12,208 bytes, as the
//                   menu), zeros after it
//   24,608 512      the farewell line (the reader's code page, pipe colour codes), a
//                   NUL after it and zeros up to the end of its room
//   25,120 16       the end mark: byte 26, "end of screens", byte 26
//
// Readers made before the failure line had its room read zeros there, and
// a menu never reached it. A crunched screen of 80 x 25 cells takes at
// most 12,028 bytes (six for a
// cell that needs its foreground, background, blink and a character run,
// and the 25 next-row codes and the opening and closing colours), so any
// screen fits its room. Byte 26 cannot stand in a document line, which
// keeps a document that quotes the marks from looking like a second area.
// doxpack finds the area by its two marks and rewrites it in a built
// program; the program reads it in place.
constexpr std::size_t kScreensMarkBytes = 16;
constexpr std::size_t kMenuLengthOffset = 16;
constexpr std::size_t kClosingLengthOffset = 18;
constexpr std::size_t kCodePageOffset = 20;
constexpr std::size_t kExportErrorLengthOffset = 22;
// The room each image has, and how much of it an image may fill.
constexpr std::size_t kScreenImageRoom = 12288;
constexpr std::size_t kScreenImageCapacity = 12208;
constexpr std::size_t kMenuImageOffset = 32;
constexpr std::size_t kExportErrorOffset = kMenuImageOffset + kScreenImageCapacity;
constexpr std::size_t kExportErrorCapacity = 80;
// The failure line is written at the cursor on a cleared screen: one row.
constexpr std::size_t kMaxExportErrorColumns = 79;
constexpr std::size_t kClosingImageOffset = kMenuImageOffset + kScreenImageRoom;
constexpr std::size_t kFarewellCapacity = 512;
constexpr std::size_t kFarewellOffset = kClosingImageOffset + kScreenImageRoom;
static_assert(kExportErrorOffset + kExportErrorCapacity == kClosingImageOffset);
constexpr std::size_t kScreensEndMarkOffset = kFarewellOffset + kFarewellCapacity;
constexpr std::size_t kScreensAreaBytes = kScreensEndMarkOffset + kScreensMarkBytes;
// Both marks are 16 bytes; the terminating NUL of the literals is not part
// of them.
constexpr char kScreensHeadMark[] =
    "\x1A"
    "doxview screens";
constexpr char kScreensEndMark[] =
    "\x1A"
    "end of screens\x1A";
static_assert(sizeof kScreensHeadMark == kScreensMarkBytes + 1);
static_assert(sizeof kScreensEndMark == kScreensMarkBytes + 1);

// The highlight bars the opening menu paints over its image: columns 28-49
// of rows 18 (reading in the viewer) and 19 (writing ASCII.DOX). A menu
// image must write its two choices there.
constexpr int kMenuBarColumn = 28;
constexpr int kMenuBarCells = 22;
constexpr int kMenuFirstBarRow = 18;
constexpr int kMenuBarRows = 2;

struct alignas(16) ScreensArea {
    std::uint8_t bytes[kScreensAreaBytes];
};

static_assert(sizeof(ScreensArea) == kScreensAreaBytes);

// The program's own screens area. `doxpack --screens-cpp` writes the
// source that defines it from the screens' sources; a program build
// compiles that source in, and only such a program may name it. Not const,
// for the reason the document area is not: doxpack may rewrite it in the
// built executable.
extern ScreensArea g_screens_area;

// The digest (screens_digest) of the area the program was built with,
// defined beside it: doxpack rewrites only the area, so a program tells its
// own screens from those doxpack gave it.
extern const std::uint64_t kStockScreensDigest;

// What the area holds: the two crunched images and the farewell line
// without its NUL, all in the reader's code page, that code page, and the
// export's failure line (empty: the reader has none of its own).
struct StoredScreens {
    std::vector<std::uint8_t> menu;
    std::vector<std::uint8_t> closing;
    std::string farewell;
    int code_page = kDefaultCodePage;
    std::string export_error;

    bool operator==(const StoredScreens&) const = default;
};

// The whole area for `screens`; images, a farewell line and a failure line
// longer than their rooms are cut to them.
std::vector<std::uint8_t> build_screens_area(const StoredScreens& screens);

// What the area at the start of `area` (kScreensAreaBytes long) holds; a
// length beyond its room reads as the room, a farewell line without its NUL
// as the room less one byte, a code page the program does not know as 437.
StoredScreens read_screens_area(std::span<const std::uint8_t> area);

// The 64-bit FNV-1a digest of an area's bytes, by which the program tells
// the screens it was built with from those doxpack gave it.
std::uint64_t screens_digest(std::span<const std::uint8_t> area);

// Offsets of every screens area in `image`: a head mark with the end mark
// at its distance.
std::vector<std::size_t> find_screens_areas(std::span<const std::uint8_t> image);

// The offset of the one screens area of an image; when there is none, or
// more than one, nothing, and `error` says which.
std::optional<std::size_t> locate_screens_area(std::span<const std::uint8_t> image,
                                               std::string& error);

}  // namespace format
