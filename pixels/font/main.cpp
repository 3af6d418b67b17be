// doxglyphs: turns an 8 x 16 PCF font into the glyph table of the pixel
// renderer. Run by the build; any fault stops the build with one line per
// problem and exit status 1.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "format/code_page.h"
#include "pixels/font/glyph_source.h"
#include "pixels/font/pcf.h"

int main(int argc, char** argv) {
    // --one: the table of code page 437 alone, for the browser page, which
    // doxpack gives its own reader's table.
    const bool one = argc == 4 && std::string(argv[1]) == "--one";
    if (argc != 3 && !one) {
        std::cerr << "Usage: doxglyphs [--one] FONT.pcf[.gz] OUTPUT.cpp\n";
        return 2;
    }
    if (one) {
        ++argv;
    }
    const std::string font_path = argv[1];
    const std::string output = argv[2];
    std::string error;
    const auto bytes = pixels::font::read_font_file(font_path, error);
    if (!error.empty()) {
        std::cerr << "doxglyphs: " << error << "\n";
        return 1;
    }
    const pixels::font::Font font = pixels::font::decode_pcf(bytes, error);
    if (!error.empty()) {
        std::cerr << "doxglyphs: " << font_path << ": " << error << "\n";
        return 1;
    }
    // Every code page a reader can carry, so that a picture of any reader
    // shows its own characters.
    std::vector<pixels::font::CodePageRows> tables;
    for (const int code_page : format::kCodePages) {
        if (one && code_page != format::kDefaultCodePage) {
            continue;
        }
        const auto glyphs = pixels::font::code_page_glyphs(font, error, code_page);
        if (!error.empty()) {
            std::cerr << "doxglyphs: " << font_path << ":\n" << error << "\n";
            return 1;
        }
        tables.push_back({code_page, glyphs});
    }
    const std::string name = std::filesystem::path(font_path).filename().string();
    const std::string source = pixels::font::glyph_table_source(tables, name);
    // Written beside the target and renamed over it, so that a failed run
    // leaves no half table for the next build to compile.
    const std::string temporary = output + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << source;
        if (!out.flush()) {
            std::cerr << "doxglyphs: " << temporary << ": cannot write\n";
            std::remove(temporary.c_str());
            return 1;
        }
    }
    std::error_code code;
    std::filesystem::rename(temporary, output, code);
    if (code) {
        std::cerr << "doxglyphs: " << output << ": " << code.message() << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
