#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace format {

// Why `image` is not a whole ELF executable whose initialised, writable data
// holds the `size` bytes at `offset`, or nothing when it is. A copy cut
// short, or bytes that only happen to hold an area's markers, would make a
// reader that cannot start, so the packer refuses them: the ELF header, the
// program and section headers and every part they describe must lie inside
// the file, and the area must sit in a loaded, writable section whose bytes
// come from the file. This is as much of ELF as the document area needs.
std::optional<std::string> check_executable(std::span<const std::uint8_t> image, std::size_t offset,
                                            std::size_t size);

// Where a reader's extended document segment lies in its file: the header
// of the extended document, then the document, if it carries one.
struct ExtendedPlace {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// The one loadable segment of `image` whose bytes start with the extended
// mark, checked to lie inside the file, aligned, all of it from the file,
// clear of every other loadable segment and above them all in memory, so
// that it can grow. Nothing, with `error` saying why, otherwise.
std::optional<ExtendedPlace> locate_extended(std::span<const std::uint8_t> image,
                                             std::string& error);

// The image with the extended segment's bytes replaced by `document` (an
// extended document, or the bare header the program is linked with): the
// segment and its section grow or shrink in place, whatever the file holds
// after them moves by whole alignments of the segment, and every offset in
// the ELF header, the program headers and the section headers that points
// there moves with it. Nothing, with `error`, when locate_extended fails.
std::optional<std::vector<std::uint8_t>> replace_extended(std::span<const std::uint8_t> image,
                                                          std::span<const std::uint8_t> document,
                                                          std::string& error);

// The same image around a document of `document_bytes` not given here, for
// a writer that hands the document on as it is made: the file is `before`,
// the document, then `after`.
struct ImageAround {
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
};
std::optional<ImageAround> image_around_extended(std::span<const std::uint8_t> image,
                                                 std::size_t document_bytes, std::string& error);

// The image without its debugging sections, as strip --strip-debug leaves
// a program: every section whose name begins with .debug_ or .zdebug_ and
// that is not loaded is dropped, the sections after them in the file move
// up (each to its alignment), the section header table follows them, and
// every section index in the headers and the symbol table is renumbered;
// the symbol table, the loaded segments and everything in them stay as
// they were. Nothing when there is nothing to drop, or when the image is
// not laid out as a linker lays out a 64-bit little-endian program
// (debugging sections in the file after every segment, numbered after
// every loaded section), which is then left as it is.
std::optional<std::vector<std::uint8_t>> strip_debug(std::span<const std::uint8_t> image);

}  // namespace format
