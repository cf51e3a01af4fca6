/*
 * Wraps the library's extraction calls in one reusable progress dialog. Each pass goes through
 * start(), then the extraction, which calls the function from report() as it reads, then finish(),
 * which makes the dialog ready for the next pass.
 */
#include "ExtractionProgress.h"

#include "LibraryText.h"

#include <QProgressDialog>

#include <algorithm>

namespace {

// The bar's steps: an archive may be larger than an int counts.
constexpr int kSteps = 1000;

} // namespace

ExtractionProgress::ExtractionProgress(QWidget* parent)
    : dialog_(new QProgressDialog(parent))
{
    dialog_->setObjectName(QStringLiteral("Extraction"));
    dialog_->setWindowTitle(QStringLiteral("Extraction de l'archive"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setCancelButtonText(QStringLiteral("Annuler"));
    // Without these two the dialog would reset and hide itself on reaching its last step, while
    // the pass may still be running.
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setRange(0, kSteps);
    // A new QProgressDialog has already started the timer that shows it; this stops it until a
    // pass begins.
    finish();
}

ExtractionProgress::~ExtractionProgress()
{
    delete dialog_;
}

logic::ArchivedDemo ExtractionProgress::archivedDemo(const library::DemoRow& row)
{
    logic::ArchivedDemo demo = library::archivedDemo(row, report());
    // The library's own extract is moved into the wrapper that replaces it. The row is copied, as
    // the launch calls this later.
    demo.extract = [this, row, extract = std::move(demo.extract)](const std::string& target) {
        start(row);
        const logic::Extraction extraction = extract(target);
        finish();
        return extraction;
    };
    return demo;
}

library::ExtractedFile ExtractionProgress::extractInto(const library::DemoRow& row, const std::string& folder)
{
    start(row);
    library::ExtractedFile file = library::extractInto(row, folder, report());
    finish();
    return file;
}

void ExtractionProgress::start(const library::DemoRow& row)
{
    dialog_->setLabelText(QStringLiteral("Extraction de la démo %1\nde l'archive %2…")
                              .arg(librarytext::shown(row.entry), librarytext::shown(row.archive)));
    dialog_->setMinimumDuration(showAfterMilliseconds);
    dialog_->setValue(0);
}

library::ArchiveProgressFn ExtractionProgress::report()
{
    // Holds a QPointer, which turns null if the parent deletes the dialog; the pass then goes on
    // without a box.
    return [dialog = dialog_](const library::ArchiveProgress& now) {
        if (!dialog)
            return true;
        // An unknown size leaves the bar still and avoids a division by zero. Otherwise 3000 bytes
        // of 4000 give step 750, and an offset past the end stays at 1000.
        if (now.archiveSize > 0) {
            // Being modal, the box lets the events through as it moves.
            dialog->setValue(static_cast<int>(std::min(now.archiveOffset, now.archiveSize) * kSteps / now.archiveSize));
        }
        return !dialog->wasCanceled();
    };
}

void ExtractionProgress::finish()
{
    // reset() does not hide the box with auto-close off. It also clears a cancellation, which
    // would otherwise stop the next pass.
    dialog_->hide();
    dialog_->reset();
}
