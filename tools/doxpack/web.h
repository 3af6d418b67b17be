#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The browser build of doxview is a page (index.html) and the files it names:
// its script, style sheet and icon, and the program as WebAssembly (the
// file its data-module attribute names), each but index.html named
// NAME.HASH.EXT after the first 16 hex digits of its SHA-256, with the font's
// licence notice beside them. The reserved
// document area lives in the module's initial memory, which the module
// describes as data segments: each an address and the bytes placed there,
// with every byte no segment covers starting as zero. The optimiser leaves
// out long runs of zeros, so the area is spread over several segments and
// cannot be rewritten in place as in an ELF file: the data section is
// rebuilt instead.
namespace doxpack::web {

constexpr char kIndexFile[] = "index.html";
constexpr char kLicenceFile[] = "font-licence.md";
// More files than this in one page is no doxview page.
constexpr std::size_t kMaximumPageFiles = 32;
// index.html is the first of a page's files.
constexpr std::size_t kPageFileIndex = 0;

// One active data segment of memory 0: its address, and where its bytes
// and its whole entry lie in the module.
struct DataSegment {
    std::uint32_t address = 0;
    std::size_t bytes_offset = 0;
    std::size_t size = 0;
    std::size_t entry_offset = 0;
    std::size_t entry_size = 0;
    bool active = true;  // passive segments and other memories are kept as they are
};

// Where the module's data section and data count section lie (offsets of
// the section's id byte and the byte after its end; 0 and 0 when missing),
// and its segments in order.
struct ModuleData {
    std::size_t section_begin = 0;
    std::size_t section_end = 0;
    std::size_t count_begin = 0;
    std::size_t count_end = 0;
    std::vector<DataSegment> segments;
};

// Reads the section layout and data segments of a WebAssembly module;
// `error` says what is wrong when the bytes are not one this can rewrite.
std::optional<ModuleData> read_module(std::span<const std::uint8_t> module, std::string& error);

// The initial memory the active segments give, from address 0 to the end of
// the last segment (empty when `data` does not describe `module`).
std::vector<std::uint8_t> initial_memory(std::span<const std::uint8_t> module,
                                         const ModuleData& data);

// The module with `bytes` (at most `size`) at `address` of its initial
// memory and zeros after them up to `size`: segments within the range are
// dropped, those crossing its edges cut there, and one segment with the
// bytes (trailing zeros left out) is added. Nothing, with `error` set, when
// `data` does not describe `module`.
std::optional<std::vector<std::uint8_t>> replace_memory(std::span<const std::uint8_t> module,
                                                        const ModuleData& data,
                                                        std::uint32_t address, std::size_t size,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::string& error);

// The module with `block` (at most 30,000 bytes) as block 1 of the reserved
// document area at `area_address` and zeros after it: segments within block
// 1 are dropped, those crossing its edges cut there, and one segment with
// the block (trailing zeros left out) is added. Nothing, with `error` set,
// when `data` does not describe `module` (every size is checked again).
std::optional<std::vector<std::uint8_t>> replace_block(std::span<const std::uint8_t> module,
                                                       const ModuleData& data,
                                                       std::uint32_t area_address,
                                                       std::span<const std::uint8_t> block,
                                                       std::string& error);

// The file beside a doxpack in its build folder that names, on its first
// line, the browser build that doxpack was configured with.
constexpr char kWebBuildNote[] = "doxpack-web-build.txt";

// Where a page to start from is looked for when none is given: beside an
// installed doxpack (PREFIX/share/doxview/web/site), then, for a doxpack
// run from its build folder, the site/ of the browser build its
// kWebBuildNote names.
std::vector<std::filesystem::path> bundle_folders();

// The files an index.html names: the addresses of what it loads (href,
// xlink:href, src, poster, data, action, formaction, srcset, imagesrcset and
// data-module attributes, CSS url() and @import, a meta refresh), each once
// in the order they first appear (fragments and empty values are no files
// and are passed over), and the module its one data-module names.
struct PageNames {
    std::vector<std::string> files;
    std::string module;
};

// Nothing, with `error` saying why, when an address has a scheme or names
// another host (the page loads nothing from elsewhere; namespace names such
// as an SVG's xmlns are no addresses), names a file outside the folder or
// one whose name is not plain letters, digits, '.', '-' and '_', or there is
// not exactly one data-module naming a .wasm file.
std::optional<PageNames> page_names(std::string_view index, std::string& error);

// Whether `name` is that of a page's fetched document: document.HASH.dox,
// or document.dox as pages named it before.
bool is_document_name(std::string_view name);

// The SHA-256 of `bytes`.
std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

// NAME.HASH.EXT for `bytes`, from a name NAME.EXT or NAME.OLDHASH.EXT.
std::string hashed_name(std::string_view name, std::span<const std::uint8_t> bytes);

// One file of a page: its name in the folder and its bytes.
struct PageFile {
    std::string name;
    std::string bytes;
};

// A page read in: its files (index.html first, then those it names, then
// the licence notice), which of them is the program, and where in the
// program's memory the reserved document area lies.
struct Page {
    std::string folder;  // where it was found
    std::vector<PageFile> files;
    std::size_t program = 0;
    ModuleData data;
    std::uint32_t area_address = 0;
};

// The page in the folder `bundle` (or its site/ folder when it is a browser
// build), or in the first of bundle_folders() that holds one when `bundle`
// is empty. Nothing, with `error` saying why, when there is none, its
// index.html names files it must not (see page_names), a file of it is
// missing, empty, a symbolic link or not a regular file, or its program has not exactly one
// document area.
std::optional<Page> read_page(const std::string& bundle, std::string& error);

// Writes the page into `folder` with `block` as its document, all or
// nothing: the program is rewritten and named after its new contents, and
// index.html names it; every output is checked before a byte is written
// (the folder is a folder or a link to one, or does not exist yet beside an
// existing one; no file of the page there is a directory, device or FIFO,
// nor one of `inputs` or of the bundle), then each file is written beside
// its place and renamed over it once all are whole, index.html last. A folder that did not exist
// is built under a temporary name and renamed into place at the end. On a
// failure no file but doxpack's own is removed, and `error` says why in
// one line. A `fetched` extended document goes beside them, in the same
// way, as document.HASH.dox, for a block that says the page fetches it
// (format::fetched_block with its size and sha256); the document of an
// earlier page there (document.HASH.dox of other contents, or
// document.dox) is removed once the new page is in place, since a document
// can be as large as 512 MiB.
bool write_page(const Page& page, std::span<const std::uint8_t> block, const std::string& folder,
                const std::vector<std::string>& inputs, std::string& error,
                std::span<const std::uint8_t> fetched = {});

}  // namespace doxpack::web
