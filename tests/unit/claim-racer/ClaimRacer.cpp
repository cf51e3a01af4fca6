// One launcher's start on an abandoned launch, as a process of its own, for
// the race of several such processes on one record:
//
//   claim_racer RECORD FOLDER INDEX COUNT
//
// It writes FOLDER/ready-INDEX, waits for FOLDER/go (busily once the COUNT
// racers are all ready), then runs the recovery of the record at RECORD as a
// launcher does when it starts. Its report, FOLDER/report-INDEX, published
// whole once the recovery has ended, holds the recovery's outcome on its
// first line, then what it told the player ("log: ...", "box: ...").
// A racer that is not done within a few minutes reports "stuck".
#include "LaunchWatch.h"
#include "RecordingUi.h"

#include <platform/Platform.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kGiveUpSeconds = 300;

class NoTimers : public logic::WatchTimers {
public:
    void enableTimer2() override {}
    void disableTimer2() override {}
    void enableTimer1() override {}
    void disableTimer1() override {}
};

const char* outcomeName(logic::LaunchWatch::Recovery outcome)
{
    using Recovery = logic::LaunchWatch::Recovery;
    switch (outcome) {
    case Recovery::NoRecord:
        return "NoRecord";
    case Recovery::Unreadable:
        return "Unreadable";
    case Recovery::OtherLauncher:
        return "OtherLauncher";
    case Recovery::WatchTakenUp:
        return "WatchTakenUp";
    case Recovery::Finished:
        return "Finished";
    case Recovery::RestoreUnfinished:
        return "RestoreUnfinished";
    }
    return "?";
}

int run(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4)
        return 2;
    const std::string& recordPath = arguments[0];
    const std::string folder = arguments[1] + platform::kSep;
    const std::string& index = arguments[2];
    const int count = std::stoi(arguments[3]);
    const std::string report = folder + "report-" + index;

    // A waiter that never ends would hold the test up: it gives up, saying so.
    std::thread([report] {
        platform::sleepMilliseconds(kGiveUpSeconds * 1000);
        platform::publishNewFile(report, "stuck\n");
        std::_Exit(3);
    }).detach();

    if (platform::publishNewFile(folder + "ready-" + index, "") != platform::PublishResult::Published)
        return 2;
    // Slow polls while the others start, then a busy wait for the signal, so
    // that every racer sets off within moments of the others.
    int ready = 0;
    while (!platform::fileExists(folder + "go")) {
        while (ready < count && platform::fileExists(folder + "ready-" + std::to_string(ready)))
            ++ready;
        if (ready < count)
            platform::sleepMilliseconds(5);
        else
            std::this_thread::yield();
    }

    testui::RecordingUi ui;
    NoTimers timers;
    logic::LaunchWatch watch(ui, timers, logic::GameControl{}, recordPath);
    std::string text = outcomeName(watch.recoverAbandonedLaunch());
    text += '\n';
    for (const std::string& entry : ui.journal)
        text += entry + '\n';
    return platform::publishNewFile(report, text) == platform::PublishResult::Published ? 0 : 2;
}

} // namespace

#ifdef _WIN32
// The wide entry point gives every path whatever the code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        const std::u8string text = std::filesystem::path(argv[i]).u8string();
        arguments.emplace_back(text.begin(), text.end());
    }
    return run(arguments);
}
#else
int main(int argc, char** argv)
{
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
