// The recursive walker on real temporary folder trees.
#include "TestFolder.h"

#include <ScruteFichiers.h>
#include <platform/Platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

using testfolder::TempFolder;

namespace {

// Everything a walk does, in order: "F path", "D path", "R path" for a
// folder met again, and "Y" for a yield. A walk that goes round is stopped
// by an exception once it has made far more calls than any tree here gives,
// so that the test fails instead of hanging.
struct Recorder {
    // Kept in call order with the yields in between; the tests on yields depend on which event
    // stands next to which.
    std::vector<std::string> events;

    void record(std::string event)
    {
        // Checked before the push, so 10001 events are kept and the 10002nd call throws. At that
        // point events can't be empty, which makes back() valid.
        if (events.size() > 10000)
            throw std::runtime_error("the walk does not end: " + events.back());
        events.push_back(std::move(event));
    }

    // The callbacks hold this recorder's address, so it must stay alive and in place while the
    // hooks are in use. OnOtherFound stays unset; a test that needs it sets it on its own copy.
    walker::WalkHooks hooks()
    {
        walker::WalkHooks hooks;
        hooks.OnFileFound = [this](const std::string& path) { record("F " + path); };
        hooks.OnDirFound = [this](const std::string& path) { record("D " + path); };
        hooks.OnFolderRevisited = [this](const std::string& path) { record("R " + path); };
        hooks.processMessages = [this] { record("Y"); };
        return hooks;
    }

    std::vector<std::string> withoutYields() const
    {
        std::vector<std::string> calls;
        std::copy_if(events.begin(), events.end(), std::back_inserter(calls),
                     [](const std::string& e) { return e != "Y"; });
        return calls;
    }

    // The order in which a file system lists siblings is not fixed, so expected calls can only be
    // compared after sorting. What order the walk does promise is checked by isPreOrder.
    std::vector<std::string> sortedCalls() const
    {
        auto calls = withoutYields();
        std::sort(calls.begin(), calls.end());
        return calls;
    }
};

// Cuts at the last platform separator, so the result has no trailing one. A path without any
// separator comes back whole, since substr then runs to the end.
std::string parentOf(const std::string& path)
{
    return path.substr(0, path.find_last_of(platform::kSep));
}

// Whether the calls are a depth-first, pre-order walk from `root` in which
// each folder's files come before its sub-folders, and a folder, once left,
// is never met again.
testing::AssertionResult isPreOrder(const std::vector<std::string>& calls, const std::string& root)
{
    std::vector<std::string> open{root};   // the folders on the path being walked
    std::map<std::string, bool> subFolderSeen{{root, false}};
    // Folders whose walk is over. One found here again has been entered twice.
    std::vector<std::string> left;
    for (const auto& call : calls) {
        const std::string path = call.substr(2);
        const std::string parent = parentOf(path);
        // Goes back up until the call's own folder is on top, marking each folder passed as left.
        // For D sub.cfg, D other, F sub.cfg/inner.cfg, the second call closes sub.cfg; the third
        // closes other and then the root, which leaves nothing open and fails.
        while (!open.empty() && open.back() != parent) {
            left.push_back(open.back());
            open.pop_back();
        }
        if (open.empty())
            return testing::AssertionFailure() << call << ": its folder is not being walked";
        if (call[0] == 'F') {
            // A folder not yet in the map is inserted as false, so its files are accepted until
            // the first sub-folder has been seen.
            if (subFolderSeen[parent])
                return testing::AssertionFailure() << call << " after a sub-folder of its folder";
        } else {
            // Everything but an F is treated as a folder being entered. The check therefore suits
            // walks without R calls, such as those of the tree below.
            if (std::find(left.begin(), left.end(), path) != left.end())
                return testing::AssertionFailure() << call << " met twice";
            subFolderSeen[parent] = true;
            open.push_back(path);
        }
    }
    return testing::AssertionSuccess();
}

// root/
//   a.cfg  b.cfg  notes.txt  .dot.cfg
//   sub.cfg/    a folder named like a .cfg file
//     inner.cfg
//     deep/ d.cfg
//   other/ o.cfg  o.txt
//   .hid/  h.cfg  (a hidden folder on POSIX)
//   empty/
class WalkerTree : public testing::Test {
protected:
    void SetUp() override
    {
        // The names mix matching files, others that the mask must drop, dot names and nested
        // folders, so one tree serves each case. file() creates the parent folders on the way.
        for (const char* file : {"a.cfg", "b.cfg", "notes.txt", ".dot.cfg", "sub.cfg/inner.cfg",
                                 "sub.cfg/deep/d.cfg", "other/o.cfg", "other/o.txt", ".hid/h.cfg"})
            dir.file(file);
        dir.folder("empty");
    }

