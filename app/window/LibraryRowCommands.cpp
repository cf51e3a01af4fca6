// The library window's commands on the chosen demos: play, rename, delete,
// favourite, tags and note. Each works on copies of the rows (or their ids)
// taken before any question: a row of the model moves or goes at its next
// sort or refresh, and a question lets the details pane write its text.
#include "LibraryWindow.h"

#include "CatalogueThread.h"
#include "CatalogueWrites.h"
#include "DemoRename.h"
#include "LibraryText.h"

#include <platform/Platform.h>

#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTableView>

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <utility>
#include <unordered_set>

using library::DemoRow;
using library::DemoState;
using librarytext::namesOf;
using librarytext::qs;
using librarytext::shown;
using librarytext::ss;
using librarytext::tagsFrom;
using librarytext::tagsText;

namespace {

using Tags = std::vector<std::string>;

// The match is byte for byte, so "Duel" and "duel" count as two tags wherever the helpers below
// compare lists.
bool holds(const Tags& tags, const std::string& tag)
{
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// The tags every row holds, in the first row's order.
Tags sharedTags(const std::vector<DemoRow>& rows)
{
    Tags shared;
    // Without this test, rows.front() below would be read from an empty vector.
    if (rows.empty())
        return shared;
    // A shared tag must be among the first row's, so walking that row is enough: rows tagged {a,
    // b, c} and {c, a} give {a, c}.
    for (const std::string& tag : rows.front().tags)
        if (std::all_of(rows.begin(), rows.end(), [&](const DemoRow& row) { return holds(row.tags, tag); }))
            shared.push_back(tag);
    return shared;
}

// The tags any row holds, each once.
Tags anyTags(const std::vector<DemoRow>& rows)
{
    // Kept as a list searched before each insertion, so the tags stay in the order first met: {b,
    // a} then {a, c} give {b, a, c}.
    Tags tags;
    for (const DemoRow& row : rows)
        for (const std::string& tag : row.tags)
            if (!holds(tags, tag))
                tags.push_back(tag);
    return tags;
}

std::vector<std::int64_t> idsOf(const std::vector<DemoRow>& rows)
{
    std::vector<std::int64_t> ids;
    for (const DemoRow& row : rows)
        ids.push_back(row.id);
    return ids;
}

// Takes `removed` from the tags of the rows and adds `added`, leaving their
// other tags as they are: in the table, and then in the catalogue.
void changeTags(Tags& tags, const Tags& removed, const Tags& added)
{
    // Removal goes first, so a tag in both lists ends up held, at the end. A tag the row already
    // holds is not added twice: {a, b} with `removed` {a} and `added` {b, c} becomes {b, c}.
    // writeTagChanges follows the same order, so that the table and the catalogue agree.
    std::erase_if(tags, [&](const std::string& tag) { return holds(removed, tag); });
    for (const std::string& tag : added)
        if (!holds(tags, tag))
            tags.push_back(tag);
}

// Why file commands leave demos inside archives alone, then the demos:
// "ces 2 démos sont dans des archives, et « Supprimer » agit sur…".
QString whyNotInArchives(const std::vector<DemoRow>& rows, const char* command)
{
    const bool one = rows.size() == 1;
    const QString where = one ? QStringLiteral("cette démo est dans une archive")
                              : QStringLiteral("ces %1 démos sont dans des archives").arg(rows.size());
    const QString left = one ? QStringLiteral("l'archive reste telle quelle") : QStringLiteral("les archives restent telles quelles");
    // The four texts go in through one arg() call, which fills the places in a single pass: a "%1"
    // inside a demo's name stays as it is instead of being taken for a place to fill.
    return QStringLiteral("%1, et « %2 » agit sur les fichiers, pas sur les démos d'une archive (%3) :\n%4")
        .arg(where, QString::fromUtf8(command), left, namesOf(rows));
}

// Makes one catalogue call per tag for the whole list of ids, removals before additions. It
// returns false at the first call that fails, leaving the tags after it untried.
bool writeTagChanges(library::Catalogue& catalogue, const std::vector<std::int64_t>& ids, const Tags& removed, const Tags& added)
{
    for (const std::string& tag : removed)
        if (!catalogue.removeTag(ids, tag))
            return false;
    for (const std::string& tag : added)
        if (!catalogue.addTag(ids, tag))
            return false;
    return true;
}

} // namespace

void LibraryWindow::playCurrent()
{
    std::optional<DemoRow> row = currentRow();
    // With no current row but a table that shows some, the first one shown becomes current and is
    // read again through currentRow(), so the demo played is also the one the table points at.
    if (!row && model_.shownCount() > 0) {
        table_->setCurrentIndex(model_.index(0, static_cast<int>(library::Column::Name)));
        row = currentRow();
    }
    if (!row)
        return;
    // Three states are refused here, each with its own message. The others go on to the launch, a
    // demo of another version included.
    switch (row->state) {
    case DemoState::Absent:
        message(QStringLiteral("Cette démo n'est plus à cet endroit :\n%1\n\nActualisez la bibliothèque (F5).").arg(shown(row->path)));
        return;
    case DemoState::Offline:
        message(QStringLiteral("Le dossier de cette démo est hors ligne :\n%1").arg(shown(row->root)));
        return;
    case DemoState::Unreadable:
        message(QStringLiteral("Cette démo ne peut pas être lue :\n%1\n%2").arg(shown(row->path), shown(row->reason)));
        return;
    default:
        // The launch checks the version itself, and says why it refuses.
        if (!setup_.play(*row))
            return;
        // Set only once the launch is accepted: a name in playing_ is what tells launchEnded()
        // that a demo started here is still to be reported as finished.
        playing_ = shown(row->name);
        launch_->setText(QStringLiteral("Lecture de « %1 » dans le jeu…").arg(playing_));
        launch_->show();
    }
}

void LibraryWindow::launchEnded()
{
    if (playing_.isEmpty())
        return;
    // The exchange hands the name to the label and empties playing_ in one step, so a second call
    // returns at the test above and leaves the label alone.
    launch_->setText(QStringLiteral("Lecture de « %1 » terminée.").arg(std::exchange(playing_, QString())));
}

// ------------------------------------------------------------ rename

bool LibraryWindow::renameRefused(const DemoRow& row)
{
    // An empty archive field marks a demo that is a file of its own. For the others, this shows
    // the reason and returns true, and the caller must stop there.
    if (row.archive.empty())
        return false;
    message(QStringLiteral("Impossible de renommer : %1\n\nPour avoir cette démo dans un fichier, utilisez « Extraire vers… ».")
                .arg(whyNotInArchives({row}, "Renommer")));
    return true;
}

void LibraryWindow::askRename()
{
    const std::optional<DemoRow> row = currentRow();
    // The refusal comes before the dialog, so nobody types a name for a demo that can't be
    // renamed.
    if (!row || renameRefused(*row))
        return;
    bool ok = false;
    const QString name = QInputDialog::getText(this, QStringLiteral("Renommer la démo"),
                                               QStringLiteral("Nouveau nom de %1 :").arg(shown(row->name)),
                                               QLineEdit::Normal, shown(row->name), &ok);
    // The answer is compared with the text the dialog started from, not with the stored name, so
    // OK on an untouched field renames nothing. Only the id is passed on: renameRow() looks the
    // row up again.
    if (ok && name != shown(row->name))
        renameRow(row->id, name);
}

void LibraryWindow::renameCurrent(const QString& newName)
{
    // The name comes from the caller without a dialog. The archive rule is the same as in
    // askRename(), but a name equal to the present one is not filtered out here.
    if (const std::optional<DemoRow> row = currentRow(); row && !renameRefused(*row))
        renameRow(row->id, newName);
}

void LibraryWindow::renameRow(std::int64_t id, const QString& newName)
{
    // The row may have gone while the question was open; the rename is then dropped without a
    // message.
    const std::optional<DemoRow> shownRow = model_.rowWithId(id);
    if (!shownRow)
        return;
    const std::string path = shownRow->path;
    // The two functions given to command() are separate objects that need one common result. The
    // shared pointer gives them that, and keeps it alive after this method has returned.
    auto outcome = std::make_shared<logic::RenameOutcome>();
    const std::string name = ss(newName);
    command([path, name, outcome](library::Catalogue&) { *outcome = logic::renameDemo(path, name); },
            [this, id, outcome] {
                // The file comes first, and the catalogue and the table follow only if it was
                // renamed. On a refusal both keep the old path, which is still the right one.
                if (!outcome->renamed()) {
                    message(shown(outcome->message));
                    return;
                }
                // The path comes from the outcome and not from the name typed, so what is recorded
                // is what the rename reports.
                const std::string newPath = outcome->newPath;
                write({id}, [id, newPath](library::Catalogue& catalogue) { return catalogue.fileRenamed(id, newPath); },
                      [newPath](DemoRow& row) {
                          row.path = newPath;
                          // The name is what remains of the path after its folder part: if
                          // extractFilePath() returns 7 characters, the name starts at index 7.
                          row.name = newPath.substr(platform::extractFilePath(newPath).size());
                      });
            });
}

// ------------------------------------------------------------ delete

void LibraryWindow::trashSelected()
{
    std::vector<DemoRow> rows = selectedRows();
    std::vector<DemoRow> inArchives;
    // The copy must come before the erase on the next line, which drops these same rows from
    // `rows`. After both, each chosen demo is in exactly one of the two lists.
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(inArchives), [](const DemoRow& row) { return !row.archive.empty(); });
    std::erase_if(rows, [](const DemoRow& row) { return !row.archive.empty(); });
    // Two cases end here: a selection made only of demos in archives, which gets an explanation,
    // and an empty one, which gets no message.
    if (rows.empty()) {
        if (!inArchives.empty())
            message(QStringLiteral("Rien n'est mis à la corbeille : %1").arg(whyNotInArchives(inArchives, "Supprimer")));
        return;
    }
    // A mixed selection still goes ahead for the files. With five demos chosen, two of them in
    // archives, the question asks about three and explains why the other two stay.
    const QString others = inArchives.empty()
        ? QString()
        : QStringLiteral("\n\nLes autres démos choisies restent où elles sont : %1").arg(whyNotInArchives(inArchives, "Supprimer"));
    if (!question(QStringLiteral("Mettre à la corbeille %1 ?\n\n%2%3")
                      .arg(rows.size() == 1 ? QStringLiteral("cette démo") : QStringLiteral("ces %1 démos").arg(rows.size()),
                           namesOf(rows), others)))
        return;
    // An id is enough for the demos trashed, as filesDeleted() asks for no more. The other two
    // lists keep whole rows, for the names in the messages and the paths deleteForGood() needs.
    struct Outcome {
        std::vector<std::int64_t> trashed;
        std::vector<DemoRow> noTrash;
        std::vector<DemoRow> failed;
    };
    auto outcome = std::make_shared<Outcome>();
    command(
        [rows, outcome](library::Catalogue&) {
            // Each file is tried on its own, so one that fails doesn't hold back those after it.
            for (const DemoRow& row : rows) {
                switch (platform::moveToTrash(row.path)) {
                case platform::TrashResult::Trashed: outcome->trashed.push_back(row.id); break;
                case platform::TrashResult::NoTrash: outcome->noTrash.push_back(row); break;
                case platform::TrashResult::Failed: outcome->failed.push_back(row); break;
                }
            }
        },
        [this, outcome] {
            // The write for the files already gone is started before any message or second
            // question, so it doesn't wait for the player's answer.
            filesDeleted(outcome->trashed);
            if (!outcome->failed.empty())
                message(QStringLiteral("Impossible de mettre à la corbeille :\n%1").arg(namesOf(outcome->failed)));
            if (!outcome->noTrash.empty())
                deleteForGood(outcome->noTrash);
        });
}

