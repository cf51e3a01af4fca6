// The library window's commands on the whole catalogue: the folders it
// walks, the purge of absent demos, the export of the rows shown, and the
// export and import of the player's data. Those that write wait for the
// player's changes before them, and are tried once: a failure says why.
#include "LibraryWindow.h"

#include "CatalogueThread.h"
#include "CatalogueWrites.h"
#include "LibraryExport.h"
#include "LibraryText.h"
#include "RootsDialog.h"

#include <platform/Platform.h>
#include <platform/Utf8Path.h>

#include <QFileDialog>
#include <QLabel>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

using library::DemoRow;
using librarytext::documentsFile;
using librarytext::forgottenText;
using librarytext::nativePath;
using librarytext::shown;
using librarytext::ss;

namespace {

using RowsRead = std::shared_ptr<std::optional<library::RowStore>>;

// Every row, read after a command changed many: kept only when the read
// succeeded (the table then stays as it is).
void readRows(library::Catalogue& catalogue, const RowsRead& rows)
{
    // The error is read after rows(), so it speaks of this read. A catalogue without demos still
    // gives a store of zero rows, while a failed read leaves the optional without a value, which
    // is what the callers test.
    library::RowStore all = catalogue.rows();
    if (catalogue.lastError().empty())
        *rows = std::move(all);
}

} // namespace

// ------------------------------------------------------------ export of the rows shown or chosen

// The file dialog starts in the documents folder: the program's own folder
// (Program Files) is seldom one the player may write in.
void LibraryWindow::askExport(const std::vector<DemoRow>& rows, const QString& title)
{
    // Without rows no dialog opens. exportShownRows() makes no such check, so it can write a file
    // that holds no demo.
    if (rows.empty())
        return;
    // These three texts serve twice: joined, they are the dialog's filters, and the one picked
    // comes back in `chosen` to be compared whole.
    const QString semicolon = QStringLiteral("CSV, séparateur point-virgule (*.csv)");
    const QString comma = QStringLiteral("CSV, séparateur virgule (*.csv)");
    const QString json = QStringLiteral("JSON (*.json)");
    QString chosen;
    const QString file = QFileDialog::getSaveFileName(this, title, documentsFile("bibliotheque.csv"),
                                                      QStringList{semicolon, comma, json}.join(QStringLiteral(";;")), &chosen);
    // An empty name means that the player cancelled.
    if (file.isEmpty())
        return;
    // The filter picked decides the format, not the name's extension: "demos.json" saved under the
    // semicolon filter is CSV. Semicolon is also what remains when `chosen` matches neither of the
    // other two.
    exportRows(rows, file, chosen == json ? ExportFormat::Json : chosen == comma ? ExportFormat::CsvComma : ExportFormat::CsvSemicolon);
}

void LibraryWindow::exportShownRows(const QString& file, ExportFormat format)
{
    exportRows(model_.shownRows(), file, format);
}

// The first step holds its own copy of the rows, so the table may change before it runs. It makes
// the text and writes it without using the catalogue; the second step only tells the result.
void LibraryWindow::exportRows(const std::vector<DemoRow>& rows, const QString& file, ExportFormat format)
{
    const std::string path = nativePath(file);
    // Both steps share this result, as this function's locals may be gone when they run. It starts
    // as Failed, so success is told only when replaceFile() reported it.
    auto written = std::make_shared<platform::ReplaceResult>(platform::ReplaceResult::Failed);
    command(
        [rows, path, format, written](library::Catalogue&) {
            const std::string content = format == ExportFormat::Json ? libraryexport::json(rows)
                : libraryexport::csv(rows, format == ExportFormat::CsvComma ? ',' : ';');
            *written = platform::replaceFile(path, content);
        },
        [this, path, written, count = rows.size()] {
            // The path goes in last: with chained arg() calls, a "%1" in a folder's name would
            // otherwise be taken for the next marker.
            if (*written == platform::ReplaceResult::Replaced)
                status_->setText(QStringLiteral("%1 démos exportées dans %2").arg(count).arg(shown(path)));
            else
                message(QStringLiteral("Impossible d'écrire %1").arg(shown(path)));
        });
}

// ------------------------------------------------------------ the player's data, export and import

void LibraryWindow::askExportData()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Exporter les données de la bibliothèque"),
                                                      documentsFile("bibliotheque-donnees.json"),
                                                      QStringLiteral("JSON (*.json)"));
    if (!file.isEmpty())
        exportData(file);
}