    std::string F(const std::string& relative) const { return "F " + dir.at(relative); }
    std::string D(const std::string& relative) const { return "D " + dir.at(relative); }

    std::vector<std::string> sorted(std::vector<std::string> calls) const
    {
        std::sort(calls.begin(), calls.end());
        return calls;
    }

    TempFolder dir;
};

TEST_F(WalkerTree, ScanTreeHandsOverFilesAndFoldersInPreOrder)
{
    // The mask applies to files alone: "other" and "empty" don't match *.cfg and are expected all
    // the same.
    const std::vector<std::string> allFolders = {D("sub.cfg"), D("sub.cfg/deep"), D("other"),
                                                 D(".hid"), D("empty")};
    // Without recursion the direct sub-folders are still reported but not entered, so neither
    // sub.cfg/deep nor any file below the root is expected.
    const std::vector<std::string> topFolders = {D("sub.cfg"), D("other"), D(".hid"), D("empty")};
    auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A dot name is hidden on POSIX and under Wine, not on Windows.
    std::vector<std::string> dotFile;
    if (!testfolder::isHidden(dir.at(".dot.cfg")))
        dotFile.push_back(F(".dot.cfg"));
    struct Case {
        const char* what;
        std::string folder;
        const char* mask;
        unsigned attributes;
        bool recursive;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"recursive, every attribute", dir.root(), "*.cfg", 63, true,
         join({F("a.cfg"), F("b.cfg"), F(".dot.cfg"), F("sub.cfg/inner.cfg"),
               F("sub.cfg/deep/d.cfg"), F("other/o.cfg"), F(".hid/h.cfg")},
              allFolders)},
        {"trailing separator", dir.root() + platform::kSep, "*.cfg", 63, true,
         join({F("a.cfg"), F("b.cfg"), F(".dot.cfg"), F("sub.cfg/inner.cfg"),
               F("sub.cfg/deep/d.cfg"), F("other/o.cfg"), F(".hid/h.cfg")},
              allFolders)},
#ifdef _WIN32
        {"trailing slash", dir.root() + "/", "*.cfg", 63, true,
         join({F("a.cfg"), F("b.cfg"), F(".dot.cfg"), F("sub.cfg/inner.cfg"),
               F("sub.cfg/deep/d.cfg"), F("other/o.cfg"), F(".hid/h.cfg")},
              allFolders)},
#endif
        {"not recursive", dir.root(), "*.cfg", 63, false,
         join({F("a.cfg"), F("b.cfg"), F(".dot.cfg")}, topFolders)},
        // Hidden files stay out; hidden folders are still entered.
        {"no special attributes", dir.root(), "*.cfg", 0, true,
         join(join({F("a.cfg"), F("b.cfg"), F("sub.cfg/inner.cfg"), F("sub.cfg/deep/d.cfg"),
                    F("other/o.cfg"), F(".hid/h.cfg")},
                   dotFile),
              allFolders)},
        {"every name", dir.at("other"), "*.*", 63, true, {F("other/o.cfg"), F("other/o.txt")}},
        {"empty folder", dir.at("empty"), "*.*", 63, true, {}},
        {"missing folder", dir.at("missing"), "*.*", 63, true, {}},
        {"a file, not a folder", dir.at("a.cfg"), "*.*", 63, true, {}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        walker::ScanTree(c.folder, c.mask, c.attributes, c.recursive, recorder.hooks());
        // Sorting shows that the right calls were made, each as often as expected; isPreOrder
        // below looks at their order. A missing or empty folder gives no calls and passes both.
        EXPECT_EQ(recorder.sortedCalls(), sorted(c.expected)) << c.what;
        // parentOf() yields paths without a trailing separator. If the start kept its own, the
        // first call's parent would never equal it and isPreOrder would fail a correct walk.
        std::string start = c.folder;
        if (start.back() == platform::kSep || start.back() == '/')
            start.pop_back();
        EXPECT_TRUE(isPreOrder(recorder.withoutYields(), start)) << c.what;
    }
}

TEST_F(WalkerTree, PreOrderCheckCatchesAWrongOrder)
{
    // The check above must be able to fail.
    EXPECT_FALSE(isPreOrder({D("other"), F("a.cfg")}, dir.root()));
    // The file comes after its folder has been left for "other". The pair above fails for another
    // reason: a.cfg follows a sub-folder of its own folder.
    EXPECT_FALSE(isPreOrder({D("sub.cfg"), D("other"), F("sub.cfg/inner.cfg")}, dir.root()));
    EXPECT_TRUE(isPreOrder({F("a.cfg"), D("sub.cfg"), F("sub.cfg/inner.cfg"), D("other")},
                           dir.root()));
}

TEST_F(WalkerTree, ScanFilesHandsOverOneFolderOnly)
{
    Recorder recorder;
    walker::ScanFiles(dir.root() + platform::kSep, "*.cfg", 63, recorder.hooks());
    // The folder sub.cfg matches the mask by name and must not be handed over as a file; no D call
    // is expected either.
    EXPECT_EQ(recorder.sortedCalls(), sorted({F("a.cfg"), F("b.cfg"), F(".dot.cfg")}));
}

TEST_F(WalkerTree, YieldsBeforeEveryEntryAndAfterEverySubFolder)
{
    Recorder recorder;
    // Not recursive, so the events belong to the root folder alone and the yields of deeper
    // folders don't mix into the count.
    walker::ScanTree(dir.root(), "*.cfg", 63, false, recorder.hooks());
    const auto& events = recorder.events;
    // The file enumeration also yields for "sub.cfg", which it then skips.
    std::size_t yieldsBeforeFirstFolder = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i][0] == 'F') {
            // A file must have its yield directly before it, a folder directly after it. The index
            // tests keep the neighbour inside the vector at both ends.
            EXPECT_TRUE(i > 0 && events[i - 1] == "Y") << events[i];
        } else if (events[i][0] == 'D') {
            // The yield has to follow at once, even though this walk doesn't enter the folder.
            EXPECT_TRUE(i + 1 < events.size() && events[i + 1] == "Y") << events[i];
        } else if (std::none_of(events.begin(), events.begin() + i,
                                [](const std::string& e) { return e[0] == 'D'; })) {
            ++yieldsBeforeFirstFolder;
        }
    }
    // notes.txt doesn't match the mask and brings no yield. A yield before the first folder would
    // make this five.
    EXPECT_EQ(yieldsBeforeFirstFolder, 4u);  // a.cfg, b.cfg, .dot.cfg, sub.cfg
}

