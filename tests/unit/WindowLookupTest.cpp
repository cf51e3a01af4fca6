// The window lookup and the program start against the stand-in game: on
// Linux under an Xvfb server of the test's own, on Windows (under Wine) with
// the Win32 calls.
#include "EnvironmentOverride.h"
#include "TestFolder.h"

#include <gtest/gtest.h>
#include <platform/Platform.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* kConsoleClass = "ETQW WinConsole";

// The stand-in game is built beside the tests: tools/standin-game.
std::string standinGame()
{
    const std::string sep(1, platform::kSep);
    return platform::extractFilePath(platform::executablePath()) + ".." + sep + ".." + sep +
        "tools" + sep + "standin-game" + sep + "etqw.exe";
}

// Polls until `condition` holds or `seconds` have passed.
bool waitFor(const std::function<bool()>& condition, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

#ifndef _WIN32
// An Xvfb server on a display number it picks itself; DISPLAY names it.
class Xvfb {
public:
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                   "640x480x24", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number, then a newline: read both before closing,
        // or its second write fails and the server quits.
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
            setenv("DISPLAY", display_.c_str(), 1);
        }
    }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !display_.empty(); }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    std::string display_;
};

bool xvfbInstalled()
{
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}
#endif

class WindowLookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!testfolder::exists(standinGame()))
            GTEST_SKIP() << "the stand-in game is not built: " << standinGame();
    }

    // Starts the stand-in and follows its window from appearing to vanishing,
    // and its process, known by the identity the start gave back, to its end.
    void expectWindowComesAndGoes()
    {
        const std::unique_ptr<platform::StartedProgram> game = platform::startProgram(
            standinGame(), "+set fs_game pigmod +playnetdemo \"TorvaneDemo.ndm\"", temp.folder("game"));
        ASSERT_TRUE(game);
        const platform::ProcessIdentity identity = game->identity();
        EXPECT_NE(identity.id, 0u);
        EXPECT_TRUE(game->isRunning());
        EXPECT_TRUE(platform::processIsRunning(identity));
        const auto present = [] { return platform::windowOfClassExists(kConsoleClass); };
        EXPECT_TRUE(waitFor(present, 15)) << "the window never showed";
        EXPECT_TRUE(waitFor([&] { return !present(); }, 15)) << "the window never went";
        EXPECT_TRUE(waitFor([&] { return !game->isRunning(); }, 15)) << "the process never ended";
        EXPECT_FALSE(platform::processIsRunning(identity));
    }

    testfolder::TempFolder temp;
    testenv::EnvironmentOverride standinLog{"ETQW_STANDIN_LOG", temp.at("standin.log")};
    testenv::EnvironmentOverride standinSeconds{"ETQW_STANDIN_SECONDS", "2"};
};

TEST_F(WindowLookupTest, SeesTheStandinWindowAppearAndVanish)
{
#ifndef _WIN32
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    Xvfb server;
    ASSERT_TRUE(server.running());
#endif
    EXPECT_FALSE(platform::windowOfClassExists(kConsoleClass));
    EXPECT_FALSE(platform::windowOfClassExists("ETQW"));

    expectWindowComesAndGoes();

    // The game got its parameters as separate arguments, quotes removed, in
    // the working folder it was given.
    EXPECT_EQ(testfolder::readText(temp.at("standin.log")),
              temp.at("game") + "\n+set\nfs_game\npigmod\n+playnetdemo\nTorvaneDemo.ndm\n");
}

#ifndef _WIN32
TEST_F(WindowLookupTest, SurvivesALostServerAndConnectsToTheNextOne)
{
    if (!xvfbInstalled())
        GTEST_SKIP() << "Xvfb is not installed";
    {
        Xvfb first;
        ASSERT_TRUE(first.running());
        EXPECT_FALSE(platform::windowOfClassExists(kConsoleClass));
        first.stop();
        EXPECT_FALSE(platform::windowOfClassExists(kConsoleClass));
    }
    setenv("DISPLAY", ":65000", 1); // no server there
    EXPECT_FALSE(platform::windowOfClassExists(kConsoleClass));

    Xvfb second;
    ASSERT_TRUE(second.running());
    expectWindowComesAndGoes();

    // The stand-in's end was seen, and it was reaped then: no zombie child
    // is left behind (the X server is the only child still running).
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), 0);
}

// A process whose follower went before it ended is reaped all the same by
// the next start, and never stays a zombie.
TEST_F(WindowLookupTest, AProgramNoLongerFollowedIsReapedAtTheNextStart)
{
    testenv::EnvironmentOverride quick{"ETQW_STANDIN_SECONDS", "0"};
    platform::ProcessIdentity first;
    {
        const auto game = platform::startProgram(standinGame(), "", temp.folder("game"));
        ASSERT_TRUE(game);
        first = game->identity();
    }
    // Ended, but not reaped yet: a zombie.
    ASSERT_TRUE(waitFor([&] { return !platform::processIsRunning(first); }, 15));
    const auto second = platform::startProgram(standinGame(), "", temp.folder("game"));
    ASSERT_TRUE(second);
    EXPECT_TRUE(waitFor([&] { return !second->isRunning(); }, 15));
    int status = 0;
    EXPECT_EQ(waitpid(static_cast<pid_t>(first.id), &status, WNOHANG), -1); // reaped already
}
#endif

} // namespace
