// Starting the game and the cleanup's wait, POSIX side. The program is
// started detached: a short-lived child forks the program and exits at once,
// so the program outlives the launcher and never becomes its zombie.
#include <platform/Platform.h>

#include "PosixPaths.h"

#include <csignal>
#include <ctime>
#include <cerrno>

#include <sys/wait.h>
#include <unistd.h>

namespace platform {

void startProgram(const std::string& program, const std::string& parameters,
                  const std::string& workingFolder)
{
    // Everything the children need is built before fork: only
    // async-signal-safe calls run between fork and exec.
    const std::string path = posix::resolveCase(program);
    const std::string folder = workingFolder.empty() ? std::string() : posix::resolveCase(workingFolder);
    std::vector<std::string> arguments = splitCommandLine(parameters);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

void sleepMilliseconds(unsigned milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace platform