TEST_F(WalkerTree, AWalkStartedWhileAnotherYieldsKeepsItsOwnHooks)
{
    std::vector<std::string> outer;
    std::vector<std::string> inner;
    // The outer walk yields several times. The flag lets only the first yield start the inner
    // walk, which itself has no processMessages hook.
    bool nested = false;
    walker::WalkHooks innerHooks;
    innerHooks.OnFileFound = [&](const std::string& path) { inner.push_back(path); };
    walker::WalkHooks outerHooks;
    outerHooks.OnFileFound = [&](const std::string& path) { outer.push_back(path); };
    outerHooks.processMessages = [&] {
        if (!nested) {
            nested = true;
            walker::ScanTree(dir.at("other"), "*.*", 63, true, innerHooks);
        }
    };
    // The inner walk runs from start to end inside the outer one's first yield. If the walker kept
    // its hooks in shared state, files found by the outer walk afterwards would land in the inner
    // list or be lost.
    walker::ScanTree(dir.at("sub.cfg"), "*.cfg", 63, true, outerHooks);
    EXPECT_EQ(sorted(outer), sorted({dir.at("sub.cfg/inner.cfg"), dir.at("sub.cfg/deep/d.cfg")}));
    EXPECT_EQ(sorted(inner), sorted({dir.at("other/o.cfg"), dir.at("other/o.txt")}));
}

TEST_F(WalkerTree, DefaultHooksDoNothing)
{
    // There is nothing to compare: the test passes when the walk returns, with unset hooks passed
    // over for files and folders alike.
    walker::ScanTree(dir.root(), "*.*", 63, true, walker::WalkHooks{});
}

#ifndef _WIN32
// Entries that are neither a file nor a folder go to their own hook, never
// to OnFileFound; a dangling link is no sub-folder either.
TEST(Walker, EntriesThatAreNoFileGoToTheirOwnHook)
{
    TempFolder dir;
    dir.file("a.cfg");
    ASSERT_EQ(::mkfifo(dir.at("pipe.cfg").c_str(), 0644), 0);
    std::filesystem::create_symlink("nowhere", testfolder::fsPath(dir.at("gone.cfg")));
    // Unlike gone.cfg this name doesn't match the mask, so it is expected in no call at all:
    // neither as another entry nor as a sub-folder.
    std::filesystem::create_symlink("nowhere", testfolder::fsPath(dir.at("gonefolder")));
    Recorder recorder;
    walker::WalkHooks hooks = recorder.hooks();
    // Added to the test's copy of the hooks. It pushes straight into events, past the limit in
    // record(), which is enough for a tree without loops.
    hooks.OnOtherFound = [&](const std::string& path) { recorder.events.push_back("O " + path); };

    walker::ScanTree(dir.root(), "*.cfg", 63, true, hooks);

    std::vector<std::string> calls = recorder.withoutYields();
    std::sort(calls.begin(), calls.end());
    EXPECT_EQ(calls, (std::vector<std::string>{"F " + dir.at("a.cfg"), "O " + dir.at("gone.cfg"),
                                               "O " + dir.at("pipe.cfg")}));
}
#endif