void LibraryWindow::askImportData()
{
    // The second filter lets a file with another extension be picked; importData() goes by the
    // content and never looks at the name.
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Importer les données de la bibliothèque"),
                                                      documentsFile(""),
                                                      QStringLiteral("JSON (*.json);;Tous les fichiers (*)"));
    if (!file.isEmpty())
        importData(file);
}

// The whole catalogue, once the player's changes before it are written.
void LibraryWindow::exportData(const QString& file)
{
    const std::string path = nativePath(file);
    auto written = std::make_shared<platform::ReplaceResult>(platform::ReplaceResult::Failed);
    // Two failures are kept apart. The first step returns false when the catalogue cannot be read,
    // the case the last text is for; a file that cannot be written still returns true and gets its
    // own message from the second step.
    catalogueCommand(
        [path, written](library::Catalogue& catalogue) {
            // The whole text is built in memory and the error checked before the file is touched,
            // so a read that fails leaves an existing file of that name as it was.
            std::ostringstream content;
            catalogue.exportJson(content);
            if (!catalogue.lastError().empty())
                return false;
            *written = platform::replaceFile(path, content.str());
            return true;
        },
        [this, path, written] {
            if (*written == platform::ReplaceResult::Replaced)
                status_->setText(QStringLiteral("Données de la bibliothèque exportées dans %1").arg(shown(path)));
            else
                message(QStringLiteral("Impossible d'écrire %1").arg(shown(path)));
        },
        QStringLiteral("Impossible de lire la bibliothèque pour l'exporter :"));
}

