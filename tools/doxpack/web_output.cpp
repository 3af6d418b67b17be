// Writing the browser page into its folder, all or nothing.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "files/files.h"
#include "files/folders.h"
#include "format/extended_document.h"
#include "tools/doxpack/web.h"

namespace doxpack::web {

namespace {

std::string reason(int error_number) {
    return std::strerror(error_number);
}

std::string failure_of(const files::AtomicFileWriter& writer, const std::string& path) {
    const char* what = writer.failed_step() == files::AtomicFileWriter::Step::kCreate
                           ? "cannot create "
                           : "cannot write ";
    return what + files::shown_path(path) + ": " + reason(writer.error_number());
}

// Every quoted `from` in the page's attributes becomes `to`.
std::string renamed(std::string page, const std::string& from, const std::string& to) {
    for (const char quote : {'"', '\''}) {
        const std::string old_value = quote + from + quote;
        const std::string new_value = quote + to + quote;
        for (std::size_t at = page.find(old_value); at != std::string::npos;
             at = page.find(old_value, at + new_value.size())) {
            page.replace(at, old_value.size(), new_value);
        }
    }
    return page;
}

// The text between <title> and </title> of a page, its five escapes
// undone.
std::string page_title(std::string_view page) {
    const std::size_t open = page.find("<title>");
    const std::size_t close = page.find("</title>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return "doxview";
    }
    std::string title(page.substr(open + 7, close - open - 7));
    constexpr std::pair<std::string_view, char> kEscapes[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&amp;", '&'}};
    std::string out;
    for (std::size_t at = 0; at < title.size();) {
        bool escape = false;
        for (const auto& [text, character] : kEscapes) {
            if (std::string_view(title).substr(at).starts_with(text)) {
                out += character;
                at += text.size();
                escape = true;
                break;
            }
        }
        if (!escape) {
            out += title[at++];
        }
    }
    return out;
}

// A JSON string of `text` (UTF-8, kept as it is but for the quote, the
// backslash and control characters).
std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[(c >> 4) & 0xF];
            out += kHex[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The short name a launcher shows under the icon: the title's words that
// fit in 12 characters, or its first 12 when its first word is longer.
std::string short_name(const std::string& title) {
    constexpr std::size_t kLongest = 12;
    std::size_t characters = 0;
    for (std::size_t at = 0; at < title.size(); ++at) {
        if ((static_cast<unsigned char>(title[at]) & 0xC0) == 0x80) {
            continue;
        }
        if (characters == kLongest) {
            const std::size_t space = title.rfind(' ', at);
            return title.substr(0, space != std::string::npos && space > 0 ? space : at);
        }
        ++characters;
    }
    return title;
}

// The page's web app manifest: what a browser installs it as, named after
// the page's title, with its icon, opening in a window of its own.
std::string manifest_text(const std::string& title, const std::string& icon) {
    return "{\"name\":" + json_string(title) + ",\"short_name\":" + json_string(short_name(title)) +
           ",\"start_url\":\"index.html\",\"display\":\"standalone\",\"icons\":[{\"src\":" +
           json_string(icon) + ",\"sizes\":\"any\"}]}\n";
}

bool is_manifest(const std::string& name) {
    return name.starts_with("manifest.") && name.ends_with(".webmanifest");
}

}  // namespace

bool write_page(const Page& page, std::span<const std::uint8_t> block, const std::string& folder,
                const std::vector<std::string>& inputs, std::string& error,
                std::span<const std::uint8_t> fetched) {
    if (folder == "-") {
        error = "the browser page is a folder of files; -o - cannot take it";
        return false;
    }
    bool exists = false;
    if (const auto refusal = files::refuse_output_folder(folder, exists)) {
        error = *refusal;
        return false;
    }
    const PageFile& old_program = page.files[page.program];
    const std::span<const std::uint8_t> module(
        reinterpret_cast<const std::uint8_t*>(old_program.bytes.data()), old_program.bytes.size());
    const auto program = replace_block(module, page.data, page.area_address, block, error);
    if (!program) {
        error = old_program.name + ": " + error;
        return false;
    }

    // The new page: the program under the name of its new contents and
    // index.html naming it, the manifest written anew with the page's title
    // (and named after it), the other files as they are, index.html last
    // so that it never names a file not yet in place.
    std::string title = "doxview";
    std::string icon;
    for (const PageFile& file : page.files) {
        if (file.name == kIndexFile) {
            title = page_title(file.bytes);
        } else if (file.name.ends_with(".svg") && icon.empty()) {
            icon = file.name;
        }
    }
    std::vector<PageFile> files;
    std::vector<std::pair<std::string, std::string>> renames;
    for (std::size_t i = 0; i < page.files.size(); ++i) {
        const PageFile& file = page.files[i];
        if (i == page.program) {
            const std::string name = hashed_name(old_program.name, *program);
            renames.emplace_back(file.name, name);
            files.push_back({name, std::string(reinterpret_cast<const char*>(program->data()),
                                               program->size())});
        } else if (is_manifest(file.name)) {
            const std::string text = manifest_text(title, icon);
            const std::string name = hashed_name(
                file.name,
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            renames.emplace_back(file.name, name);
            files.push_back({name, text});
        } else if (file.name != kIndexFile) {
            files.push_back(file);
        }
    }
    for (const PageFile& file : page.files) {
        if (file.name == kIndexFile) {
            std::string index = file.bytes;
            for (const auto& [from, to] : renames) {
                index = renamed(index, from, to);
            }
            files.push_back({kIndexFile, index});
        }
    }
    // The document the page fetches, when it has one, goes before index.html
    // as well.
    const std::string document_name = fetched.empty() ? "" : hashed_name("document.dox", fetched);
    if (!fetched.empty()) {
        files.insert(files.end() - 1,
                     {document_name,
                      std::string(reinterpret_cast<const char*>(fetched.data()), fetched.size())});
    }
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const PageFile& file : files) {
        names.push_back(file.name);
    }

    std::vector<std::string> sources = inputs;
    for (const PageFile& file : page.files) {
        sources.push_back((std::filesystem::path(page.folder) / file.name).string());
    }
    if (exists) {
        for (const std::string& name : names) {
            const std::string path = (std::filesystem::path(folder) / name).string();
            if (const auto refusal = files::refuse_output(path, sources)) {
                error = *refusal;
                return false;
            }
        }
    }

    files::NewFolder made(names);
    if (!exists && !made.make(folder, error)) {
        return false;
    }
    const std::string into = exists ? folder : made.path();
    // Every file is written whole beside its place before any is renamed, so
    // that a full disk leaves the old page as it was.
    std::vector<files::AtomicFileWriter> writers(files.size());
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < files.size(); ++i) {
        paths.push_back((std::filesystem::path(into) / files[i].name).string());
        if (!writers[i].open(paths[i], files::creation_mode()) ||
            !writers[i].write(files[i].bytes)) {
            error = failure_of(writers[i], exists ? paths[i] : folder + "/" + files[i].name);
            return false;
        }
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!writers[i].commit()) {
            error = failure_of(writers[i], exists ? paths[i] : folder + "/" + files[i].name);
            return false;
        }
    }
    // The document of a page before: the new page does not fetch it, so a
    // file that cannot go does no harm.
    if (exists) {
        std::error_code ignored;
        std::vector<std::filesystem::path> old_documents;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name != document_name && is_document_name(name) &&
                entry.symlink_status(ignored).type() == std::filesystem::file_type::regular) {
                old_documents.push_back(entry.path());
            }
        }
        for (const std::filesystem::path& old_document : old_documents) {
            std::filesystem::remove(old_document, ignored);
        }
    }
    return exists || made.place(folder, error);
}

}  // namespace doxpack::web