// ------------------------------------------------------------ links

constexpr const char* kNoFolderLinks =
    "this system makes no links to folders (Wine may not): the loop cases cannot be built";

// tree/ a.cfg  sub/ s.cfg  sub/deep/ d.cfg       the walked tree
// elsewhere/ e.cfg                               a folder out of it
class WalkerLinks : public testing::Test {
protected:
    using Link = TempFolder::FolderLink;

    // A fresh tree with the given links; false when links cannot be made.
    bool build(TempFolder& dir, const std::vector<Link>& links)
    {
        for (const char* file : {"tree/a.cfg", "tree/sub/s.cfg", "tree/sub/deep/d.cfg",
                                 "elsewhere/e.cfg"})
            dir.file(file);
        // The files come first because folderLink() needs the folder that holds the link, and it
        // returns false unless the new link leads to an existing folder.
        return dir.folderLinks("", links);
    }

    // "F tree/a.cfg" as the walk names it.
    static std::vector<std::string> named(const TempFolder& dir, std::vector<std::string> calls)
    {
        // Splits "F tree/a.cfg" after two characters and makes the rest a full native path.
        // Sorting has to wait until then, since a different separator can change the order of the
        // names.
        for (auto& call : calls)
            call = call.substr(0, 2) + dir.at(call.substr(2));
        std::sort(calls.begin(), calls.end());
        return calls;
    }

    // Returns the calls sorted, so these tests say what was reported and not when. Links are
    // followed unless a test asks for Skip.
    static std::vector<std::string> walk(const TempFolder& dir, bool recursive,
                                         walker::FolderLinks links = walker::FolderLinks::Follow)
    {
        Recorder recorder;
        walker::ScanTree(dir.at("tree"), "*.cfg", 63, recursive, recorder.hooks(), links);
        return recorder.sortedCalls();
    }
};

// Each real folder is walked once, by its own path when it lies in the tree;
// every other way to it is reported as a folder met again, and the walk ends.
TEST_F(WalkerLinks, EachRealFolderIsWalkedOnce)
{
    // What the tree gives with no links in it. A recursive case adds to it only the calls its
    // links cause.
    const std::vector<std::string> tree = {"F tree/a.cfg", "F tree/sub/s.cfg",
                                           "F tree/sub/deep/d.cfg", "D tree/sub",
                                           "D tree/sub/deep"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.end(), tree.begin(), tree.end());
        return more;
    };
    struct Case {
        const char* what;
        std::vector<Link> links;
        bool recursive;
        std::vector<std::string> expected;
    };
    // Relative targets start from the link's own folder: "../.." in tree/sub/deep leads to tree,
    // the start itself, while in tree/sub it leads above the start. Folders that hold the start
    // count as met again too; otherwise the walk would run through the file system's root. For
    // tree/aaa, the real tree/sub/deep must keep its D and F calls under its own path even if the
    // link is listed first. Without recursion the links are still told apart from real
    // sub-folders.
    const std::vector<Case> cases = {
        {"two links to the folder itself", {{"tree/loop1", "."}, {"tree/loop2", "."}}, true,
         with({"R tree/loop1", "R tree/loop2"})},
        {"two links to the folder itself, not recursive", {{"tree/loop1", "."}, {"tree/loop2", "."}},
         false, {"F tree/a.cfg", "D tree/sub", "R tree/loop1", "R tree/loop2"}},
        {"a link to the start from deep inside", {{"tree/sub/deep/up", testfolder::native("../..")}},
         true, with({"R tree/sub/deep/up"})},
        {"a link in each folder to its parent",
         {{"tree/sub/up", ".."}, {"tree/sub/deep/up", ".."}}, true,
         with({"R tree/sub/up", "R tree/sub/deep/up"})},
        {"links to the folders that hold the start",
         {{"tree/sub/top", testfolder::native("../..")}, {"tree/root", "ROOT"}}, true,
         with({"R tree/sub/top", "R tree/root"})},
        {"a link to a real folder elsewhere", {{"tree/ext", "ELSEWHERE"}}, true,
         with({"D tree/ext", "F tree/ext/e.cfg"})},
        {"a link to a folder of the tree, met before it", {{"tree/aaa", testfolder::native("sub/deep")}},
         true, with({"R tree/aaa"})},
    };
    // Each case gets a new folder, so links from one can't show up in the next.
    for (const auto& c : cases) {
        TempFolder dir;
        std::vector<Link> links = c.links;
        // ELSEWHERE and ROOT stand for absolute paths that are known only once dir exists. They
        // are filled in on a copy, as the cases are const.
        for (auto& link : links)
            if (link.target == "ELSEWHERE")
                link.target = dir.at("elsewhere");
            else if (link.target == "ROOT")
                link.target = testfolder::utf8Of(testfolder::fsPath(dir.root()).root_path());
        // The skip returns from the whole test, so the cases after this one are not tried either.
        if (!build(dir, links))
            GTEST_SKIP() << kNoFolderLinks;
        EXPECT_EQ(walk(dir, c.recursive), named(dir, c.expected)) << c.what;
    }
}

