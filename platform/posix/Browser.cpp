// Opening a web page, POSIX side: `xdg-open URL`, started detached and
// without a shell, so the location reaches it as one argument whatever it
// holds. A short-lived child forks xdg-open and exits at once, so xdg-open
// never becomes the launcher's zombie.
#include <platform/Platform.h>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

void openUrl(const std::string& url)
{
    // Everything the children need is ready before fork: only
    // async-signal-safe calls run between fork and exec.
    std::string program = "xdg-open";
    std::string argument = url;
    char* const argv[] = {program.data(), argument.data(), nullptr};

    const pid_t child = ::fork();
    if (child < 0)
        return;
    if (child == 0) {
        ::setsid();
        if (::fork() != 0)
            ::_exit(0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The browser must not hold the launcher's streams or files open.
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::closefrom(3);
        ::execvp(program.c_str(), argv);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace platform

namespace platform {

// xdg-open shows a folder in the desktop's file browser as it opens a page.
void openFolder(const std::string& folder)
{
    openUrl(folder);
}

} // namespace platform
