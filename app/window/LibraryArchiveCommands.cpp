// The library window's command for demos inside archives: "Extraire vers…"
// writes the chosen ones into a folder of the player's, each under its own
// name (numbered when taken, never over a file), with a box that shows the
// progress and can cancel, then says what was written and what was not.
#include "LibraryWindow.h"

#include "ExtractionProgress.h"
#include "LibraryText.h"

#include <QFileDialog>
#include <QStringList>

using library::DemoRow;
using librarytext::documentsFile;
using librarytext::nativePath;
using librarytext::shown;

void LibraryWindow::askExtract()
{
    if (selectedIds().empty())
        return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Extraire les démos choisies vers"),
                                                             documentsFile(""));
    if (!folder.isEmpty())
        extractSelected(folder);
}

void LibraryWindow::extractSelected(const QString& folder)
{
    const std::vector<DemoRow> rows = selectedRows();
    if (rows.empty())
        return;
    const std::string target = nativePath(folder);
    QStringList written;
    QStringList failed;
    QStringList notInArchives;
    int left = 0;
    ExtractionProgress progress(this);
    for (const DemoRow& row : rows) {
        if (row.archive.empty()) {
            notInArchives << shown(row.path);
            continue;
        }
        if (left > 0) {
            ++left; // after a cancel
            continue;
        }
        const library::ExtractedFile file = progress.extractInto(row, target);
        if (file.cancelled)
            left = 1;
        else if (file.reason.empty())
            written << shown(file.path.substr(platform::extractFilePath(file.path).size()));
        else
            failed << QStringLiteral("%1 (%2) : %3").arg(shown(row.entry), shown(row.archive), shown(file.reason));
    }

    QStringList report;
    if (!written.isEmpty())
        report << QStringLiteral("%1 dans %2 :\n%3")
                      .arg(written.size() == 1 ? QStringLiteral("1 démo écrite") : QStringLiteral("%1 démos écrites").arg(written.size()),
                           shown(target), written.join(QLatin1Char('\n')));
    if (!failed.isEmpty())
        report << QStringLiteral("Non écrites :\n%1").arg(failed.join(QLatin1Char('\n')));
    if (left > 0)
        report << (left == 1 ? QStringLiteral("Extraction annulée : 1 démo n'a pas été écrite.")
                             : QStringLiteral("Extraction annulée : %1 démos n'ont pas été écrites.").arg(left));
    if (!notInArchives.isEmpty())
        report << QStringLiteral("Pas dans une archive (ce sont déjà des fichiers), donc non extraites :\n%1")
                      .arg(notInArchives.join(QLatin1Char('\n')));
    message(report.join(QStringLiteral("\n\n")));
}