// Of two links to one folder out of the tree, the walk takes one (which one
// depends on the file system's order) and meets the folder again by the other.
TEST_F(WalkerLinks, TwoLinksToOneFolderElsewhereGiveItsFilesOnce)
{
    TempFolder dir;
    if (!build(dir, {{"tree/ext1", dir.at("elsewhere")}, {"tree/sub/ext2", dir.at("elsewhere")}}))
        GTEST_SKIP() << kNoFolderLinks;
    const std::vector<std::string> calls = walk(dir, true);
    // Whichever link is taken first names the folder and its file; the other gives a single R.
    // Mixed results, such as e.cfg under both links or under neither, match neither list.
    const auto byFirst = named(dir, {"F tree/a.cfg", "F tree/sub/s.cfg", "F tree/sub/deep/d.cfg",
                                     "D tree/sub", "D tree/sub/deep", "D tree/ext1",
                                     "F tree/ext1/e.cfg", "R tree/sub/ext2"});
    const auto bySecond = named(dir, {"F tree/a.cfg", "F tree/sub/s.cfg", "F tree/sub/deep/d.cfg",
                                      "D tree/sub", "D tree/sub/deep", "D tree/sub/ext2",
                                      "F tree/sub/ext2/e.cfg", "R tree/ext1"});
    // EXPECT_TRUE alone would print just "false", so the calls are added to the message.
    EXPECT_TRUE(calls == byFirst || calls == bySecond) << testing::PrintToString(calls);
}

TEST_F(WalkerLinks, LinksLeftOutStayInTheStartFoldersOwnTree)
{
    TempFolder dir;
    if (!build(dir, {{"tree/loop", "."}, {"tree/ext", dir.at("elsewhere")},
                     {"tree/sub/up", ".."}}))
        GTEST_SKIP() << kNoFolderLinks;
    // With Skip the links leave no trace: there is no R for the two loops and no D for tree/ext,
    // which Follow would report.
    EXPECT_EQ(walk(dir, true, walker::FolderLinks::Skip),
              named(dir, {"F tree/a.cfg", "F tree/sub/s.cfg", "F tree/sub/deep/d.cfg", "D tree/sub",
                          "D tree/sub/deep"}));
}

TEST(Walker, UnreadableSubFolderIsReportedAndContributesNothing)
{
    TempFolder dir;
    dir.file("a.cfg");
    dir.file("locked/inside.cfg");
    namespace fs = std::filesystem;
    fs::permissions(testfolder::fsPath(dir.at("locked")), fs::perms::none);
    // With an error code the iterator reports the refusal instead of throwing. No error means that
    // permissions don't hold here, and the walk would find inside.cfg.
    std::error_code listable;
    fs::directory_iterator probe(testfolder::fsPath(dir.at("locked")), listable);
    if (!listable)
        GTEST_SKIP() << "a folder without permissions can still be listed here (root, or "
                        "a file system without POSIX permissions)";

    Recorder recorder;
    walker::ScanTree(dir.root(), "*.cfg", 63, true, recorder.hooks());
    // Compared unsorted, yields aside: with one file and one folder the order is fixed, files
    // first. The locked folder is still announced, and the walk ends normally. TempFolder's
    // destructor gives the owner's permissions back before removing the tree.
    EXPECT_EQ(recorder.withoutYields(),
              (std::vector<std::string>{"F " + dir.at("a.cfg"), "D " + dir.at("locked")}));
}

} // namespace
