// Opening a web page on POSIX: xdg-open gets the location as one argument,
// no shell reads it, and no child is left behind.
#ifndef _WIN32

#include "EnvironmentOverride.h"
#include "TestFolder.h"

#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// A folder holding a stand-in xdg-open that records its arguments, put first
// on PATH for the life of the object.
class OpenUrlPosix : public ::testing::Test {
protected:
    OpenUrlPosix() { fs::create_directories(folder_ / "bin"); }

    void installRecordingXdgOpen()
    {
        const fs::path script = folder_ / "bin/xdg-open";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "out=\"$(dirname \"$0\")/../opened\"\n"
                                 "{ printf '%s\\n' \"$#\"; printf '%s' \"$1\"; } > \"$out.tmp\"\n"
                                 "mv \"$out.tmp\" \"$out\"\n";
        fs::permissions(script, fs::perms::owner_all);
    }

    // What the stand-in recorded: the argument count, a newline, the first
    // argument. Waits for it, giving up after a while.
    std::optional<std::string> recorded() const
    {
        const fs::path file = folder_ / "opened";
        for (int i = 0; i < 200 && !fs::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    static void expectNoChildLeft()
    {
        int status = 0;
        errno = 0;
        EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }

    testfolder::TempFolder temp_;
    const fs::path folder_ = testfolder::fsPath(temp_.root());
    testenv::EnvironmentOverride path_{"PATH", (folder_ / "bin").string() + ":/usr/bin:/bin"};
};

TEST_F(OpenUrlPosix, PassesTheLocationVerbatimAsOneArgument)
{
    installRecordingXdgOpen();
    const std::string trap = (folder_ / "shell-ran").string();
    const std::string urls[] = {
        "https://torvane.example.org/",
        "https://example.org/a b?x=1&y=$(touch " + trap + ")`touch " + trap + "`;touch " + trap
            + " | 'q' \"d\" \\ é",
        "-not-an-option",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        fs::remove(folder_ / "opened");
        platform::openUrl(url);
        expectNoChildLeft();
        EXPECT_EQ(recorded(), "1\n" + url);
    }
    EXPECT_FALSE(fs::exists(trap));
}

TEST_F(OpenUrlPosix, WithoutXdgOpenNothingHappens)
{
    setenv("PATH", (folder_ / "bin").c_str(), 1);
    platform::openUrl("https://torvane.example.org/");
    expectNoChildLeft();
}

} // namespace

#endif
