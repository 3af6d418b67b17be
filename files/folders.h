#pragma once

#include <optional>
#include <string>
#include <vector>

// Folders written as a whole: the checks before a folder takes new files,
// and a new folder built under a temporary name and put in place only once
// everything in it is written (a program that writes a page of several
// files uses them). POSIX only: the browser has no folders to write.
namespace files {

// Why `folder` cannot take new files, or nothing when it can: it must be a
// folder, or a link to one, or not exist yet in a folder that does.
// `exists` tells which.
std::optional<std::string> refuse_output_folder(const std::string& folder, bool& exists);

// A folder made under a temporary name beside its place, removed again
// with the files `names` in it unless it was put in place: files it did not
// name keep it, so nothing else is ever removed. A signal that ends the
// process meanwhile removes them as well (see files::remove_temporary_files).
class NewFolder {
  public:
    explicit NewFolder(std::vector<std::string> names);
    NewFolder(const NewFolder&) = delete;
    NewFolder& operator=(const NewFolder&) = delete;
    ~NewFolder();

    // Makes the temporary folder beside `folder`, with the mode mkdir gives.
    bool make(const std::string& folder, std::string& error);
    const std::string& path() const { return temporary_; }
    // Renames it to `folder`, which must still not exist: a folder made
    // there meanwhile is not replaced.
    bool place(const std::string& folder, std::string& error);

  private:
    void release();

    std::vector<std::string> names_;
    std::string temporary_;
    std::vector<int> slots_;  // the folder's and its files' for the signal handlers
};

}  // namespace files
