// A stand-in for the window that records what the logic tells it and asks.
#pragma once

#include "UserInterface.h"

#include <functional>
#include <string>
#include <vector>

namespace testui {

// Log lines and boxes are also kept in one journal ("log: ...",
// "box: ...") so that tests can check their order; other fakes may write to
// it too. Every question is answered with `answer`.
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
    bool confirm(const std::string& text) override
    {
        questions.push_back(text);
        return answer;
    }
    void processMessages() override
    {
        ++yields;
        if (onProcessMessages)
            onProcessMessages();
    }

    // Forgets what was told so far.
    void clear()
    {
        lines.clear();
        messages.clear();
        questions.clear();
        journal.clear();
    }

    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    std::vector<std::string> journal;
    bool answer = false;
    int yields = 0;
    std::function<void()> onProcessMessages;
};

} // namespace testui
