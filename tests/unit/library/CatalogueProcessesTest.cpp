// Several syncs of one catalogue: killed half-way, at once from two threads
// or two processes (ndminfo --catalogue), while another program holds the
// file, and several processes opening one damaged catalogue at once.
#include "ArchiveSupport.h"
#include "CatalogueFileSupport.h"
#include "ChildProcess.h"
#include "LibraryFixture.h"

#include <Fingerprint.h>
#include <LaunchRecord.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace {

using librarytest::ChildProcess;
using librarytest::LibraryFixture;

class CatalogueProcessesTest : public LibraryFixture {
protected:
    // A library big enough that a sync takes a while, and a catalogue file
    // whose one root is it.
    void makeLibrary(int files)
    {
        files_ = static_cast<std::size_t>(files);
        for (int i = 0; i < files; ++i)
            demo("mod" + std::to_string(i % 7) + "/demos/d" + std::to_string(i) + ".ndm",
                 "ETQW 1.4 maps/valley " + std::string(24 * 1024 + i, char('a' + i % 26)));
        open();
        catalogue.reset();
    }

    std::vector<std::string> ndminfoArguments(bool progress)
    {
        std::vector<std::string> arguments{"--catalogue", "--catalogue-file", file};
        if (progress)
            arguments.push_back("--progress");
        return arguments;
    }

    // Starts ndminfo's sync and kills it once it has told `batches` times
    // of rows written (0: at once, while it opens and walks).
    void killSyncAfter(int batches);

    // Runs two of ndminfo's syncs at once, to their end: both succeed, and
    // nothing comes on their error output.
    void syncTwiceAtOnce()
    {
        ChildProcess first(librarytest::ndminfoProgram(), ndminfoArguments(false));
        ChildProcess second(librarytest::ndminfoProgram(), ndminfoArguments(false));
        ASSERT_TRUE(first.started() && second.started());
        first.readUntil([](const std::string&) { return false; });
        second.readUntil([](const std::string&) { return false; });
        EXPECT_EQ(first.wait(), 0) << first.output;
        EXPECT_EQ(second.wait(), 0) << second.output;
        EXPECT_EQ(first.output, "");
        EXPECT_EQ(second.output, "");
    }

    // Opens the catalogue again: it must open as it is.
    void reopen()
    {
        open();
        EXPECT_TRUE(report.logLines.empty()) << report.logLines.front();
        EXPECT_FALSE(report.inMemory);
    }

    // One row for each file, each whole.
    void expectEveryFileOnce()
    {
        const auto rows = catalogue->rows();
        EXPECT_EQ(rows.size(), files_);
        std::set<std::string> paths;
        for (const library::DemoRow& row : rows) {
            paths.insert(row.path);
            EXPECT_EQ(row.state, library::DemoState::Playable) << row.path;
            EXPECT_TRUE(library::isCurrentFingerprint(row.fingerprint)) << row.path;
        }
        EXPECT_EQ(paths.size(), files_);
    }

    std::size_t files_ = 0;
};

// "ndminfo: synced 12/100 files, ..." -> 12
std::size_t filesDone(const std::string& line)
{
    const std::string start = "ndminfo: synced ";
    if (line.compare(0, start.size(), start) != 0)
        return 0;
    return std::stoul(line.substr(start.size()));
}

void CatalogueProcessesTest::killSyncAfter(int batches)
{
    ChildProcess child(librarytest::ndminfoProgram(), ndminfoArguments(true));
    ASSERT_TRUE(child.started()) << librarytest::ndminfoProgram();
    int seen = 0;
    if (batches > 0)
        child.readUntil([&](const std::string& line) { return filesDone(line) > 0 && ++seen == batches; });
    child.kill();
}

TEST_F(CatalogueProcessesTest, SyncKilledAtAnyMomentLeavesACatalogueThatOpensAndSyncsAgain)
{
    makeLibrary(1500);
    // Killed while it opens and walks, then after one, two and five batches
    // written: each time on what the kill before left.
    for (const int batches : {0, 1, 2, 5})
        killSyncAfter(batches);
    reopen();
    EXPECT_LE(catalogue->rows().size(), files_);
    EXPECT_FALSE(sync().cancelled);
    expectEveryFileOnce();
    // And ndminfo itself finishes it.
    ChildProcess last(librarytest::ndminfoProgram(), ndminfoArguments(false));
    ASSERT_TRUE(last.started());
    last.readUntil([](const std::string&) { return false; });
    EXPECT_EQ(last.wait(), 0) << last.output;
}

