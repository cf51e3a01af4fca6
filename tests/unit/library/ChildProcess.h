// A helper program the library's tests start (ndminfo, libraryroot, built beside them),
// with its output in a file and its error output read line by line, killed at a chosen moment the way
// the system kills a process: SIGKILL on POSIX, TerminateProcess on Windows.
#pragma once

#include <platform/Platform.h>

#include <functional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. posix_spawn() below is given it so that the tool
// runs with the test's own environment.
extern char** environ;
#endif

namespace librarytest {

// A tool of tools/, as the build places it beside the unit tests.
inline std::string toolProgram(const std::string& name)
{
    // The directory is followed directly by "..", so it has to end in a separator. From
    // /b/tests/unit/, ndminfo becomes /b/tests/unit/../../tools/ndminfo/ndminfo.
    const std::string sep(1, platform::kSep);
    return platform::extractFilePath(platform::executablePath()) + ".." + sep + ".." + sep + "tools" + sep + name
        + sep + name
#ifdef _WIN32
        + ".exe"
#endif
        ;
}

inline std::string ndminfoProgram()
{
    return toolProgram("ndminfo");
}

class ChildProcess {
public:
    // Starts the program; its output goes to `outputFile` (nowhere when ""),
    // its error output to a pipe.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& outputFile = "")
    {
#ifdef _WIN32
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE writeEnd = nullptr;
        if (!CreatePipe(&errors_, &writeEnd, &inherit, 0))
            return;
        // The pipe is created with both ends inheritable. Only the write end is meant for the
        // child, so the read end is taken back here.
        SetHandleInformation(errors_, HANDLE_FLAG_INHERIT, 0);
        const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           OPEN_EXISTING, 0, nullptr);
        const HANDLE output = outputFile.empty()
            ? nowhere
            : CreateFileW(wide(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0,
                          nullptr);
        // With no separate program name passed, the first quoted piece names the program.
        // CreateProcessW may write into the command line, hence a mutable buffer.
        std::wstring commandLine = L"\"" + wide(program) + L"\"";
        for (const std::string& argument : arguments)
            commandLine += L" \"" + wide(argument) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nowhere;
        startup.hStdOutput = output;
        startup.hStdError = writeEnd;
        PROCESS_INFORMATION process{};
        if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                           &startup, &process)) {
            process_ = process.hProcess;
            CloseHandle(process.hThread);
        }
        // The child has its own copy by now. While this one stayed open the pipe would never end,
        // and readUntil() would block after the child's exit.
        CloseHandle(writeEnd);
        // Without an output file both names hold the same handle, which must be closed once.
        if (output != nowhere)
            CloseHandle(output);
        CloseHandle(nowhere);
#else
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        errors_ = pipeEnds[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child performs these actions in the order they are added: the pipe must become
        // descriptor 2 before its original ends are closed.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.empty() ? "/dev/null" : outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        // argv points into these strings, so the vector is filled completely before the first
        // pointer is taken; a later insertion could move them.
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeEnds[1]);
#endif
    }

    // On POSIX a child that ended by itself but was not waited for still counts as running, so it
    // is reaped here too and leaves no zombie.
    ~ChildProcess()
    {
        if (running())
            kill();
#ifdef _WIN32
        if (errors_)
            CloseHandle(errors_);
        if (process_)
            CloseHandle(process_);
#else
        if (errors_ >= 0)
            ::close(errors_);
#endif
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // On POSIX this turns false once wait() or kill() has reaped the child, and id() turns 0; on
    // Windows both keep their answers.
    bool started() const
    {
#ifdef _WIN32
        return process_ != nullptr;
#else
        return pid_ > 0;
#endif
    }

    // The process's number (0 when it did not start).
    std::uint64_t id() const
    {
#ifdef _WIN32
        return process_ ? GetProcessId(process_) : 0;
#else
        return pid_ > 0 ? static_cast<std::uint64_t>(pid_) : 0;
#endif
    }

    // Reads the error output until a whole line satisfies `wanted` (true) or
    // the output ends (false).
    bool readUntil(const std::function<bool(const std::string&)>& wanted)
    {
        for (;;) {
            // Lines left from the previous read are served before reading again. If "a\nb\nc"
            // arrives and "a" is wanted, "b\nc" stays in pending_ and the next call starts with
            // "b".
            for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
                const std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                // Recorded before the test, so the line that satisfies `wanted` is in `output` as
                // well.
                output += line + '\n';
                if (wanted(line))
                    return true;
            }
            char buffer[4096];
#ifdef _WIN32
            DWORD got = 0;
            if (!ReadFile(errors_, buffer, sizeof buffer, &got, nullptr) || got == 0)
                return false;
#else
            const ssize_t got = ::read(errors_, buffer, sizeof buffer);
            if (got <= 0)
                return false;
#endif
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
    }

    // Needs a child that started and was not yet waited for: POSIX kill() takes 0 or -1 as a group
    // of processes, not one. The destructor asks running() first.
    void kill()
    {
#ifdef _WIN32
        TerminateProcess(process_, 137);
        // TerminateProcess only requests the end; the wait makes sure the process is gone on
        // return. wait() then gives 137, where POSIX gives -1.
        WaitForSingleObject(process_, INFINITE);
#else
        ::kill(pid_, SIGKILL);
        wait();
#endif
    }

    // Waits for the end; the exit status (-1 when killed by a signal).
    int wait()
    {
#ifdef _WIN32
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
#else
        // Already reaped, or never started: the stored status is returned, so calling again after
        // kill() is allowed.
        if (pid_ <= 0)
            return status_;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Once reaped, the number may be given to another process, so it is forgotten and no later
        // signal can go to it.
        pid_ = 0;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
#endif
    }

    // The whole lines of error output read so far.
    std::string output;

private:
    bool running()
    {
#ifdef _WIN32
        return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
#else
        return pid_ > 0;
#endif
    }

#ifdef _WIN32
    static std::wstring wide(const std::string& text)
    {
        // The first call only measures. The length is explicit, so no terminator is counted, and
        // an empty text gives an empty result.
        const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
        std::wstring result(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
        return result;
    }
    HANDLE process_ = nullptr;
    HANDLE errors_ = nullptr;
#else
    // Positive until the child is reaped, 0 afterwards, -1 when it never started.
    pid_t pid_ = -1;
    int status_ = -1;
    int errors_ = -1;
#endif
    std::string pending_;
};

} // namespace librarytest
