#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/document_area.h"
#include "format/extended_document.h"
#include "viewer/document.h"
#include "viewer/pager.h"

namespace app {

// The header of the extended document, alone in the section of its own that
// the program's last loadable segment covers; doxpack puts a document too
// long for block 1 right after it, in the same segment. Linked with no lines.
extern const format::ExtendedHeader g_extended_document;

// For a document that arrives after the program has started (the browser
// page's long one, fetched beside it): the menu calls it before the viewer
// or the export opens, and it fills `document` once its first pages are
// there (all of it when `whole`: the export). False when it could not come
// (or a key stopped the wait): the menu stays, and the next choice tries
// again. Null when the document is there from the start.
extern bool (*g_await_document)(viewer::Document& document, bool whole);
// The rest of that document while it still comes, for the viewer; null
// when it is all there.
extern viewer::TextFeed* g_document_feed;

// The document block at the start of the reserved document area of the
// program image (format::g_document_area), read through a pointer the
// optimiser cannot see through, so that an area rewritten in the built
// executable is what the program shows.
const std::uint8_t* document_block();

// The extended document the program carries, read the same way, or null
// when its header counts no lines and block 1 holds the document.
const std::uint8_t* extended_document();

// The program's one document, read in place where the loader mapped it:
// the extended document when there is one, otherwise block 1.
viewer::Document program_document();

// Why the program's own file cannot give it its extended document, or
// nothing when it can. The loader maps the segment from the file, and a
// page of it past the file's end is a bus error at the first read, so
// before anything reads the header this checks that the file
// (/proc/self/exe) holds the whole segment, and then that the document the
// header claims lies inside the segment. A file that cannot be looked at
// is taken as it is.
std::optional<std::string> check_program_file();

}  // namespace app