// Archives: whenever the sync is killed, each archive's rows are all there,
// with the archive taken for read, or it is read again; two syncs at once
// give each entry one row.
TEST_F(CatalogueProcessesTest, SyncOfArchivesKilledOrRunTwiceAtOnceGivesEachEntryOneRow)
{
    constexpr std::size_t kArchives = 30;
    constexpr std::size_t kEntries = 20;
    for (std::size_t a = 0; a < kArchives; ++a) {
        std::vector<librarytest::Member> members;
        for (std::size_t e = 0; e < kEntries; ++e)
            members.push_back({"lot/e" + std::to_string(e) + ".ndm", librarytest::bigDemo(66 * 1024 + a * kEntries + e, "valley")});
        temp.file("root/a" + std::to_string(a) + ".zip", librarytest::archiveBytes(librarytest::archiveRecipes()[1], members));
    }
    open();
    catalogue.reset();
    const auto expectEveryEntryOnce = [&] {
        std::map<std::string, std::size_t> rowsOf;
        for (const library::DemoRow& row : catalogue->rows()) {
            EXPECT_EQ(row.state, library::DemoState::Playable) << row.path;
            ++rowsOf[row.archive];
        }
        EXPECT_EQ(rowsOf.size(), kArchives);
        for (const auto& [archive, count] : rowsOf)
            EXPECT_EQ(count, kEntries) << archive;
        // Nothing is left to read again.
        EXPECT_EQ(sync().archivesRead, 0u);
    };
    for (const int batches : {0, 1, 2, 4}) {
        killSyncAfter(batches);
        reopen();
        std::map<std::string, std::size_t> rowsOf;
        for (const library::DemoRow& row : catalogue->rows())
            ++rowsOf[row.archive];
        for (const auto& [archive, count] : rowsOf)
            EXPECT_EQ(count, kEntries) << archive << " after " << batches << " batches";
        catalogue.reset();
    }
    reopen();
    EXPECT_FALSE(sync().cancelled);
    expectEveryEntryOnce();

    catalogue.reset();
    std::filesystem::remove(testfolder::fsPath(file));
    open();
    catalogue.reset();
    syncTwiceAtOnce();
    reopen();
    expectEveryEntryOnce();
}

TEST_F(CatalogueProcessesTest, TwoProcessesSyncAtOnceWithoutErrorOrLostRow)
{
    makeLibrary(600);
    syncTwiceAtOnce();
    reopen();
    expectEveryFileOnce();
}

TEST_F(CatalogueProcessesTest, TwoThreadsSyncAtOnceEachWithItsConnection)
{
    makeLibrary(400);
    // Half of the files move while a first sync is known: both syncs follow them.
    open();
    sync();
    catalogue.reset();
    for (int i = 0; i < 400; i += 2) {
        const std::string relative = "mod" + std::to_string(i % 7) + "/demos/d" + std::to_string(i) + ".ndm";
        librarytest::moveFile(temp.at("root/" + relative), temp.at("root/rangees/" + relative));
    }
    auto one = openAnother(file, root);
    auto two = openAnother(file, root);
    const std::atomic<bool> cancel{false};
    librarytest::RecordingObserver oneObserver;
    librarytest::RecordingObserver twoObserver;
    library::SyncResult oneResult;
    library::SyncResult twoResult;
    std::thread other([&] { twoResult = two->sync(twoObserver, cancel); });
    oneResult = one->sync(oneObserver, cancel);
    other.join();
    EXPECT_EQ(one->lastError(), "");
    EXPECT_EQ(two->lastError(), "");
    EXPECT_FALSE(oneResult.cancelled || twoResult.cancelled);
    one.reset();
    two.reset();
    reopen();
    expectEveryFileOnce();
    for (const library::DemoRow& row : catalogue->rows()) {
        const bool moved = std::stoi(row.name.substr(1)) % 2 == 0; // "d<i>.ndm"
        EXPECT_EQ(row.path.find("rangees") != std::string::npos, moved) << row.path;
    }
}

TEST_F(CatalogueProcessesTest, NdminfoSaysOnceThatItWaitsForTheProgramThatHoldsTheCatalogue)
{
    makeLibrary(20);
    librarytest::FileHolder holder(file, librarytest::FileHolder::Hold::Everything);
    ASSERT_TRUE(holder.holds());
    ChildProcess child(librarytest::ndminfoProgram(), ndminfoArguments(false));
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(child.readUntil([](const std::string& line) { return line.find("attente") != std::string::npos; }))
        << child.output;
    holder.release();
    child.readUntil([](const std::string&) { return false; });
    EXPECT_EQ(child.wait(), 0) << child.output;
    // Windows ends the line with CR LF.
    std::string output = child.output;
    std::erase(output, '\r');
    EXPECT_EQ(output, "ndminfo: Bibliothèque occupée par un autre programme : attente…\n");
    reopen();
    expectEveryFileOnce();
}