// Where no recycle bin takes the files: a second question, which says that
// nothing will bring them back.
void LibraryWindow::deleteForGood(const std::vector<DemoRow>& rows)
{
    // A refusal leaves these files, their rows and the catalogue untouched. The demos trashed just
    // before were already handed to filesDeleted().
    if (!question(QStringLiteral("Aucune corbeille ne peut recevoir ces démos (leur disque n'en a pas) :\n%1\n\n"
                                 "Les supprimer définitivement ? Elles ne pourront pas être récupérées.")
                      .arg(namesOf(rows))))
        return;
    auto deleted = std::make_shared<std::vector<std::int64_t>>();
    auto failed = std::make_shared<std::vector<DemoRow>>();
    command(
        [rows, deleted, failed](library::Catalogue&) {
            for (const DemoRow& row : rows) {
                if (platform::deleteFile(row.path))
                    deleted->push_back(row.id);
                else
                    failed->push_back(row);
            }
        },
        [this, deleted, failed] {
            filesDeleted(*deleted);
            if (!failed->empty())
                message(QStringLiteral("Impossible de supprimer :\n%1").arg(namesOf(*failed)));
        });
}

void LibraryWindow::filesDeleted(const std::vector<std::int64_t>& ids)
{
    // With no file gone, nothing is written and the selection stays as it is.
    if (ids.empty())
        return;
    // The row that followed the last one deleted (or else the one before the
    // first) becomes the chosen one, alone: the next command acts on it only.
    const std::unordered_set<std::int64_t> gone(ids.begin(), ids.end());
    // These starting values lie outside the real positions, so the first deleted row found
    // replaces both. Rows the table doesn't show have a negative position and don't count.
    int first = model_.shownCount();
    int last = -1;
    for (const std::int64_t id : ids)
        if (const int position = model_.shownPosition(id); position >= 0) {
            first = std::min(first, position);
            last = std::max(last, position);
        }
    // Zero stands for "none found yet" and lets both loops stop at their first hit. With 11, 12,
    // 13, 14 shown, deleting 12 and 13 gives 14; deleting 13 and 14 leaves nothing after them, so
    // the second loop goes back to 12. This is worked out before write() is called, while the
    // positions still include the deleted rows.
    std::int64_t next = 0;
    for (int position = last + 1; last >= 0 && !next && position < model_.shownCount(); ++position)
        if (!gone.count(model_.shownRow(position).id))
            next = model_.shownRow(position).id;
    for (int position = first - 1; !next && position >= 0; --position)
        if (!gone.count(model_.shownRow(position).id))
            next = model_.shownRow(position).id;

    // The catalogue keeps the row of a demo that holds player data, absent:
    // the rows are read again once it is written.
    auto written = std::make_shared<std::set<std::int64_t>>();
    auto kept = std::make_shared<std::optional<library::RowStore>>();
    write(
        ids,
        [ids, written, kept](library::Catalogue& catalogue) {
            for (const std::int64_t id : ids) {
                if (written->count(id))
                    continue;
                if (!catalogue.fileDeleted(id))
                    return false;
                // Noted after the catalogue has accepted it, so an id that failed is not taken for
                // done.
                written->insert(id);
            }
            library::RowStore rows = catalogue.rows();
            // If the rows can't be read back, `kept` stays empty and the last function leaves the
            // table with the rows marked absent. The result is still true, because the deletions
            // themselves were written.
            if (catalogue.lastError().empty()) {
                // A mask of the rows to drop, so that only the deleted demos' rows are kept: with
                // ids 5, 6, 7 read and 6 written, it is true, false, true.
                std::vector<bool> other(rows.size());
                for (std::size_t i = 0; i < rows.size(); ++i)
                    other[i] = !written->count(rows.id(i));
                rows.erase(other);
                *kept = std::move(rows);
            }
            return true;
        },
        [](DemoRow& row) { row.state = DemoState::Absent; },
        [this, ids, kept] {
            // Read back: the rows the catalogue forgot go from the table.
            if (!*kept)
                return;
            library::RowStore read = std::move(**kept);
            // Must come before the copy into `rows` below, since that copy is what updateRows()
            // puts in the table.
            writes_->applyWaiting(read);
            const std::vector<DemoRow> rows(read.begin(), read.end());
            // An id that was deleted but isn't among the rows read back has left the catalogue.
            // With 5 and 6 deleted and only 6 read back, 5 is taken out of the table and 6 is
            // updated.
            std::vector<std::int64_t> forgotten;
            for (const std::int64_t id : ids)
                if (std::none_of(rows.begin(), rows.end(), [id](const DemoRow& row) { return row.id == id; }))
                    forgotten.push_back(id);
            model_.forgetRows(forgotten);
            model_.updateRows(rows);
        });
    // Called once write() has returned, not from its last function. `next` is still 0 if neither
    // loop found a row.
    chooseOnly(next);
}

