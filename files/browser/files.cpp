// The file-system door in a web browser. A page has no folder to write in:
// a file the program writes is offered to the reader as a download of the
// same name and bytes, handed over when the writer commits, so a file that
// is not finished is never offered. Nothing can be read.

#include <cerrno>
#include <string>

#include "files/files.h"

// page.js: offers `count` bytes at `bytes` as a download named `name`.
extern "C" void doxview_page_download(const char* name, const char* bytes, std::size_t count);

// The one reason a write fails in a page: the download was not offered (the
// writer was not open). It stands in for the C library's table of every
// errno's text, which would be a kilobyte of what the page fetches for
// reasons a page never meets.
extern "C" char* strerror(int /*error_number*/) {
    static char reason[] = "the page could not offer the download";
    return reason;
}

namespace files {

std::optional<std::string> read_file(const std::string& path, std::string& error, std::size_t,
                                     FirstBlockCheck) {
    error = "cannot read " + path + ": a web page has no files to read";
    return std::nullopt;
}

std::optional<std::uint64_t> regular_file_size(const std::string&) {
    return std::nullopt;
}

mode_t creation_mode() {
    return 0644;
}

// There is no temporary file: the bytes are kept until the commit.
bool AtomicFileWriter::open(const std::string& path, mode_t, std::optional<uid_t>,
                            std::optional<gid_t>) {
    discard();
    path_ = path;
    descriptor_ = 0;
    return true;
}

// A download is one piece of memory: the reservation only spares it the
// growing.
bool AtomicFileWriter::reserve(off_t length, AllocateFunction) {
    if (descriptor_ < 0) {
        return fail(Step::kWrite, EBADF);
    }
    pending_.reserve(static_cast<std::size_t>(length));
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes, WriteFunction) {
    if (descriptor_ < 0) {
        return fail(Step::kWrite, EBADF);
    }
    pending_.append(bytes);
    return true;
}

bool AtomicFileWriter::commit(AllocateFunction) {
    if (descriptor_ < 0) {
        return fail(Step::kWrite, EBADF);
    }
    doxview_page_download(file_name_of(path_).c_str(), pending_.data(), pending_.size());
    discard();
    return true;
}

void AtomicFileWriter::discard() {
    descriptor_ = -1;
    pending_.clear();
}

void remove_temporary_files() {}

bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode,
                           std::string& error) {
    AtomicFileWriter writer;
    if (writer.open(path, mode) && writer.write(bytes) && writer.commit()) {
        return true;
    }
    error = "cannot write " + path;
    return false;
}

// Nothing stands in a download's way.
std::optional<std::string> open_replacement(const std::string& name, AtomicFileWriter& writer) {
    writer.open(name, creation_mode());
    return std::nullopt;
}

}  // namespace files
