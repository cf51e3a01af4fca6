// Starting the game and the cleanup's wait, POSIX side. The program is the
// launcher's own child, in a session of its own so that it outlives the
// launcher; the launcher reaps it once it has ended.
#include <platform/Platform.h>

#include "PosixPaths.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <cerrno>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Children whose StartedProgram went while they still ran: reaped at the
// next start or check, so that none stays a zombie for long.
std::vector<pid_t>& unfollowedChildren()
{
    static std::vector<pid_t> children;
    return children;
}

// Whether the child has ended; reaps it then. A child that is no longer ours
// to wait for (reaped elsewhere) has ended too.
bool reapIfEnded(pid_t child)
{
    int status = 0;
    pid_t result;
    while ((result = ::waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return result != 0;
}

void reapUnfollowedChildren()
{
    std::erase_if(unfollowedChildren(), reapIfEnded);
}

} // namespace

struct StartedProgram::Impl {
    pid_t child = -1;
    ProcessIdentity identity;
    bool ended = false;
};

StartedProgram::StartedProgram(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StartedProgram::~StartedProgram()
{
    if (!impl_->ended && !reapIfEnded(impl_->child))
        unfollowedChildren().push_back(impl_->child);
}

ProcessIdentity StartedProgram::identity() const
{
    return impl_->identity;
}

bool StartedProgram::isRunning()
{
    reapUnfollowedChildren();
    if (!impl_->ended)
        impl_->ended = reapIfEnded(impl_->child);
    return !impl_->ended;
}

std::unique_ptr<StartedProgram> startProgram(const std::string& program, const std::string& parameters,
                                             const std::string& workingFolder)
{
    reapUnfollowedChildren();
    // Everything the child needs is built before fork: only async-signal-safe
    // calls run between fork and exec.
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
        return nullptr;
    if (child == 0) {
        // Its own session: a signal to the launcher's terminal or process
        // group does not end the game with it.
        ::setsid();
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(127);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    auto impl = std::make_unique<StartedProgram::Impl>();
    impl->child = child;
    // exec keeps the process's start time: the identity read now is the game's.
    impl->identity = processWithId(static_cast<std::uint64_t>(child));
    return std::make_unique<StartedProgram>(std::move(impl));
}

void sleepMilliseconds(unsigned milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace platform