// ------------------------------------------------------------ favourite, tags, note

void LibraryWindow::setFavouriteOfSelection(bool favourite)
{
    const std::vector<std::int64_t> ids = selectedIds();
    if (ids.empty())
        return;
    // The change is given twice, as a call on the catalogue for the whole list of ids and as an
    // edit of one table row. Both must do the same thing, or the table would show what the
    // catalogue doesn't hold; the tag and note methods below follow the same rule.
    write(ids, [ids, favourite](library::Catalogue& catalogue) { return catalogue.setFavourite(ids, favourite); },
          [favourite](DemoRow& row) { row.favourite = favourite; });
}

void LibraryWindow::setTagsOfSelection(const QStringList& texts)
{
    const std::vector<DemoRow> rows = selectedRows();
    if (rows.empty())
        return;
    // The texts are compared with the tags the rows have in common, not with each row's own, so a
    // tag held by only some of them is never removed here. For rows {a, b} and {a, c} with {d}
    // wanted, `removed` is {a} and `added` is {d}, which gives {b, d} and {c, d}.
    const Tags shared = sharedTags(rows);
    const Tags wanted = tagsFrom(texts);
    Tags removed;
    Tags added;
    for (const std::string& tag : shared)
        if (!holds(wanted, tag))
            removed.push_back(tag);
    // A wanted tag that only some rows hold counts as added; changeTags() passes over the rows
    // that already have it.
    for (const std::string& tag : wanted)
        if (!holds(shared, tag))
            added.push_back(tag);
    if (removed.empty() && added.empty())
        return;
    const std::vector<std::int64_t> ids = idsOf(rows);
    write(ids, [ids, removed, added](library::Catalogue& catalogue) { return writeTagChanges(catalogue, ids, removed, added); },
          [removed, added](DemoRow& row) { changeTags(row.tags, removed, added); });
    showDetails();
}

