// A Windows-style INI file kept in memory for one pass.
//
// The file is read whole when the object is built (a missing file reads as
// empty) and written back whole by save() through platform::replaceFile: a
// temporary file of its own beside the file takes the file's place in one
// step, so that a crash, a full disk or another launcher saving at the same
// moment never leaves a torn or empty file behind. A link is followed and its
// target replaced; the file keeps its permissions; a read-only file is not
// written.
//
// Section and key names match without regard to letter case (ASCII). Values
// are written and read back unchanged: no quoting, no escaping, no trimming.
// Reading ignores the byte-order marks at the start of the file and the
// carriage returns at the end of each line, so that a file saved unchanged
// reads back with the same values.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace statestore {

// A value that does not parse, a write the file cannot hold, or a file that
// cannot be read or replaced.
class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A save refused because the file is read-only; the file stays as it was.
class IniReadOnlyError : public IniError {
public:
    using IniError::IniError;
};

// A date and time to the second, as the file stores it.
struct IniDateTime {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;

    friend bool operator==(const IniDateTime&, const IniDateTime&) = default;
};

// The text form of a date and time: "dd/MM/yyyy HH:mm:ss".
std::string formatDateTime(const IniDateTime& value);
// Parses "dd/MM/yyyy" optionally followed by a blank and "HH:mm" or
// "HH:mm:ss"; IniError for anything else, an impossible date included.
IniDateTime parseDateTime(const std::string& text);

class IniFile {
public:
    // Reads the file; a missing file holds nothing. IniError when the file
    // exists but cannot be read (so that a save cannot wipe what it holds).
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;
    // Adds or replaces the key. IniError for a name or value that cannot be
    // stored on one line (a line break, or "]" / "=" in a name).
    void writeString(const std::string& section, const std::string& key,
                     const std::string& value);

    // Decimal, or hexadecimal after "$" or "0x"; any other text, the empty
    // text included, gives the default.
    int readInteger(const std::string& section, const std::string& key, int defaultValue) const;
    void writeInteger(const std::string& section, const std::string& key, int value);

    // An integer with default 1 or 0; true when it is not zero.
    bool readBool(const std::string& section, const std::string& key, bool defaultValue) const;
    // "1" or "0".
    void writeBool(const std::string& section, const std::string& key, bool value);

    // The default when the key is absent; IniError when its text does not parse.
    IniDateTime readDateTime(const std::string& section, const std::string& key,
                             const IniDateTime& defaultValue) const;
    void writeDateTime(const std::string& section, const std::string& key,
                       const IniDateTime& value);

    bool valueExists(const std::string& section, const std::string& key) const;
    // True only when the section holds at least one key.
    bool sectionExists(const std::string& section) const;
    // Removes the section and its keys; nothing happens when it is absent.
    void eraseSection(const std::string& section);
    // Removes the key; nothing happens when it is absent.
    void eraseKey(const std::string& section, const std::string& key);

    // Whether anything was written or erased since the file was read.
    bool modified() const { return modified_; }

    // Writes the whole file atomically, creating its folder when missing.
    // IniReadOnlyError for a read-only file, IniError for another failure;
    // the old file then stays as it was.
    void save();

private:
    struct Entry {
        std::string key;    // empty for a line that is not "key=value"
        std::string value;  // the whole line when key is empty
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    const Section* findSection(const std::string& name) const;
    Section* findSection(const std::string& name);
    const Entry* findEntry(const std::string& section, const std::string& key) const;
    std::string text() const;

    std::string path_;
    std::vector<std::string> preamble_;  // lines before the first section
    std::vector<Section> sections_;
    bool modified_ = false;
};

// The INI file's name for an executable: its file name without the extension,
// followed by ".ini" ("TorvaneDemoLauncher.exe" -> "TorvaneDemoLauncher.ini").
std::string iniFileNameFor(const std::string& executablePath);

// Where the running program keeps its INI file: the user's configuration
// folder joined with iniFileNameFor(the executable).
std::string defaultIniFilePath();

} // namespace statestore