TEST_F(CatalogueProcessesTest, FourProcessesOpeningADamagedCatalogueSetItAsideOnceWithThePlayersData)
{
    makeLibrary(30);
    open();
    sync();
    const auto rows = catalogue->rows();
    ASSERT_TRUE(catalogue->setFavourite({rows[0].id, rows[1].id}, true));
    ASSERT_TRUE(catalogue->setTags({rows[1].id, rows[2].id}, {"finale", "à revoir"}));
    ASSERT_TRUE(catalogue->setNote({rows[3].id, rows[4].id}, "la meilleure"));
    catalogue.reset();
    const std::vector<std::string> playerData = librarytest::playerDataIn(file);
    ASSERT_EQ(playerData.size(), 5u);
    // Its rows can still be read; one of its indexes cannot.
    librarytest::spoilIndex(file, "demo_fingerprint");
    const std::string damaged = testfolder::readText(file);

    // Each round on a copy of the damaged file: the processes meet at
    // different moments of one another's set-aside.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string folder = temp.folder("round" + std::to_string(round));
        const std::string roundFile = folder + platform::kSep + "bibliotheque.sqlite";
        testfolder::writeText(roundFile, damaged);
        std::vector<std::unique_ptr<ChildProcess>> children;
        for (int i = 0; i < 4; ++i) {
            children.push_back(std::make_unique<ChildProcess>(
                librarytest::ndminfoProgram(), std::vector<std::string>{"--catalogue", "--catalogue-file", roundFile}));
            ASSERT_TRUE(children.back()->started());
        }
        int settingAside = 0;
        for (const auto& child : children) {
            child->readUntil([](const std::string&) { return false; });
            EXPECT_EQ(child->wait(), 0) << child->output;
            if (child->output.find("mis de côté") != std::string::npos) {
                ++settingAside;
                EXPECT_NE(child->output.find("de 5 démos sont repris"), std::string::npos) << child->output;
            } else {
                // The others only waited, saying so when it took long.
                std::string said = child->output;
                const std::string waitingLine = "ndminfo: Bibliothèque occupée par un autre programme : attente…\n";
                if (said.compare(0, waitingLine.size(), waitingLine) == 0)
                    said.erase(0, waitingLine.size());
                EXPECT_EQ(said, "");
            }
        }
        EXPECT_EQ(settingAside, 1);
        const auto aside = librarytest::filesStartingWith(folder, "bibliotheque.sqlite.endommage-");
        ASSERT_EQ(aside.size(), 1u) << testing::PrintToString(testfolder::namesIn(folder));
        EXPECT_TRUE(testfolder::readText(folder + platform::kSep + aside[0]) == damaged) << "changed: " << aside[0];
        EXPECT_EQ(librarytest::filesStartingWith(folder, "bibliotheque.sqlite.mise-de-cote"),
                  std::vector<std::string>{});
        EXPECT_EQ(librarytest::playerDataIn(roundFile), playerData);
    }
}

// Between a damaged file set aside and the new one put in its place, the
// path names nothing for a moment: an open then must wait for the process
// that rebuilds it, not make an empty catalogue there (which would take the
// new one's place, and whose first write a process still reading the old
// file could play back into it).
TEST_F(CatalogueProcessesTest, AFileGoneWhileAnotherProcessRebuildsItIsWaitedForNotMadeAnew)
{
    makeLibrary(3);
    open();
    sync();
    ASSERT_TRUE(catalogue->setNote({catalogue->rows()[0].id}, "la meilleure"));
    catalogue.reset();

    // A process that runs for as long as the test wants: ndminfo waiting
    // for another catalogue, which the test holds whole.
    const std::string held = temp.at("other/bibliotheque.sqlite");
    librarytest::moveFile(file, held);
    std::filesystem::copy_file(testfolder::fsPath(held), testfolder::fsPath(file));
    librarytest::FileHolder holder(held, librarytest::FileHolder::Hold::Everything);
    ASSERT_TRUE(holder.holds());
    ChildProcess rebuilder(librarytest::ndminfoProgram(), {"--catalogue", "--catalogue-file", held});
    ASSERT_TRUE(rebuilder.started());
    ASSERT_TRUE(rebuilder.readUntil([](const std::string& line) { return line.find("attente") != std::string::npos; }))
        << rebuilder.output;
    // It holds the set-aside claim, and has just set the file aside.
    const std::string claim = file + ".mise-de-cote";
    ASSERT_EQ(logic::LaunchRecordFile::publishClaim(claim, platform::processWithId(rebuilder.id())),
              platform::PublishResult::Published);
    const std::string away = temp.at("data/ailleurs.sqlite");
    librarytest::moveFile(file, away);

    std::atomic<bool> waiting{false};
    std::unique_ptr<library::Catalogue> opened;
    library::OpenReport openReport;
    std::thread opening([&] {
        library::OpenOptions options;
        options.file = file;
        options.defaultRoot = root;
        options.installedVersion = "1.4";
        options.waiting = [&](int) {
            waiting = true;
            return true;
        };
        opened = library::Catalogue::open(options, openReport);
    });
    for (int waited = 0; !waiting && waited < 120000; waited += 50)
        platform::sleepMilliseconds(50);
    EXPECT_TRUE(waiting);
    EXPECT_FALSE(platform::entryExists(file)) << "made anew while another process rebuilt it";

    // The new one takes its place, and the claim goes.
    librarytest::moveFile(away, file);
    ASSERT_TRUE(platform::deleteFile(claim));
    opening.join();
    EXPECT_FALSE(openReport.inMemory) << openReport.message;
    EXPECT_EQ(openReport.logLines, std::vector<std::string>{});
    const auto rows = opened->rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].note, "la meilleure");

    holder.release();
    rebuilder.readUntil([](const std::string&) { return false; });
    EXPECT_EQ(rebuilder.wait(), 0) << rebuilder.output;
}

} // namespace