void LibraryWindow::addTagsToSelection(const QString& text)
{
    const std::vector<std::int64_t> ids = selectedIds();
    const Tags added = tagsFrom({text});
    // A text that yields no tag stops here, before any write.
    if (ids.empty() || added.empty())
        return;
    write(ids, [ids, added](library::Catalogue& catalogue) { return writeTagChanges(catalogue, ids, {}, added); },
          [added](DemoRow& row) { changeTags(row.tags, {}, added); });
    showDetails();
}

void LibraryWindow::removeTagFromSelection(const QString& text)
{
    const std::vector<std::int64_t> ids = selectedIds();
    // The text is read by the same tagsFrom() as tags to add, so both are compared in the same
    // form. Rows without the tag keep their list unchanged.
    const Tags removed = tagsFrom({text});
    if (ids.empty() || removed.empty())
        return;
    write(ids, [ids, removed](library::Catalogue& catalogue) { return writeTagChanges(catalogue, ids, removed, {}); },
          [removed](DemoRow& row) { changeTags(row.tags, removed, {}); });
    showDetails();
}

void LibraryWindow::setNoteOfSelection(const QString& text)
{
    const std::vector<std::int64_t> ids = selectedIds();
    if (ids.empty())
        return;
    const std::string note = ss(text);
    // The same note replaces whatever each chosen row held; nothing is appended or merged.
    write(ids, [ids, note](library::Catalogue& catalogue) { return catalogue.setNote(ids, note); },
          [note](DemoRow& row) { row.note = note; });
    showDetails();
}

