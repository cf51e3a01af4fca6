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
#include <algorithm>
#include <csignal>
#include <random>
#include <sys/socket.h>
#include <sys/un.h>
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
// An Xvfb server of the test's own; DISPLAY names it. An X server takes its
// display number by a lock file, /tmp/.X<n>-lock, that holds its process id
// and that two servers cannot both hold: the test picks a number whose lock
// file and socket do not exist, starts the server and waits until the lock
// is its server's and the server takes connections. A server that finds the
// number taken quits, and another number is tried. (Xvfb's -displayfd, which
// picks a number itself, writes no lock file: servers started side by side
// could then share a display.)
class Xvfb {
public:
    Xvfb()
    {
        std::mt19937 random(std::random_device{}());
        for (int attempt = 0; attempt < 20 && display_.empty(); ++attempt) {
            const int number = 200 + static_cast<int>(random() % 800);
            if (!testfolder::exists(lockFile(number)) && !testfolder::exists(socketFile(number)))
                start(number);
        }
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }
    ~Xvfb() { stop(); }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    bool running() const { return !display_.empty(); }

    // The server on the display is still this one.
    bool owned() const { return pid_ > 0 && kill(pid_, 0) == 0 && holdsLock(); }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    static std::string lockFile(int number) { return "/tmp/.X" + std::to_string(number) + "-lock"; }
    static std::string socketFile(int number) { return "/tmp/.X11-unix/X" + std::to_string(number); }

    void start(int number)
    {
        const std::string display = ":" + std::to_string(number);
        pid_ = fork();
        if (pid_ == 0) {
            execlp("Xvfb", "Xvfb", display.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "640x480x24",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return;
        number_ = number;
        // Generous: the machine may be loaded.
        waitFor([&] { return exited() || (holdsLock() && takesConnections()); }, 60);
        if (!exited() && holdsLock() && takesConnections()) {
            display_ = display;
            return;
        }
        stop();
    }

    // Reaps a server that quit, for instance on a display already taken.
    bool exited()
    {
        if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ <= 0;
    }

    bool holdsLock() const
    {
        std::string holder = testfolder::readText(lockFile(number_));
        std::erase_if(holder, [](char c) { return c == ' ' || c == '\n'; });
        return holder == std::to_string(pid_);
    }

    bool takesConnections() const
    {
        const std::string path = socketFile(number_);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof(address.sun_path))
            return false;
        std::copy(path.begin(), path.end(), address.sun_path);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        close(fd);
        return connected;
    }

    pid_t pid_ = -1;
    int number_ = -1;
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
        // Generous waits: the machine may be loaded; a wait that succeeds
        // returns at once.
        EXPECT_TRUE(waitFor(present, 60)) << "the window never showed";
        EXPECT_TRUE(waitFor([&] { return !present(); }, 60)) << "the window never went";
        EXPECT_TRUE(waitFor([&] { return !game->isRunning(); }, 60)) << "the process never ended";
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
#ifndef _WIN32
    EXPECT_TRUE(server.owned()) << "the X server on the display is no longer the test's own";
#endif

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
    EXPECT_TRUE(second.owned()) << "the X server on the display is no longer the test's own";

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
