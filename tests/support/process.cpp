/*
 * Runs a program in a forked child with its standard streams pointed at /dev/null and at files,
 * waits for it and returns what it wrote. Catching output in files rather than pipes lets the
 * parent wait first and read afterwards, since no full pipe can block the child. The files lie in
 * the running test's scratch folder, so a second run in the same test overwrites those of the
 * first.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/fixture.h"

namespace testing_support {

ProgramRun run_program(const std::string& path, const std::vector<std::string>& arguments,
                       const std::string& output_path) {
    const std::string folder = scratch_folder();
    const std::string caught_output = folder + "/stdout";
    const std::string caught_error = folder + "/stderr";
    const std::string& output_target = output_path.empty() ? caught_output : output_path;

    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a child of a threaded process run.
    std::vector<std::string> words{path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    // These pointers lead into `words`, which must not change or go away before execv.
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    ProgramRun run;
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return run;
    }
    if (child == 0) {
        ::setsid();
        const int input = ::open("/dev/null", O_RDONLY);
        const int output = ::open(output_target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = ::open(caught_error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Status 126 tells a failed redirection from 127, a failed execv. _exit leaves the
        // parent's copied stdio buffers unflushed.
        if (input < 0 || output < 0 || error < 0 || ::dup2(input, STDIN_FILENO) < 0 ||
            ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0) {
            ::_exit(126);
        }
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by signal 6 gives 134.
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    run.output = output_path.empty() ? read_file(caught_output) : "";
    run.error = read_file(caught_error);
    return run;
}

}  // namespace testing_support