void LibraryWindow::askTags()
{
    const std::vector<DemoRow> rows = selectedRows();
    if (rows.empty())
        return;
    // The field starts with the common tags because setTagsOfSelection() compares the answer with
    // that same set: deleting one from the text removes it from the chosen rows, and typing a new
    // one adds it to them.
    const QString shared = tagsText(sharedTags(rows));
    const QString prompt = rows.size() == 1
        ? QStringLiteral("Étiquettes de la démo, séparées par des virgules :")
        : QStringLiteral("Étiquettes que les %1 démos choisies ont en commun, séparées par des virgules\n"
                         "(celles que seules certaines ont restent telles quelles) :")
              .arg(rows.size());
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("Étiquettes"), prompt, QLineEdit::Normal, shared, &ok);
    if (ok)
        setTagsOfSelection({text});
}

void LibraryWindow::askAddTags()
{
    // These ids serve for the empty test and the count in the prompt. addTagsToSelection() reads
    // the selection itself once the dialog is closed.
    const std::vector<std::int64_t> ids = selectedIds();
    if (ids.empty())
        return;
    bool ok = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Ajouter une étiquette"),
        QStringLiteral("Étiquette à ajouter %1 (plusieurs : séparées par des virgules) :")
            .arg(ids.size() == 1 ? QStringLiteral("à la démo") : QStringLiteral("aux %1 démos choisies").arg(ids.size())),
        QLineEdit::Normal, QString(), &ok);
    if (ok)
        addTagsToSelection(text);
}

