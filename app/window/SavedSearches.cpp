/*
 * Keeps named searches in numbered entries of an INI section and offers them in a button's popup
 * menu. The constructor reads them into searches_, from which rebuildMenu() makes the entries;
 * picking one emits the search for the receiver to apply. Saving goes from askName() to keep(),
 * and removing goes to forget(). Both edit a copy of the list and hand it to write(), which
 * replaces searches_ and has the menu rebuilt only after the file is saved.
 */
#include "SavedSearches.h"

#include "IniFile.h"
#include "Settings.h"

#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

#include <algorithm>

namespace {

// "Nom1", "Filtre1"... for the n-th search (from 1).
std::string key(const char* what, std::size_t n)
{
    return what + std::to_string(n);
}

// A value stays on its line of the INI file.
std::string oneLine(const QString& text)
{
    QString line = text;
    // Each character is replaced separately, so a Windows line ending becomes two spaces.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line.toStdString();
}

// Sums up the criteria for tooltips and the naming prompt: the filter "abc" with favourites ticked
// gives "« abc », favoris". With no criterion set the result is empty.
QString describe(const SavedSearch& search)
{
    QStringList parts;
    if (!search.filter.isEmpty())
        parts << QStringLiteral("« %1 »").arg(search.filter);
    if (search.playableOnly)
        parts << QStringLiteral("jouables seulement");
    if (search.favouritesOnly)
        parts << QStringLiteral("favoris");
    return parts.join(QStringLiteral(", "));
}

} // namespace

SavedSearchesButton::SavedSearchesButton(std::string iniFile, std::function<SavedSearch()> shown, QWidget* parent)
    : QToolButton(parent)
    , iniFile_(std::move(iniFile))
    , shown_(std::move(shown))
{
    setObjectName(QStringLiteral("Recherches"));
    setText(QStringLiteral("Recherches"));
    setToolTip(QStringLiteral("Vos recherches enregistrées : en reprendre une, garder celle-ci sous un nom, en oublier une"));
    setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership; the menu is freed with the button because the button is
    // its parent.
    setMenu(new QMenu(this));
    try {
        const statestore::IniFile ini(iniFile_);
        // Reading stops at the first missing number, so entries must run from 1 without a gap:
        // with Nom1, Nom2 and Nom4, only the first two are loaded. write() numbers them that way.
        for (std::size_t n = 1; ini.valueExists(kIniSection, key("Nom", n)); ++n)
            searches_.push_back({QString::fromStdString(ini.readString(kIniSection, key("Nom", n), "")),
                                 QString::fromStdString(ini.readString(kIniSection, key("Filtre", n), "")),
                                 ini.readBool(kIniSection, key("Jouables", n), false),
                                 ini.readBool(kIniSection, key("Favoris", n), false)});
    } catch (const statestore::IniError&) {
        // An INI file that cannot be read holds no search; keeping one says why.
    }
    rebuildMenu();
}

void SavedSearchesButton::rebuildMenu()
{
    QMenu* list = menu();
    list->clear();
    list->setToolTipsVisible(true);
    if (searches_.empty())
        list->addAction(QStringLiteral("Aucune recherche enregistrée"))->setEnabled(false);
    for (const SavedSearch& search : searches_) {
        QAction* choose = list->addAction(search.name);
        choose->setToolTip(describe(search));
        // The lambda holds its own copy of the search, since write() replaces searches_ while this
        // menu's actions still exist.
        connect(choose, &QAction::triggered, this, [this, search] { emit chosen(search); });
    }
    list->addSeparator();
    QAction* keepShown = list->addAction(QStringLiteral("&Enregistrer cette recherche…"));
    keepShown->setObjectName(QStringLiteral("EnregistrerRecherche"));
    connect(keepShown, &QAction::triggered, this, [this] { askName(); });
    QMenu* forgetting = list->addMenu(QStringLiteral("&Supprimer une recherche"));
    forgetting->setObjectName(QStringLiteral("SupprimerRecherche"));
    forgetting->setEnabled(!searches_.empty());
    // The name is copied because forget() takes it by reference and still uses it after searches_
    // has been replaced.
    for (const SavedSearch& search : searches_)
        connect(forgetting->addAction(search.name), &QAction::triggered, this, [this, name = search.name] { forget(name); });
}

