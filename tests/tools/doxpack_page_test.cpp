#include "tools/doxpack/page_brand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The title a page takes from its text: the first line with a letter or a
// digit, box drawing and spaces trimmed, in UTF-8.
TEST(PageTitle, TheFirstLineWithALetterOrDigitTrimmed) {
    const struct {
        std::vector<std::string> lines;  // code page 437
        const char* title;
    } cases[] = {
        {{"\xda\xc4\xc4\xbf", "\xb3  THE ALMANAC  \xb3", "second"}, "THE ALMANAC"},
        {{"", "   ", "*** ---", "  Caf\x82 \xb3 menu  "}, "Caf\xc3\xa9 \xe2\x94\x82 menu"},
        {{"\xb3 42 \xb3"}, "42"},
        {{"\xe0\x62\x63"}, "\xce\xb1\x62\x63"},
        {{"\xcd\xcd", "~~~"}, "doxview"},
        {{}, "doxview"},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(doxpack::page_title(test.lines), test.title) << test.title;
    }
}

TEST(PageTitle, LanguageTagsHaveTheirShape) {
    for (const char* tag : {"en", "de", "pt-BR", "sr-Latn-RS", "x-private1"}) {
        EXPECT_TRUE(doxpack::is_language_tag(tag)) << tag;
    }
    for (const char* tag : {"", "-en", "en-", "en--GB", "e n", "en\"><script>", "toolongtag"}) {
        EXPECT_FALSE(doxpack::is_language_tag(tag)) << tag;
    }
}

// A title is a line of text a browser can show in a tab: something besides
// spaces, well-formed UTF-8, no control characters.
TEST(PageTitle, TitlesAreOneLineOfText) {
    for (const char* title : {"Almanac", "Caf\xc3\xa9 & <friends>", " x ", "\xe2\x94\x82 42",
                              "\u05e9\u05dc\u05d5\u05dd and hello"}) {
        EXPECT_TRUE(doxpack::is_page_title(title)) << title;
    }
    for (const char* title :
         {"", "   ", "two\nlines", "tab\there", "bell\x07", "del\x7f", "next\xc2\x85line",
          "cut \xe2\x94", "latin1 caf\xe9",
          // Direction overrides, embeddings and isolates turn the
          // tab's text around; the separators break it.
          "evil\u202egnp.exe", "left\u202aembedded\u202c", "isolate\u2067x\u2069",
          "first\u2068 strong", "line\u2028two", "paragraph\u2029two"}) {
        EXPECT_FALSE(doxpack::is_page_title(title)) << title;
    }
}

// The page names the title in <title> and its heading, escaped, and the
// language on <html>; a page without those places is refused.
TEST(PageTitle, ThePageNamesTitleAndLanguage) {
    const std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>doxview</title></head>\n"
        "<body><h1 id=\"title\">doxview: the reader</h1></body></html>\n";
    std::string error;
    const auto branded = doxpack::brand_page(page, "Tom & Jerry's <guide>", "pt-BR", error);
    ASSERT_TRUE(branded) << error;
    EXPECT_EQ(*branded,
              "<!DOCTYPE html>\n<html lang=\"pt-BR\">\n"
              "<head><title>Tom &amp; Jerry's &lt;guide&gt;</title></head>\n"
              "<body><h1 id=\"title\">Tom &amp; Jerry's &lt;guide&gt;</h1></body></html>\n");
    EXPECT_FALSE(doxpack::brand_page("<html lang=\"en\">", "t", "en", error));
    EXPECT_EQ(error, "the page has no <title>");
    EXPECT_FALSE(doxpack::brand_page("<html><title>x</title>", "t", "en", error));
    EXPECT_EQ(error, "the page has no <html lang=\"...\">");
}

}  // namespace
