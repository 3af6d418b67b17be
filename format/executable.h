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

}  // namespace format
