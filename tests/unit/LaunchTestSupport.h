// Shared pieces of the staging and launch tests: a window interface that
// records what it is told, and a game user folder with .cfg files, a demo
// and the launcher's folder.
#pragma once

#include "TestFolder.h"

#include "UserInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace launchtest {

// Records log lines and boxes in one journal ("log: ...", "box: ...") so
// tests can check their order; other fakes may write to it too.
class RecordingUi : public logic::UserInterface {
public:
    void log(const std::string& line) override
    {
        lines.push_back(line);
        journal.push_back("log: " + line);
    }
    void showMessage(const std::string& text) override
    {
        messages.push_back(text);
        journal.push_back("box: " + text);
    }
    bool confirm(const std::string&) override { return false; }
    void processMessages() override
    {
        if (onProcessMessages)
            onProcessMessages();
    }

    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<std::string> journal;
    std::function<void()> onProcessMessages;
};

// MesDocs with the game user folder: base/demos, two .cfg files (one at the
// root, one in base), the launcher's folder with demo.cfg, and a demo.
struct GameFolders {
    testfolder::TempFolder temp;
    std::string mesDocs = temp.at("Documents");
    std::string gameUser = temp.at("Documents/id Software/Enemy Territory - QUAKE Wars") +
        platform::kSep;
    std::string repJeu = temp.folder("game") + platform::kSep;
    std::string demo = temp.file("demos/valley.ndm", "demo bytes");

    GameFolders()
    {
        temp.folder("Documents/id Software/Enemy Territory - QUAKE Wars/base/demos");
        temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/autoexec.cfg", "root cfg");
        temp.file("Documents/id Software/Enemy Territory - QUAKE Wars/base/etqwconfig.cfg",
                  "base cfg");
        temp.file("game/demo.cfg", "script");
    }

    // A path below the game user folder, given with '/'.
    std::string inGame(const std::string& relative) const
    {
        return gameUser + testfolder::native(relative);
    }
};

} // namespace launchtest