void LibraryWindow::askRemoveTag()
{
    const std::vector<DemoRow> rows = selectedRows();
    if (rows.empty())
        return;
    QStringList tags;
    // Tags held by any of the rows are offered, not just the common ones, so a tag that a single
    // chosen demo has can be removed too.
    for (const std::string& tag : anyTags(rows))
        tags << shown(tag);
    tags.sort(Qt::CaseInsensitive);
    // Checked before the dialog, which would otherwise open on an empty list.
    if (tags.isEmpty()) {
        message(rows.size() == 1 ? QStringLiteral("Cette démo n'a aucune étiquette.")
                                 : QStringLiteral("Aucune des démos choisies n'a d'étiquette."));
        return;
    }
    bool ok = false;
    // The `false` makes the list read-only, so the answer is one of the tags offered and not free
    // text.
    const QString tag = QInputDialog::getItem(this, QStringLiteral("Retirer une étiquette"),
                                              QStringLiteral("Étiquette à retirer des démos choisies qui l'ont :"), tags, 0,
                                              false, &ok);
    if (ok)
        removeTagFromSelection(tag);
}

void LibraryWindow::askNote()
{
    const std::vector<DemoRow> rows = selectedRows();
    if (rows.empty())
        return;
    // A single row agrees with itself, so its note counts as the same. The empty test above is
    // what makes rows.front() valid here.
    const bool sameNote = std::all_of(rows.begin(), rows.end(), [&](const DemoRow& row) { return row.note == rows.front().note; });
    // Two demos both noted "x" start the field at "x"; "x" and "y" start it empty, and the prompt
    // then warns that the text will replace them.
    const QString start = sameNote ? shown(rows.front().note) : QString();
    const QString prompt = rows.size() == 1 ? QStringLiteral("Note de la démo :")
        : sameNote ? QStringLiteral("Note des %1 démos choisies :").arg(rows.size())
                   : QStringLiteral("Les %1 démos choisies ont des notes différentes ; ce texte les remplacera toutes :")
                         .arg(rows.size());
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Note"));
    dialog.setLabelText(prompt);
    // This option makes the field a QPlainTextEdit, which takes several lines and which the search
    // below looks for. It has to be set before that search.
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput);
    dialog.setTextValue(start);
    // Tab goes on to the buttons, Ctrl+Entrée says OK.
    if (auto* edit = dialog.findChild<QPlainTextEdit*>())
        edit->setTabChangesFocus(true);
    // Plain Enter starts a new line in this field, hence the shortcuts. Qt tells the main key
    // (Return) from the keypad's (Enter), so both are bound. The dialog is the shortcuts' parent
    // and deletes them when it goes.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)})
        connect(new QShortcut(keys, &dialog), &QShortcut::activated, &dialog, &QDialog::accept);
    // Left as it was, the dialog changes nothing (the notes that differ stay).
    if (dialog.exec() == QDialog::Accepted && dialog.textValue() != start)
        setNoteOfSelection(dialog.textValue());
}
