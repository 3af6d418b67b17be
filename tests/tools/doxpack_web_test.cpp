#include "tools/doxpack/web.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "format/document_area.h"
#include "format/extended_document.h"
#include "tests/support/fixture.h"
#include "tools/doxpack/packer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put_u32(Bytes& out, std::uint32_t value) {
    do {
        const std::uint8_t b = value & 0x7F;
        value >>= 7;
        out.push_back(value != 0 ? b | 0x80 : b);
    } while (value != 0);
}

// i32.const with a signed LEB128 number that stays positive here.
void put_address(Bytes& out, std::uint32_t address) {
    out.push_back(0x41);
    while (address >= 0x40) {
        out.push_back(static_cast<std::uint8_t>((address & 0x7F) | 0x80));
        address >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(address));
    out.push_back(0x0B);
}

struct Segment {
    std::uint32_t address;
    Bytes bytes;
    bool passive = false;
};

void put_section(Bytes& out, std::uint8_t id, const Bytes& payload) {
    out.push_back(id);
    put_u32(out, static_cast<std::uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
}

// A module with a custom section, a data count and the data section, the
// way a linker lays them out; nothing else is needed to rewrite its data.
Bytes module_with(const std::vector<Segment>& segments) {
    Bytes out = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    put_section(out, 0, {4, 'n', 'o', 't', 'e', 1, 2, 3});
    Bytes count;
    put_u32(count, static_cast<std::uint32_t>(segments.size()));
    put_section(out, 12, count);
    Bytes data = count;
    for (const Segment& segment : segments) {
        if (segment.passive) {
            data.push_back(1);
        } else {
            data.push_back(0);
            put_address(data, segment.address);
        }
        put_u32(data, static_cast<std::uint32_t>(segment.bytes.size()));
        data.insert(data.end(), segment.bytes.begin(), segment.bytes.end());
    }
    put_section(out, 11, data);
    put_section(out, 0, {4, 't', 'a', 'i', 'l'});
    return out;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

constexpr std::uint32_t kArea = 0x2000;

// The reserved document area as an optimiser leaves it: its zero runs left
// out, so that it is spread over short segments, one of them reaching in
// from before block 1 and one running from the end of block 1 into block 2.
std::vector<Segment> packed_area() {
    std::vector<Segment> segments = {
        {0x400, text("other data")},      {kArea - 8, text("before..OLD BLOCK START")},
        {kArea + 100, text("old lines")}, {kArea + format::kAreaBlockBytes - 6, text("OLDEND2")},
        {0, text("passive"), true},
    };
    for (std::uint32_t block = 2; block <= 6; ++block) {
        segments.push_back({kArea + static_cast<std::uint32_t>(format::kAreaBlockBytes) * block,
                            {static_cast<std::uint8_t>('1' + block)}});
    }
    segments.push_back(
        {kArea + 7 * static_cast<std::uint32_t>(format::kAreaBlockBytes), text("STOP")});
    segments.push_back({kArea + static_cast<std::uint32_t>(format::kAreaBytes), text("after")});
    return segments;
}

TEST(WebPage, BlockOneIsReplacedAndEverythingElseKept) {
    const Bytes module = module_with(packed_area());
    std::string error;
    const auto data = doxpack::web::read_module(module, error);
    ASSERT_TRUE(data) << error;
    const Bytes memory = doxpack::web::initial_memory(module, *data);
    ASSERT_EQ(format::find_areas(memory), std::vector<std::size_t>{kArea});

    const Bytes block =
        format::build_block({"A new line", "", "and one more"}, format::kAreaBlockBytes);
    const auto replaced = doxpack::web::replace_block(module, *data, kArea, block, error);
    ASSERT_TRUE(replaced) << error;
    const Bytes& rewritten = *replaced;
    const auto new_data = doxpack::web::read_module(rewritten, error);
    ASSERT_TRUE(new_data) << error;

    // The new memory is the old one with block 1 replaced: the bytes just
    // before it and the digit after it survive the cut segments.
    Bytes expected = memory;
    std::copy(block.begin(), block.end(), expected.begin() + kArea);
    EXPECT_TRUE(doxpack::web::initial_memory(rewritten, *new_data) == expected);

    // The passive segment and the sections around the data are unchanged,
    // and the data count gives the new number of segments.
    const auto passive = std::find_if(new_data->segments.begin(), new_data->segments.end(),
                                      [](const auto& s) { return !s.active; });
    ASSERT_NE(passive, new_data->segments.end());
    EXPECT_EQ(std::string(rewritten.begin() + static_cast<long>(passive->bytes_offset),
                          rewritten.begin() + static_cast<long>(passive->bytes_offset + 7)),
              "passive");
    EXPECT_TRUE(std::equal(module.begin(), module.begin() + 16, rewritten.begin()));
    EXPECT_TRUE(std::equal(module.end() - 7, module.end(), rewritten.end() - 7));
    ASSERT_NE(new_data->count_begin, 0u);
    EXPECT_EQ(rewritten[new_data->count_begin + 2], new_data->segments.size());
}

TEST(WebPage, ModulesThatCannotBeRewrittenAreNamed) {
    struct Case {
        const char* what;
        Bytes module;
    };
    Bytes cut = module_with(packed_area());
    cut.resize(cut.size() - 20);
    Bytes global_address = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    put_section(global_address, 11, {1, 0, 0x23, 0, 0x0B, 1, 'x'});
    Bytes unknown_flags = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    put_section(unknown_flags, 11, {1, 7, 1, 'x'});
    // A section header at the very end whose size runs past the module: the
    // rewrite used to copy that many bytes from beyond the file.
    Bytes huge_section = module_with(packed_area());
    huge_section.insert(huge_section.end(), {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    Bytes long_section = module_with(packed_area());
    long_section.insert(long_section.end(), {0xFF, 0xFF, 0xFE, 0x0B});
    Bytes damaged_size = module_with(packed_area());
    damaged_size.insert(damaged_size.end(), {0x00, 0xFF, 0xFF});
    Bytes long_segment = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    put_section(long_segment, 11, {1, 0, 0x41, 0, 0x0B, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'x'});
    Bytes many_segments = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    put_section(many_segments, 11, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1, 0});
    Bytes overlong_number = {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00};
    put_section(overlong_number, 11, {0x81, 0x80, 0x80, 0x80, 0x80, 0x00});
    const Case cases[] = {
        {"a section past the end", huge_section},
        {"a section longer than what follows", long_section},
        {"a section size cut short", damaged_size},
        {"a segment longer than its section", long_segment},
        {"more segments than bytes", many_segments},
        {"a number over five bytes", overlong_number},
        {"an ELF file", {0x7F, 'E', 'L', 'F', 0x02, 0x01, 0x01, 0x00}},
        {"no data section", {0x00, 'a', 's', 'm', 0x01, 0x00, 0x00, 0x00}},
        {"cut short", cut},
        {"an address from a global", global_address},
        {"unknown segment flags", unknown_flags},
        {"data far out", module_with({{0x7FFFFFF0u, text("far")}})},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(doxpack::web::read_module(c.module, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.what;
    }
}

TEST(WebPage, TheRewriteChecksTheModuleItIsGiven) {
    // What was read from one module, applied to a shorter one, is refused
    // instead of read past the end.
    const Bytes module = module_with(packed_area());
    std::string error;
    const auto data = doxpack::web::read_module(module, error);
    ASSERT_TRUE(data) << error;
    const Bytes block = format::build_block({"line"}, format::kAreaBlockBytes);
    const Bytes cut(module.begin(), module.begin() + static_cast<long>(data->section_end - 3));
    EXPECT_FALSE(doxpack::web::replace_block(cut, *data, kArea, block, error));
    EXPECT_TRUE(doxpack::web::initial_memory(cut, *data).empty());
}

namespace fs = std::filesystem;

void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A page of a browser build: index.html naming its script, style sheet and
// program by content-hashed names beside a link and a fragment that are no
// files, the module's area laid out as above, and the licence notice.
constexpr char kIndex[] =
    "<link rel=\"stylesheet\" href=\"doxview.0123456789abcdef.css\">\n"
    "<a href=\"\">again</a> <a href=\"#top\">top</a>\n"
    "<script src=\"doxview.1111111111111111.js\" "
    "data-module=\"doxview.2222222222222222.wasm\"></script>\n";

std::string make_bundle(const std::string& folder) {
    fs::create_directories(folder);
    const Bytes module = module_with(packed_area());
    write_text(folder + "/doxview.2222222222222222.wasm",
               std::string(module.begin(), module.end()));
    write_text(folder + "/doxview.1111111111111111.js", "the script");
    write_text(folder + "/doxview.0123456789abcdef.css", "the style");
    write_text(folder + "/font-licence.md", "the licence");
    write_text(folder + "/index.html", kIndex);
    return folder;
}

TEST(WebPage, TheFilesOfAPageAreTheOnesItsIndexNames) {
    struct Case {
        const char* index;
        std::vector<std::string> files;  // empty: refused
        const char* message;
    };
    const Case cases[] = {
        {kIndex,
         {"doxview.0123456789abcdef.css", "doxview.1111111111111111.js",
          "doxview.2222222222222222.wasm"},
         ""},
        // Single quotes, a name given twice, fragments, attributes that
        // only end in the names looked for, and the namespaces of an SVG
        // drawn in the page, which are names, not addresses.
        {"<img src='a.svg'> <a href='#top'>x</a>"
         " <b xsrc=\"no.js\" data-href=\"no.css\"> <link href=\"a.svg\">"
         " <svg xmlns=\"http://www.w3.org/2000/svg\""
         " xmlns:xlink=\"http://www.w3.org/1999/xlink\"><use xlink:href=\"#icon\"/></svg>"
         " <script data-module='m.wasm'> <img src=b.png>",
         {"a.svg", "b.png", "m.wasm"},
         ""},
        // Every way a page names what it loads, in any case and spacing:
        // each file is one to publish.
        {"<IMG SRC = 'c.png' srcset=\"d.png 2x, e.png 3x\"><img/src=f.png>"
         "<style>@import 'g.css'; body { background: url( h.png ) }</style>"
         "<b style=\"background:url('i.png')\"></b><script data-module=\"m.wasm\">",
         {"c.png", "d.png", "e.png", "f.png", "g.css", "h.png", "i.png", "m.wasm"},
         ""},
        // The scripts the page's script names: its service worker, and the
        // one only a long page fetches.
        {"<script src=\"p.js\" data-module=\"z.wasm\" data-worker=\"w.js\" data-stream=\"s.js\">",
         {"p.js", "s.js", "w.js", "z.wasm"},
         ""},
        {"<script data-module=\"m.wasm\" data-stream=\"https://x.org/s.js\">",
         {},
         "index.html: data-stream=\"https://x.org/s.js\" is an address of another host; the "
         "page loads only files of its own folder"},
        // The page loads nothing from another host, nor any address with a
        // scheme, wherever it is given.
        {"<script src=\"https://example.org/x.js\" data-module=\"m.wasm\">",
         {},
         "index.html: src=\"https://example.org/x.js\" is an address of another host; the page "
         "loads only files of its own folder"},
        {"<a href=\"https://example.org/\">home</a> <script data-module=\"m.wasm\">",
         {},
         "index.html: href=\"https://example.org/\" is an address of another host; the page "
         "loads only files of its own folder"},
        {"<link HREF=\"//x.org/a.css\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: href=\"//x.org/a.css\" is an address of another host; the page loads "
         "only files of its own folder"},
        {"<img src=\"\\\\x.org\\a.png\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: src=\"\\\\x.org\\a.png\" is an address of another host; the page loads "
         "only files of its own folder"},
        {"<link href=\"data:,\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: href=\"data:,\" is an address of another host; the page loads only "
         "files of its own folder"},
        {"<img srcset=\"a.png 1x, https://x.org/b.png 2x\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: srcset=\"https://x.org/b.png\" is an address of another host; the page "
         "loads only files of its own folder"},
        {"<style>@import \"https://x.org/a.css\";</style> <script data-module=\"m.wasm\">",
         {},
         "index.html: \"https://x.org/a.css\" is an address of another host; the page loads "
         "only files of its own folder"},
        {"<style>@import url(//x.org/a.css);</style> <script data-module=\"m.wasm\">",
         {},
         "index.html: \"//x.org/a.css\" is an address of another host; the page loads only "
         "files of its own folder"},
        {"<b style=\"background: URL(https://x.org/a.png)\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: \"https://x.org/a.png\" is an address of another host; the page loads "
         "only files of its own folder"},
        // A character reference the browser would decode is no plain name.
        {"<b style=\"background: url(https&#58;//x.org/a.png)\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: \"https&#58;//x.org/a.png\" is not a file beside it; a page names only "
         "files in its own folder"},
        {"<meta http-equiv=\"Refresh\" content=\"0; URL=https://x.org/\">"
         " <script data-module=\"m.wasm\">",
         {},
         "index.html: a refresh to \"https://x.org/\" is an address of another host; the page "
         "loads only files of its own folder"},
        {"<script src=\"../secret.js\" data-module=\"m.wasm\">",
         {},
         "index.html: \"../secret.js\" is not a file beside it; a page names only files in its "
         "own folder"},
        {"<script src=\"js/a.js\" data-module=\"m.wasm\">",
         {},
         "index.html: \"js/a.js\" is not a file beside it; a page names only files in its own "
         "folder"},
        {"<link href=\".htaccess\"> <script data-module=\"m.wasm\">",
         {},
         "index.html: \".htaccess\" is not a file beside it; a page names only files in its "
         "own folder"},
        // A value that runs over lines is shown on one.
        {"<script src=\"../a.js\n<html>\" data-module=\"m.wasm\">",
         {},
         "index.html: \"../a.js?<html>\" is not a file beside it; a page names only files in "
         "its own folder"},
        {"<script src=\"a.js\">", {}, "index.html: names no module (data-module)"},
        {"<script data-module=\"m.wasm\"> <script data-module=\"n.wasm\">",
         {},
         "index.html: names more than one module"},
        {"<script data-module=\"m.js\">",
         {},
         "index.html: data-module=\"m.js\" is not a .wasm file beside it"},
        {"<script data-module=\"../m.wasm\">",
         {},
         "index.html: data-module=\"../m.wasm\" is not a .wasm file beside it"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto names = doxpack::web::page_names(c.index, error);
        if (c.files.empty()) {
            EXPECT_FALSE(names) << c.index;
            EXPECT_EQ(error, c.message) << c.index;
            continue;
        }
        ASSERT_TRUE(names) << c.index << ": " << error;
        std::vector<std::string> sorted = names->files;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, c.files) << c.index;
        EXPECT_EQ(names->module, c.files.back()) << c.index;
    }
}

TEST(WebPage, AFileIsNamedAfterTheSha256OfItsBytes) {
    // SHA-256 of "abc" begins ba7816bf8f01cfea.
    const Bytes abc = {'a', 'b', 'c'};
    const std::pair<const char*, const char*> cases[] = {
        {"doxview.wasm", "doxview.ba7816bf8f01cfea.wasm"},
        {"doxview.0123456789abcdef.wasm", "doxview.ba7816bf8f01cfea.wasm"},
        {"doxview.ABCDEF0123456789.wasm", "doxview.ABCDEF0123456789.ba7816bf8f01cfea.wasm"},
        {"doxview.0123.wasm", "doxview.0123.ba7816bf8f01cfea.wasm"},
        {"program", "program.ba7816bf8f01cfea"},
    };
    for (const auto& [name, hashed] : cases) {
        EXPECT_EQ(doxpack::web::hashed_name(name, abc), hashed) << name;
    }
}

// Every name under `folder` with what each regular file holds, links shown
// as where they point, for "nothing changed" checks.
std::set<std::string> listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            name += " -> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            name += " = " + testing_support::read_file(entry.path().string());
        }
        names.insert(name);
    }
    return names;
}

TEST(WebPage, ABundleFileThatIsEmptyOrNotAFileIsRefused) {
    const std::string folder = testing_support::scratch_folder();
    struct Case {
        const char* what;
        void (*spoil)(const std::string& bundle);
        const char* message;
    };
    const Case cases[] = {
        {"empty script",
         [](const std::string& b) { write_text(b + "/doxview.1111111111111111.js", ""); },
         "/doxview.1111111111111111.js: empty; this is not a doxview page"},
        {"empty page", [](const std::string& b) { write_text(b + "/index.html", ""); },
         "/index.html: empty; this is not a doxview page"},
        // A FIFO with no writer reads as empty, and one with a writer as
        // whatever is sent.
        {"FIFO script",
         [](const std::string& b) {
             fs::remove(b + "/doxview.1111111111111111.js");
             ASSERT_EQ(::mkfifo((b + "/doxview.1111111111111111.js").c_str(), 0600), 0);
         },
         "/doxview.1111111111111111.js: not a regular file; this is not a doxview page"},
        {"page a folder",
         [](const std::string& b) {
             fs::remove(b + "/index.html");
             fs::create_directory(b + "/index.html");
         },
         "/index.html: not a regular file; this is not a doxview page"},
        {"no licence", [](const std::string& b) { fs::remove(b + "/font-licence.md"); },
         "/font-licence.md: missing; this is not a doxview page"},
        {"a named file missing",
         [](const std::string& b) { fs::remove(b + "/doxview.0123456789abcdef.css"); },
         "/doxview.0123456789abcdef.css: missing; this is not a doxview page"},
        // A link, wherever it points, is no file of the page's own: not
        // the licence, nor the page itself.
        {"licence a link",
         [](const std::string& b) {
             write_text(b + "/../secret", "a key");
             fs::remove(b + "/font-licence.md");
             fs::create_symlink("../secret", b + "/font-licence.md");
         },
         "/font-licence.md: a symbolic link; a page publishes only the files of its own folder"},
        {"script a link to a file beside it",
         [](const std::string& b) {
             fs::rename(b + "/doxview.1111111111111111.js", b + "/script.js");
             fs::create_symlink("script.js", b + "/doxview.1111111111111111.js");
         },
         "/doxview.1111111111111111.js: a symbolic link; a page publishes only the files of its "
         "own folder"},
        {"page a link",
         [](const std::string& b) {
             fs::rename(b + "/index.html", b + "/../page.html");
             fs::create_symlink("../page.html", b + "/index.html");
         },
         "/index.html: a symbolic link; a page publishes only the files of its own folder"},
        {"a name outside",
         [](const std::string& b) {
             write_text(b + "/index.html", "<script src=\"../x.js\" data-module=\"m.wasm\">");
         },
         "/index.html: \"../x.js\" is not a file beside it; a page names only files in its own "
         "folder"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string bundle = make_bundle(folder + "/bundle" + std::to_string(n++));
        c.spoil(bundle);
        std::string error;
        EXPECT_FALSE(doxpack::web::read_page(bundle, error)) << c.what;
        EXPECT_EQ(error, bundle + c.message) << c.what;
    }
}

TEST(WebPage, TheOutputIsCheckedBeforeAnythingIsWritten) {
    const std::string folder = testing_support::scratch_folder();
    const std::string bundle = make_bundle(folder + "/bundle");
    std::string error;
    const auto page = doxpack::web::read_page(bundle, error);
    ASSERT_TRUE(page) << error;
    const Bytes block = format::build_block({"new"}, format::kAreaBlockBytes);

    // An old page whose index.html is a folder: its old program and script
    // must not be replaced either.
    const std::string old_page = folder + "/old";
    fs::create_directories(old_page + "/index.html");
    write_text(old_page + "/doxview.wasm", "old program");
    write_text(old_page + "/doxview.js", "old script");
    write_text(folder + "/file", "a file");
    fs::create_symlink(folder + "/file", folder + "/file_link");
    fs::create_symlink(folder + "/gone", folder + "/dangling");
    const std::string text = folder + "/text.txt";
    write_text(text, "the text");
    const std::string text_page = folder + "/text_page";
    fs::create_directory(text_page);
    fs::create_symlink(text, text_page + "/index.html");
    struct Case {
        std::string output;
        std::string message;
    };
    const Case cases[] = {
        {old_page, old_page + "/index.html is a directory; the output must be a regular file"},
        {"-", "the browser page is a folder of files; -o - cannot take it"},
        {folder + "/file", folder + "/file is not a folder; the output must be a folder"},
        {folder + "/file_link",
         folder +
             "/file_link links to something that is not a folder; the output must be a folder"},
        {folder + "/dangling",
         folder + "/dangling is a link to nothing; the output must be a folder"},
        {bundle, bundle + "/doxview.0123456789abcdef.css is the input; write the result to another "
                          "file"},
        {text_page,
         text_page + "/index.html is " + text + ", an input; write the result to another file"},
        {folder + "/no/such", "cannot create " + folder + "/no/such: No such file or directory"},
    };
    // Run in the scratch folder, where a folder named "-" would show.
    const fs::path start = fs::current_path();
    fs::current_path(folder);
    const auto before = listing(folder);
    for (const Case& c : cases) {
        EXPECT_FALSE(doxpack::web::write_page(*page, block, c.output, {text}, error)) << c.output;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(listing(folder), before) << c.output;
    }
    fs::current_path(start);
}

TEST(WebPage, ANewFolderAppearsWholeAndAnOldOneKeepsWhatElseItHolds) {
    const std::string folder = testing_support::scratch_folder();
    const std::string bundle = make_bundle(folder + "/bundle");
    std::string error;
    const auto page = doxpack::web::read_page(bundle, error);
    ASSERT_TRUE(page) << error;
    const Bytes block = format::build_block({"new"}, format::kAreaBlockBytes);

    // A new folder: the page and nothing beside it, no temporary left.
    ASSERT_TRUE(doxpack::web::write_page(*page, block, folder + "/site", {}, error)) << error;
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"bundle", "site"}));
    // The program under the name of its new contents, which index.html now
    // gives; every other file as it was.
    std::string program_name;
    for (const auto& entry : fs::directory_iterator(folder + "/site")) {
        if (entry.path().extension() == ".wasm") {
            program_name = entry.path().filename().string();
        }
    }
    const std::string program = testing_support::read_file(folder + "/site/" + program_name);
    const Bytes module(program.begin(), program.end());
    EXPECT_EQ(program_name, doxpack::web::hashed_name("doxview.wasm", module));
    std::string index = kIndex;
    index.replace(index.find("doxview.2222222222222222.wasm"), program_name.size(), program_name);
    const std::set<std::string> page_files = {
        "doxview.0123456789abcdef.css = the style", "doxview.1111111111111111.js = the script",
        "font-licence.md = the licence", "index.html = " + index, program_name + " = " + program};
    EXPECT_EQ(listing(folder + "/site"), page_files);
    const auto data = doxpack::web::read_module(module, error);
    ASSERT_TRUE(data) << error;
    const Bytes memory = doxpack::web::initial_memory(module, *data);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), memory.begin() + kArea));

    // An old page reached through a link: its files replaced, anything else
    // in it (an older program too) kept.
    const std::string old_page = folder + "/old";
    fs::create_directory(old_page);
    write_text(old_page + "/doxview.1111111111111111.js", "old script");
    write_text(old_page + "/index.html", "old page");
    write_text(old_page + "/doxview.3333333333333333.wasm", "old program");
    write_text(old_page + "/notes.txt", "mine");
    fs::create_symlink(old_page, folder + "/old_link");
    ASSERT_TRUE(doxpack::web::write_page(*page, block, folder + "/old_link", {}, error)) << error;
    std::set<std::string> old_files = page_files;
    old_files.insert({"doxview.3333333333333333.wasm = old program", "notes.txt = mine"});
    EXPECT_EQ(listing(old_page), old_files);

    // A page read from the page doxpack wrote gives it again: the names are
    // read back from the index it rewrote.
    const auto again = doxpack::web::read_page(folder + "/site", error);
    ASSERT_TRUE(again) << error;
    ASSERT_TRUE(doxpack::web::write_page(*again, block, folder + "/again", {}, error)) << error;
    EXPECT_EQ(listing(folder + "/again"), page_files);
}