void SavedSearchesButton::askName()
{
    SavedSearch search = shown_();
    // A search without any criterion would restore nothing, so it is turned down before a name is
    // asked.
    if (search.filter.isEmpty() && !search.playableOnly && !search.favouritesOnly) {
        QMessageBox::information(this, QString::fromUtf8(logic::settings::kApplicationTitle),
                                 QStringLiteral("Tapez d'abord une recherche (ou cochez une case) à enregistrer."));
        return;
    }
    bool ok = false;
    // The filter is proposed as the name. simplified() trims the ends and reduces inner whitespace
    // to single spaces, so "  a   b " becomes "a b" and a name of blanks counts as empty.
    search.name = QInputDialog::getText(this, QStringLiteral("Enregistrer la recherche"),
                                        QStringLiteral("Nom de la recherche %1 :").arg(describe(search)), QLineEdit::Normal,
                                        search.filter, &ok)
                      .simplified();
    if (!ok || search.name.isEmpty())
        return;
    // Names are compared exactly, case included: "Duel" and "duel" are two searches. keep() uses
    // the same comparison, so what is confirmed here is what it replaces.
    const bool taken = std::any_of(searches_.begin(), searches_.end(), [&](const SavedSearch& s) { return s.name == search.name; });
    if (taken
        && QMessageBox::question(this, QString::fromUtf8(logic::settings::kApplicationTitle),
                                 QStringLiteral("Une recherche s'appelle déjà « %1 ». La remplacer ?").arg(search.name),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
            != QMessageBox::Yes)
        return;
    keep(search);
}

bool SavedSearchesButton::keep(const SavedSearch& search)
{
    // Works on a copy, so a failed write leaves both the list and the menu as they were. A search
    // of the same name is replaced in place and keeps its position; a new one goes last.
    std::vector<SavedSearch> searches = searches_;
    const auto same = std::find_if(searches.begin(), searches.end(), [&](const SavedSearch& s) { return s.name == search.name; });
    if (same != searches.end())
        *same = search;
    else
        searches.push_back(search);
    if (!write(std::move(searches)))
        return false;
    emit told(QStringLiteral("Recherche « %1 » enregistrée.").arg(search.name));
    return true;
}

bool SavedSearchesButton::forget(const QString& name)
{
    std::vector<SavedSearch> searches = searches_;
    // Removes every entry of that name, should the file hold it more than once.
    std::erase_if(searches, [&](const SavedSearch& s) { return s.name == name; });
    if (!write(std::move(searches)))
        return false;
    emit told(QStringLiteral("Recherche « %1 » supprimée.").arg(name));
    return true;
}

bool SavedSearchesButton::write(std::vector<SavedSearch> searches)
{
    try {
        statestore::IniFile ini(iniFile_);
        // The section is emptied first because the entries are renumbered. Going from three
        // searches to two would otherwise leave Nom3 behind, and the next start would read it
        // back.
        ini.eraseSection(kIniSection);
        for (std::size_t n = 1; n <= searches.size(); ++n) {
            const SavedSearch& search = searches[n - 1];
            ini.writeString(kIniSection, key("Nom", n), oneLine(search.name));
            ini.writeString(kIniSection, key("Filtre", n), oneLine(search.filter));
            ini.writeBool(kIniSection, key("Jouables", n), search.playableOnly);
            ini.writeBool(kIniSection, key("Favoris", n), search.favouritesOnly);
        }
        // Saving stays inside the try block, so a failure here also skips the replacement of
        // searches_ below.
        ini.save();
    } catch (const statestore::IniError& error) {
        // Both values go to a single arg() call, which fills the two places in one pass; a "%2"
        // inside the path is then left alone.
        QMessageBox::warning(this, QString::fromUtf8(logic::settings::kApplicationTitle),
                             QStringLiteral("Impossible d'enregistrer les recherches dans %1 :\n%2")
                                 .arg(QString::fromStdString(iniFile_), QString::fromUtf8(error.what())));
        return false;
    }
    // From here the list in memory matches the saved file, while the menu catches up at the next
    // turn of the event loop.
    searches_ = std::move(searches);
    // The menu's actions go once the one that asked for this has done.
    QMetaObject::invokeMethod(this, [this] { rebuildMenu(); }, Qt::QueuedConnection);
    return true;
}
