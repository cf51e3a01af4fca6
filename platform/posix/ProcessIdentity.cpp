// Process identities, POSIX side: the number and the start time that
// /proc/<pid>/stat gives (clock ticks since boot); and the heap given back.
#include <platform/Platform.h>

#include <fstream>
#include <sstream>

#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace platform {

namespace {

struct ProcessState {
    char state = '?';
    std::uint64_t startTime = 0;
};

// The state letter and start time of /proc/<id>/stat; none when absent.
bool readProcessState(std::uint64_t id, ProcessState& result)
{
    std::ifstream file("/proc/" + std::to_string(id) + "/stat");
    std::string line;
    if (!std::getline(file, line))
        return false;
    // The command name, in parentheses, may itself hold blanks and
    // parentheses: the fields that follow start after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 1));
    fields >> result.state;
    // Fields 4 to 21, then the start time (field 22 of the whole line).
    std::string skipped;
    for (int field = 4; field <= 21; ++field)
        fields >> skipped;
    fields >> result.startTime;
    return static_cast<bool>(fields);
}

} // namespace

ProcessIdentity currentProcess()
{
    return processWithId(static_cast<std::uint64_t>(::getpid()));
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

ProcessIdentity processWithId(std::uint64_t id)
{
    ProcessState state;
    if (!readProcessState(id, state))
        return {id, 0};
    return {id, state.startTime};
}

bool processIsRunning(const ProcessIdentity& process)
{
    ProcessState state;
    if (process.id == 0 || !readProcessState(process.id, state))
        return false;
    // A zombie has ended; it only waits for its parent to reap it.
    if (state.state == 'Z' || state.state == 'X')
        return false;
    return process.startTime == 0 || process.startTime == state.startTime;
}

} // namespace platform
