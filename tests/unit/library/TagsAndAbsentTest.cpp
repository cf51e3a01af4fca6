// A tag added to or taken from several rows at once, leaving their other tags
// as they were; the absent rows counted with their player data, and purged.
#include "LibraryFixture.h"

#include <sqlite3.h>

#include <functional>

namespace {

using librarytest::LibraryFixture;
using Tags = std::vector<std::string>;

class TagsAndAbsentTest : public LibraryFixture {
protected:
    // Demos a, b and c below the root, synced; a holds "clan" and "finale".
    void openOnThreeDemos()
    {
        demo("a.ndm", "ETQW 1.4");
        demo("b.ndm", "ETQW 1.4 maps/ark");
        demo("c.ndm", "ETQW 1.3");
        open();
        sync();
        ASSERT_TRUE(catalogue->setTags({id("a.ndm")}, {"clan", "finale"}));
    }

    std::int64_t id(const std::string& name) { return rowsByPath().at(name).id; }
    Tags tagsOf(const std::string& name) { return rowsByPath().at(name).tags; }
};

TEST_F(TagsAndAbsentTest, AddTagKeepsEachRowsOtherTagsAndNeverRepeatsOne)
{
    openOnThreeDemos();
    EXPECT_TRUE(catalogue->addTag({id("a.ndm"), id("b.ndm")}, "  revu\n"));
    EXPECT_EQ(tagsOf("a.ndm"), (Tags{"clan", "finale", "revu"}));
    EXPECT_EQ(tagsOf("b.ndm"), Tags{"revu"});
    EXPECT_EQ(tagsOf("c.ndm"), Tags{});

    // Added again, or a tag a row holds already: no second copy.
    EXPECT_TRUE(catalogue->addTag({id("a.ndm"), id("b.ndm")}, "finale"));
    EXPECT_EQ(tagsOf("a.ndm"), (Tags{"clan", "finale", "revu"}));
    EXPECT_EQ(tagsOf("b.ndm"), (Tags{"revu", "finale"}));
    // Nothing to add, or a row that is no more: nothing written, no error.
    EXPECT_TRUE(catalogue->addTag({id("c.ndm")}, " \n "));
    EXPECT_TRUE(catalogue->addTag({987654}, "x"));
    EXPECT_EQ(tagsOf("c.ndm"), Tags{});
    EXPECT_EQ(catalogue->lastError(), "");
}

TEST_F(TagsAndAbsentTest, RemoveTagTakesOnlyThatTagFromEachRow)
{
    openOnThreeDemos();
    ASSERT_TRUE(catalogue->setTags({id("b.ndm")}, {"finale", "clan ancien"}));
    EXPECT_TRUE(catalogue->removeTag({id("a.ndm"), id("b.ndm"), id("c.ndm")}, " finale "));
    EXPECT_EQ(tagsOf("a.ndm"), Tags{"clan"});
    // A tag that only begins like it stays.
    EXPECT_EQ(tagsOf("b.ndm"), Tags{"clan ancien"});
    EXPECT_TRUE(catalogue->removeTag({id("a.ndm")}, "clan"));
    EXPECT_EQ(tagsOf("a.ndm"), Tags{});
    EXPECT_TRUE(catalogue->removeTag({id("a.ndm")}, "absent de la liste"));
    EXPECT_EQ(catalogue->lastError(), "");

    // Another connection reads the same.
    const auto other = openAnother(file, root);
    for (const library::DemoRow& row : other->rows()) {
        if (row.name == "b.ndm") {
            EXPECT_EQ(row.tags, Tags{"clan ancien"});
        }
    }
}

TEST_F(TagsAndAbsentTest, AbsentRowsAreCountedWithTheirDataThenPurged)
{
    demo("garde.ndm", "ETQW 1.4");
    const std::string noted = demo("notee.ndm", "ETQW 1.4 maps/ark");
    const std::string plain = demo("simple.ndm", "ETQW 1.3");
    const std::string everything = demo("tout.ndm", "ETQW 1.3 maps/valley");
    open();
    sync();
    EXPECT_EQ(catalogue->absentRows().demos, 0u);
    ASSERT_TRUE(catalogue->setNote({id("notee.ndm"), id("tout.ndm")}, "à revoir"));
    ASSERT_TRUE(catalogue->setFavourite({id("tout.ndm"), id("garde.ndm")}, true));
    ASSERT_TRUE(catalogue->setTags({id("tout.ndm"), id("garde.ndm")}, {"clan"}));
    for (const std::string& path : {noted, plain, everything})
        std::filesystem::remove(testfolder::fsPath(path));
    sync();

    const library::RowCount absent = catalogue->absentRows();
    EXPECT_EQ(catalogue->lastError(), "");
    EXPECT_EQ(absent.demos, 3u);
    EXPECT_EQ(absent.favourites, 1u);
    EXPECT_EQ(absent.tagged, 1u);
    EXPECT_EQ(absent.noted, 2u);

    EXPECT_TRUE(catalogue->purgeAbsent());
    const auto rows = rowsByPath();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows.at("garde.ndm").favourite);
    EXPECT_EQ(rows.at("garde.ndm").tags, Tags{"clan"});
    const library::RowCount none = catalogue->absentRows();
    EXPECT_EQ(none.demos + none.favourites + none.tagged + none.noted, 0u);
}

// While another program holds the catalogue's write lock past the busy
// timeout, each write says so and changes nothing.
TEST_F(TagsAndAbsentTest, AWriteThatCannotTakeTheLockFailsAndChangesNothing)
{
    demo("a.ndm", "ETQW 1.4");
    const std::string gone = demo("parti.ndm", "ETQW 1.4 maps/ark");
    library::OpenOptions options;
    options.file = file;
    options.defaultRoot = root;
    options.installedVersion = "1.4";
    options.busyTimeoutMilliseconds = 200;
    catalogue = library::Catalogue::open(options, report);
    sync();
    ASSERT_TRUE(catalogue->setTags({id("a.ndm")}, {"clan"}));
    std::filesystem::remove(testfolder::fsPath(gone));
    sync();
    const auto before = rowsByPath();

    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
    const std::vector<std::pair<const char*, std::function<bool()>>> writes = {
        {"addTag", [&] { return catalogue->addTag({before.at("a.ndm").id}, "revu"); }},
        {"removeTag", [&] { return catalogue->removeTag({before.at("a.ndm").id}, "clan"); }},
        {"purgeAbsent", [&] { return catalogue->purgeAbsent(); }},
    };
    for (const auto& [name, write] : writes) {
        EXPECT_FALSE(write()) << name;
        EXPECT_NE(catalogue->lastError().find("locked"), std::string::npos) << name << ": " << catalogue->lastError();
    }
    // Reading still works while the lock is held.
    EXPECT_EQ(catalogue->absentRows().demos, 1u);
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);

    const auto after = rowsByPath();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after.at("a.ndm").tags, Tags{"clan"});
    EXPECT_TRUE(catalogue->addTag({before.at("a.ndm").id}, "revu"));
    EXPECT_EQ(catalogue->lastError(), "");
}

} // namespace