// A long page's document is named after its contents like every other file
// of the page, and the program's block carries its size and digest, from
// which the page finds the name and checks what came. Packed again, the
// folder keeps only the new page's document (and an older name, fixed or of
// other contents, goes too); files that only look alike stay.
TEST(WebPage, ALongPagesDocumentIsNamedAfterItsContents) {
    const std::string folder = testing_support::scratch_folder();
    const std::string bundle = make_bundle(folder + "/bundle");
    std::string error;
    const auto page = doxpack::web::read_page(bundle, error);
    ASSERT_TRUE(page) << error;
    const std::string site = folder + "/site";
    const auto documents = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(site)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("document")) {
                names.insert(name);
            }
        }
        return names;
    };
    const auto block_of = [&] {
        // The program the page names; older ones stay beside it.
        const auto names = doxpack::web::page_names(
            testing_support::read_file(site + "/" + doxpack::web::kIndexFile), error);
        EXPECT_TRUE(names) << error;
        const std::string program = testing_support::read_file(site + "/" + names->module);
        const Bytes module(program.begin(), program.end());
        const auto data = doxpack::web::read_module(module, error);
        EXPECT_TRUE(data) << error;
        const Bytes memory = doxpack::web::initial_memory(module, *data);
        return Bytes(memory.begin() + kArea, memory.begin() + kArea + format::kAreaBlockBytes);
    };
    std::string first_name;
    std::set<std::string> kept;
    for (const char* text : {"the first long text", "another long text"}) {
        const Bytes document = format::build_extended({text, "and its second line"});
        const format::FetchedDocument fetched{static_cast<std::uint32_t>(document.size()),
                                              doxpack::web::sha256(document)};
        ASSERT_TRUE(
            doxpack::web::write_page(*page, format::fetched_block(fetched, format::kAreaBlockBytes),
                                     site, {}, error, document))
            << error;
        const std::string name = doxpack::web::hashed_name("document.dox", document);
        EXPECT_EQ(format::fetched_document_name(fetched), name);
        EXPECT_NE(name, first_name);
        first_name = name;
        std::set<std::string> expected = kept;
        expected.insert(name);
        EXPECT_EQ(documents(), expected) << text;
        EXPECT_EQ(testing_support::read_file((fs::path(site) / name).string()),
                  std::string(document.begin(), document.end()));
        const Bytes block = block_of();
        const auto record = format::fetched_document(block.data());
        ASSERT_TRUE(record) << text;
        EXPECT_EQ(record->bytes, document.size());
        EXPECT_EQ(record->digest, doxpack::web::sha256(document));
        EXPECT_EQ(format::fetched_document_bytes(block.data()), document.size());
        // What an older doxpack wrote, and files that only look alike.
        write_text(site + "/document.dox", "an old page's document");
        write_text(site + "/document.0123.dox", "mine");
        write_text(site + "/document.0123456789abcdef.txt", "mine too");
        kept = {"document.0123.dox", "document.0123456789abcdef.txt"};
    }
    // Packed short, the page fetches nothing and its folder holds no
    // document of a long page.
    ASSERT_TRUE(doxpack::web::write_page(
        *page, format::build_block({"short"}, format::kAreaBlockBytes), site, {}, error))
        << error;
    EXPECT_EQ(documents(), kept);
    EXPECT_FALSE(format::fetched_document(block_of().data()));
}

