// Text between the window (QString) and the layers below it (std::string:
// UTF-8 on Windows; on Linux the bytes the system gives, which need not be
// valid UTF-8, as the Latin-1 names of files from old archives).
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace systemtext {

// A system text as a QString that gives the same bytes back through
// toSystem(): valid UTF-8 reads as it stands, and every other byte b becomes
// the lone low surrogate U+DC00 + b, which no valid text holds.
QString fromSystem(std::string_view text);

// The bytes that a QString of fromSystem() stands for; any other QString
// gives its UTF-8.
std::string toSystem(const QString& text);

// A system text to read on screen: valid UTF-8 as it stands, every other
// byte as the Latin-1 character of that code.
QString forDisplay(std::string_view text);

} // namespace systemtext
