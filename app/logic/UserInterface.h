// How the launcher's logic reports to the user and yields to the event loop.
// The main window implements it; tests use a recording fake.
#pragma once

#include <string>

namespace logic {

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Appends one whole line to the log.
    virtual void log(const std::string& line) = 0;
    // A modal box with an OK button, captioned with the application title.
    virtual void showMessage(const std::string& text) = 0;
    // A modal Yes/No question; true only for Yes.
    virtual bool confirm(const std::string& text) = 0;
    // Handles the pending events once, then returns.
    virtual void processMessages() = 0;
};

} // namespace logic
