// A demo library in a temporary folder and a catalogue over it, for the
// library engine's tests.
#pragma once

#include "../TestFolder.h"

#include <Catalogue.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace librarytest {

// Demo-like contents: the scanner finds the markers anywhere in the bytes.
inline std::string demoText(const std::string& markers, std::size_t padding = 100)
{
    return std::string(padding, 'x') + ' ' + markers + ' ' + std::string(padding, 'y');
}

// Records what a sync tells.
class RecordingObserver : public library::SyncObserver {
public:
    void progress(const library::SyncProgress& progress) override { reports.push_back(progress); }
    bool wantsRows() const override { return true; }
    void rowsChanged(const std::vector<library::DemoRow>& rows) override
    {
        changed.insert(changed.end(), rows.begin(), rows.end());
    }
    void rowsRemoved(const std::vector<std::int64_t>& ids) override
    {
        removed.insert(removed.end(), ids.begin(), ids.end());
    }

    std::vector<library::SyncProgress> reports;
    std::vector<library::DemoRow> changed;
    std::vector<std::int64_t> removed;
};

class LibraryFixture : public ::testing::Test {
protected:
    testfolder::TempFolder temp;
    // The root folder of the demos and the catalogue file.
    std::string root = temp.folder("root");
    std::string file = temp.at("data/bibliotheque.sqlite");
    library::OpenReport report;
    std::unique_ptr<library::Catalogue> catalogue;

    std::unique_ptr<library::Catalogue> openAnother(const std::string& catalogueFile, const std::string& defaultRoot)
    {
        library::OpenOptions options;
        options.file = catalogueFile;
        options.defaultRoot = defaultRoot;
        options.installedVersion = "1.4";
        report = {};
        return library::Catalogue::open(options, report);
    }

    void open() { catalogue = openAnother(file, root); }

    library::SyncResult sync()
    {
        const std::atomic<bool> cancel{false};
        RecordingObserver observer;
        const library::SyncResult result = catalogue->sync(observer, cancel);
        EXPECT_EQ(catalogue->lastError(), "");
        return result;
    }

    // A demo below the root, given with '/'.
    std::string demo(const std::string& relative, const std::string& markers)
    {
        return temp.file("root/" + relative, demoText(markers));
    }

    // Every row by its path below the root, with '/' (rows elsewhere: by their path).
    std::map<std::string, library::DemoRow> rowsByPath()
    {
        std::map<std::string, library::DemoRow> rows;
        for (const library::DemoRow& row : catalogue->rows()) {
            std::string key = row.path;
            if (key.compare(0, root.size() + 1, root + platform::kSep) == 0) {
                key = key.substr(root.size() + 1);
                std::replace(key.begin(), key.end(), platform::kSep, '/');
            }
            rows[key] = row;
        }
        return rows;
    }
};

inline void moveFile(const std::string& from, const std::string& to)
{
    std::filesystem::create_directories(testfolder::fsPath(to).parent_path());
    std::filesystem::rename(testfolder::fsPath(from), testfolder::fsPath(to));
}

} // namespace librarytest
