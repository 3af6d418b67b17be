#include "files/folders.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "files/files.h"

namespace files {

namespace {

std::string reason(int error_number) {
    return std::strerror(error_number);
}

mode_t umask_now() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace

// Why `folder` cannot take the page, or nothing when it can: it must be a
// folder, or a link to one, or not exist yet in a folder that does.
std::optional<std::string> refuse_output_folder(const std::string& folder, bool& exists) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        if (errno != ENOENT) {
            return "cannot use " + shown_path(folder) + ": " + reason(errno);
        }
        exists = false;
        const std::filesystem::path parent =
            std::filesystem::absolute(std::filesystem::path(folder)).parent_path();
        struct stat parent_status {};
        if (::stat(parent.c_str(), &parent_status) != 0) {
            return "cannot create " + shown_path(folder) + ": " + reason(errno);
        }
        if (!S_ISDIR(parent_status.st_mode)) {
            return "cannot create " + shown_path(folder) + ": " + shown_path(parent.string()) +
                   " is not a folder";
        }
        return std::nullopt;
    }
    exists = true;
    const bool link = S_ISLNK(status.st_mode);
    if (link && ::stat(folder.c_str(), &status) != 0) {
        return shown_path(folder) + " is a link to nothing; the output must be a folder";
    }
    if (!S_ISDIR(status.st_mode)) {
        return shown_path(folder) +
               (link ? " links to something that is not a folder" : " is not a folder") +
               "; the output must be a folder";
    }
    return std::nullopt;
}

NewFolder::NewFolder(std::vector<std::string> names) : names_(std::move(names)) {}

bool NewFolder::make(const std::string& folder, std::string& error) {
    const std::filesystem::path target = std::filesystem::absolute(folder);
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    // No ending signal between making the folder and holding its names, so
    // that a signal removes the folder and what is written into it.
    sigset_t ending;
    sigset_t previous;
    sigemptyset(&ending);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        sigaddset(&ending, signal_number);
    }
    ::sigprocmask(SIG_BLOCK, &ending, &previous);
    if (::mkdtemp(pattern.data()) == nullptr) {
        const int error_number = errno;
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
        error = "cannot create " + shown_path(folder) + ": " + reason(error_number);
        return false;
    }
    temporary_ = pattern;
    slots_.push_back(hold_temporary(temporary_, true));
    for (const std::string& name : names_) {
        slots_.push_back(
            hold_temporary((std::filesystem::path(temporary_) / name).string(), false));
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    // mkdtemp gives 0700; a folder for a web server to read gets what mkdir
    // would give it.
    ::chmod(temporary_.c_str(), 0777 & ~umask_now());
    return true;
}

bool NewFolder::place(const std::string& folder, std::string& error) {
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
        error = "cannot create " + shown_path(folder) + ": " + reason(errno);
        return false;
    }
    temporary_.clear();
    release();
    return true;
}

void NewFolder::release() {
    for (const int slot : slots_) {
        release_temporary(slot);
    }
    slots_.clear();
}

NewFolder::~NewFolder() {
    if (temporary_.empty()) {
        return;
    }
    for (const std::string& name : names_) {
        ::unlink((std::filesystem::path(temporary_) / name).c_str());
    }
    ::rmdir(temporary_.c_str());
    release();
}

}  // namespace files