// Works in two commands: the first only reads the file, and its second step starts the one that
// changes the catalogue. A file that cannot be opened thus never reaches importJson().
void LibraryWindow::importData(const QString& file)
{
    const std::string path = nativePath(file);
    auto content = std::make_shared<std::optional<std::string>>();
    command(
        [path, content](library::Catalogue&) {
            // Binary mode hands the bytes over unchanged; text mode on Windows would alter line
            // ends.
            std::ifstream in(platform::fsPath(path), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            // A file that did not open leaves `in` failed and the content without a value. An
            // empty file marks `text` as failed, not `in`, so it goes on as an empty string for
            // importJson() to judge.
            if (in)
                *content = text.str();
        },
        [this, path, content] {
            if (!*content) {
                message(QStringLiteral("Impossible de lire %1").arg(shown(path)));
                return;
            }
            auto report = std::make_shared<library::ImportReport>();
            auto rows = std::make_shared<RowsRead::element_type>();
            // The text is moved out of the shared place, since nothing reads `content` after this.
            catalogueCommand(
                [text = std::move(**content), report, rows](library::Catalogue& catalogue) {
                    std::istringstream in(text);
                    *report = catalogue.importJson(in);
                    // Checked before readRows(), so that only a failed import returns false. If
                    // just the read that follows fails, the import still counts as done and its
                    // summary is shown, with the table left as it was.
                    if (!catalogue.lastError().empty())
                        return false;
                    readRows(catalogue, rows);
                    return true;
                },
                [this, report, rows] {
                    if (*rows)
                        reloadRows(std::move(**rows));
                    message(shown(library::importSummary(*report)));
                },
                QStringLiteral("Impossible d'importer les données de %1 :").arg(shown(path)));
        });
}

// ------------------------------------------------------------ absent demos

void LibraryWindow::askPurgeAbsent()
{
    // The count serves the question only. purgeAbsent() is a command of its own and is given no
    // list of rows.
    auto absent = std::make_shared<library::RowCount>();
    auto error = std::make_shared<std::string>();
    command(
        [absent, error](library::Catalogue& catalogue) {
            *absent = catalogue.absentRows();
            *error = catalogue.lastError();
        },
        [this, absent, error] {
            // The error comes before the count: a failed read may leave 0, which would be told as
            // no demo being absent.
            if (!error->empty()) {
                message(QStringLiteral("Impossible de compter les démos absentes :\n%1").arg(shown(*error)));
                return;
            }
            if (absent->demos == 0) {
                message(QStringLiteral("Aucune démo de la bibliothèque n'est absente."));
                return;
            }
            if (question(QStringLiteral("Purger les démos absentes ?\n\n"
                                        "La bibliothèque oubliera %1 : celles qui ne sont plus à leur place. "
                                        "Cela ne peut pas être annulé.")
                             .arg(forgottenText(*absent))))
                purgeAbsent();
        });
}

void LibraryWindow::purgeAbsent()
{
    // The purge reports no ids, so the rows are read again whole instead of being taken out of the
    // table one by one.
    auto rows = std::make_shared<RowsRead::element_type>();
    catalogueCommand(
        [rows](library::Catalogue& catalogue) {
            if (!catalogue.purgeAbsent())
                return false;
            readRows(catalogue, rows);
            return true;
        },
        [this, rows] {
            if (*rows)
                reloadRows(std::move(**rows));
        },
        QStringLiteral("Impossible de purger les démos absentes :"));
}

// ------------------------------------------------------------ roots

void LibraryWindow::showRoots()
{
    // exec() runs its own event loop, so the two commands can start and finish while the dialog is
    // open. The dialog lives on the stack, and its connections end with it.
    RootsDialog dialog(model_.roots(), this);
    connect(&dialog, &RootsDialog::addChosen, this, [this](const QString& folder) { addRoot(folder); });
    connect(&dialog, &RootsDialog::removeChosen, this, [this](const QString& path) { askRemoveRoot(path); });
    dialog.exec();
}

// Unlike removeRoot(), this reads back neither rows nor roots: both come to the model through the
// sync started on success.
void LibraryWindow::addRoot(const QString& folder)
{
    const std::string path = nativePath(folder);
    // The new folder's demos come with the next sync.
    catalogueCommand([path](library::Catalogue& catalogue) { return catalogue.addRoot(path); }, [this] { startSync(); },
                     QStringLiteral("Impossible d'ajouter le dossier %1 à la bibliothèque :").arg(shown(path)));
}

// The question says what goes with the folder, counted on the commands'
// thread first.
void LibraryWindow::askRemoveRoot(const QString& folder)
{
    // removeRoot() makes its path from the folder in the same way, with ss() and not nativePath(),
    // so the count and the removal are for the same text.
    const std::string path = ss(folder);
    auto removal = std::make_shared<library::RowCount>();
    auto error = std::make_shared<std::string>();
    command(
        [path, removal, error](library::Catalogue& catalogue) {
            *removal = catalogue.rootRemoval(path);
            *error = catalogue.lastError();
        },
        [this, folder, removal, error] {
            if (!error->empty()) {
                // One arg() call with both texts fills the markers in a single pass, so a "%2" in
                // the folder's name is left alone.
                message(QStringLiteral("Impossible de lire ce que le dossier %1 contient :\n%2").arg(shown(ss(folder)), shown(*error)));
                return;
            }
            // With a count of 0 the question is still asked, because the folder itself leaves the
            // library; only the wording differs.
            const QString forgotten = removal->demos == 0
                ? QStringLiteral("Aucune démo de la bibliothèque n'est listée dans ce seul dossier.")
                : QStringLiteral("La bibliothèque oubliera %1.").arg(forgottenText(*removal));
            if (question(QStringLiteral("Retirer le dossier %1 de la bibliothèque ?\n\n%2\nLes fichiers restent sur le disque.")
                             .arg(shown(ss(folder)), forgotten)))
                removeRoot(folder);
        });
}

void LibraryWindow::removeRoot(const QString& folder)
{
    const std::string path = ss(folder);
    auto rows = std::make_shared<RowsRead::element_type>();
    // Rows and roots are kept apart because either read may fail alone; the one that succeeded is
    // still shown.
    auto roots = std::make_shared<std::optional<std::vector<library::Root>>>();
    catalogueCommand(
        [path, rows, roots](library::Catalogue& catalogue) {
            // A refused removal stops here, before anything is read back, and the model keeps its
            // roots and rows.
            if (!catalogue.removeRoot(path))
                return false;
            readRows(catalogue, rows);
            std::vector<library::Root> left = catalogue.roots();
            if (catalogue.lastError().empty())
                *roots = std::move(left);
            return true;
        },
        [this, rows, roots] {
            // The roots go first, so that the reloaded rows find their folders named by the roots
            // that are left.
            if (*roots)
                model_.setRoots(std::move(**roots));
            if (*rows)
                reloadRows(std::move(**rows));
        },
        QStringLiteral("Impossible de retirer le dossier %1 de la bibliothèque :").arg(shown(path)));
}
