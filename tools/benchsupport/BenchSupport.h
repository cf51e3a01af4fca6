// What the benchmarks share: the time an action or a command takes, the
// figures of this process's memory and processor time, and the machine's
// load (Linux).
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace bench {

inline double secondsOf(const auto& action)
{
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time a shell command takes to run to its end; throws when it fails.
inline double secondsOfCommand(const std::string& command)
{
    int status = 0;
    const double seconds = secondsOf([&] { status = std::system(command.c_str()); });
    if (status != 0)
        throw std::runtime_error("the command failed: " + command);
    return seconds;
}

// A field of /proc/self/status ("VmRSS", "VmHWM"), in kB; -1 when it cannot
// be read.
inline long statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// The processor time, user and system, of this process and of the children
// it waited for, in seconds (Linux: from /proc/self/stat, in ticks of 1/100
// s); -1 when it cannot be read. On a machine that others load, a process
// may wait for a processor longer than it runs: this tells its own work.
inline double processorSeconds()
{
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    // After the name: the state (field 3), ..., utime (14), stime, cutime, cstime (17).
    std::istringstream fields(stat.substr(end + 1));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 17 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::strtod(field.c_str(), nullptr);
    constexpr double kTicksPerSecond = 100; // Linux's USER_HZ
    return ticks / kTicksPerSecond;
}

// The load average of the last 1, 5 and 15 minutes, as /proc/loadavg gives
// it ("n/a" when it cannot be read): how busy the machine was while the
// figures were taken.
inline std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return in ? one + " " + five + " " + fifteen : "n/a";
}

} // namespace bench