// SIGTERM while doxpack --web writes a long page into a new folder: the
// temporary folder and every file in it go, the document's among them,
// however many files the page has; no hidden file is left to fill the
// served folder.
TEST(WebPage, ASignalDuringALongPageLeavesNoHiddenFile) {
    const std::string folder = testing_support::scratch_folder();
    const std::string bundle = make_bundle(folder + "/bundle");
    write_text(bundle + "/index.html",
               std::string("<html lang=\"en\"><title>x</title>\n") + kIndex + "</html>\n");
    const std::string text = folder + "/long.txt";
    {
        std::ofstream out(text, std::ios::binary);
        const std::string line = "A line of the long text that fills the page's document.\n";
        for (int i = 0; i < 800000; ++i) {
            out << line;
        }
    }
    const std::string site = folder + "/served/site";
    fs::create_directory(folder + "/served");
    const auto hidden = [&](const fs::path& under) {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(under)) {
            if (entry.path().filename().string().starts_with(".")) {
                names.push_back(fs::relative(entry.path(), under).string());
            }
        }
        return names;
    };
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string program = DOXVIEW_BINARY_DIR "/doxpack";
            ::execl(program.c_str(), program.c_str(), "--web", text.c_str(), "--bundle",
                    bundle.c_str(), "-o", site.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The moment the document is being written beside its place.
        const auto start = std::chrono::steady_clock::now();
        while (!caught && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
            for (const std::string& name : hidden(folder + "/served")) {
                caught = caught || name.find("/.document.") != std::string::npos;
            }
            if (!caught) {
                int status = 0;
                if (::waitpid(child, &status, WNOHANG) == child) {
                    break;  // done before it was seen: once more
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        if (!caught) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            fs::remove_all(site);
            continue;
        }
        ::kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    }
    if (!caught) {
        GTEST_SKIP() << "doxpack wrote the page before its document could be seen";
    }
    EXPECT_EQ(hidden(folder + "/served"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(site));
}

}  // namespace
