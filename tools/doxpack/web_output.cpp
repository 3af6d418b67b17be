// Writing the browser page into its folder, all or nothing.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "files/files.h"
#include "tools/doxpack/web.h"

namespace doxpack::web {

namespace {

constexpr std::size_t kFileCount = std::size(kBundleFiles);

std::string reason(int error_number) {
    return std::strerror(error_number);
}

// Why `folder` cannot take the page, or nothing when it can: it must be a
// folder, or a link to one, or not exist yet in a folder that does.
std::optional<std::string> refuse_folder(const std::string& folder, bool& exists) {
    if (folder == "-") {
        return std::string("the browser page is a folder of files; -o - cannot take it");
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return "cannot use " + folder + ": " + reason(errno);
        }
        exists = false;
        const std::filesystem::path parent =
            std::filesystem::absolute(std::filesystem::path(folder)).parent_path();
        struct stat parent_status {};
        if (::stat(parent.c_str(), &parent_status) != 0) {
            return "cannot create " + folder + ": " + reason(errno);
        }
        if (!S_ISDIR(parent_status.st_mode)) {
            return "cannot create " + folder + ": " + parent.string() + " is not a folder";
        }
        return std::nullopt;
    }
    exists = true;
    const bool link = S_ISLNK(status.st_mode);
    if (link && ::stat(folder.c_str(), &status) != 0) {
        return folder + " is a link to nothing; the output must be a folder";
    }
    if (!S_ISDIR(status.st_mode)) {
        return folder + (link ? " links to something that is not a folder" : " is not a folder") +
               "; the output must be a folder";
    }
    return std::nullopt;
}

std::string failure_of(const files::AtomicFileWriter& writer, const std::string& path) {
    const char* what = writer.failed_step() == files::AtomicFileWriter::Step::kCreate
                           ? "cannot create "
                           : "cannot write ";
    return what + path + ": " + reason(writer.error_number());
}

// A folder made under a temporary name beside `folder`, removed again with
// the files doxpack put in it unless it was renamed into place.
class NewFolder {
  public:
    bool make(const std::string& folder, std::string& error) {
        const std::filesystem::path target = std::filesystem::absolute(folder);
        std::string pattern =
            (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error = "cannot create " + folder + ": " + reason(errno);
            return false;
        }
        temporary_ = pattern;
        // mkdtemp gives 0700; the page is for a web server to read, so the
        // folder gets what mkdir would give it.
        ::chmod(temporary_.c_str(), 0777 & ~umask_now());
        return true;
    }

    const std::string& path() const { return temporary_; }

    // Renames the folder to `folder`, which must still not exist: a folder
    // made there meanwhile is not replaced.
    bool place(const std::string& folder, std::string& error) {
        int result =
            ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, folder.c_str(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // A file system without the flag: look once more, then rename.
            struct stat status {};
            if (::lstat(folder.c_str(), &status) == 0) {
                errno = EEXIST;
            } else {
                result = ::rename(temporary_.c_str(), folder.c_str());
            }
        }
        if (result != 0) {
            error = "cannot create " + folder + ": " + reason(errno);
            return false;
        }
        temporary_.clear();
        return true;
    }

    ~NewFolder() {
        if (temporary_.empty()) {
            return;
        }
        // Only the page's own files; anything else keeps the folder.
        for (const char* name : kBundleFiles) {
            ::unlink((std::filesystem::path(temporary_) / name).c_str());
        }
        ::rmdir(temporary_.c_str());
    }

  private:
    static mode_t umask_now() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    std::string temporary_;
};

}  // namespace

bool write_page(const Page& page, std::span<const std::uint8_t> block, const std::string& folder,
                const std::vector<std::string>& inputs, std::string& error) {
    bool exists = false;
    if (const auto refusal = refuse_folder(folder, exists)) {
        error = *refusal;
        return false;
    }
    std::vector<std::string> sources = inputs;
    for (const char* name : kBundleFiles) {
        sources.push_back((std::filesystem::path(page.folder) / name).string());
    }
    if (exists) {
        for (const char* name : kBundleFiles) {
            const std::string path = (std::filesystem::path(folder) / name).string();
            if (const auto refusal = files::refuse_output(path, sources)) {
                error = *refusal;
                return false;
            }
        }
    }

    const std::span<const std::uint8_t> module(
        reinterpret_cast<const std::uint8_t*>(page.files[0].data()), page.files[0].size());
    const auto program = replace_block(module, page.data, page.area_address, block, error);
    if (!program) {
        error = std::string(kProgramFile) + ": " + error;
        return false;
    }

    NewFolder made;
    if (!exists && !made.make(folder, error)) {
        return false;
    }
    const std::string into = exists ? folder : made.path();
    // Every file is written whole beside its place before any is renamed, so
    // that a full disk leaves the old page as it was.
    std::array<files::AtomicFileWriter, kFileCount> writers;
    std::array<std::string, kFileCount> paths;
    for (std::size_t i = 0; i < kFileCount; ++i) {
        paths[i] = (std::filesystem::path(into) / kBundleFiles[i]).string();
        const std::string_view bytes =
            i == 0
                ? std::string_view(reinterpret_cast<const char*>(program->data()), program->size())
                : std::string_view(page.files[i]);
        if (!writers[i].open(paths[i], files::creation_mode()) || !writers[i].write(bytes)) {
            error = failure_of(writers[i], exists ? paths[i] : folder + "/" + kBundleFiles[i]);
            return false;
        }
    }
    for (std::size_t i = 0; i < kFileCount; ++i) {
        if (!writers[i].commit()) {
            error = failure_of(writers[i], exists ? paths[i] : folder + "/" + kBundleFiles[i]);
            return false;
        }
    }
    return exists || made.place(folder, error);
}

}  // namespace doxpack::web
