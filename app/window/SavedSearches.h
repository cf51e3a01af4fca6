// The player's saved searches: the words of the filter and its two toggles
// kept under a name in the INI file (section [BibliothequeRecherches]), and
// the button beside the filter box whose list gives one back, keeps the
// search shown under a name, or forgets one.
#pragma once

#include <QString>
#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

struct SavedSearch {
    QString name;
    QString filter;
    bool playableOnly = false;
    bool favouritesOnly = false;

    bool operator==(const SavedSearch&) const = default;
};

class SavedSearchesButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr const char* kIniSection = "BibliothequeRecherches";

    // `shown` gives the search the window shows, to keep under a name.
    SavedSearchesButton(std::string iniFile, std::function<SavedSearch()> shown, QWidget* parent);

    const std::vector<SavedSearch>& searches() const { return searches_; }
    // Keeps the search, in place of one of the same name; forgets the
    // search of that name. Each is written to the INI file at once: false
    // (and a message) when it cannot be, the list then stays as it was.
    bool keep(const SavedSearch& search);
    bool forget(const QString& name);

signals:
    void chosen(const SavedSearch& search);
    // What was kept or forgotten, for the status bar.
    void told(const QString& text);

private:
    void askName();
    bool write(std::vector<SavedSearch> searches);
    void rebuildMenu();

    std::string iniFile_;
    std::function<SavedSearch()> shown_;
    std::vector<SavedSearch> searches_;
};
