#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the browser page says of the reader it carries: its title and the
// language of its text, in index.html.
namespace doxpack {

// The page's title for a document of `lines` (code page 437): the first
// line holding a letter or a digit, without the box-drawing characters and
// spaces around it, as UTF-8; "doxview" for a document without one.
std::string page_title(const std::vector<std::string>& lines);

// Whether `line` holds a letter or a digit, and so can be the title.
bool gives_title(std::string_view line);

// Whether `tag` has the shape of a language tag (en, de, pt-BR, sr-Latn):
// letters, digits and hyphens, each part 1 to 8 characters.
bool is_language_tag(std::string_view tag);

// Whether `title` can be a page's title: UTF-8 text on one line, holding
// something besides spaces and no control character, direction embedding,
// override or isolate, nor a line or paragraph separator.
bool is_page_title(std::string_view title);

// `page` (index.html) with `title` (UTF-8) as its <title> and heading and
// `lang` on its <html> element; nothing, with `error` set, when the page
// has no such places.
std::optional<std::string> brand_page(std::string_view page, std::string_view title,
                                      std::string_view lang, std::string& error);

}  // namespace doxpack
