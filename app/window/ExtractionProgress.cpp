#include "ExtractionProgress.h"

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
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setRange(0, kSteps);
    // Made hidden: it shows once the pass has lasted.
    dialog_->reset();
}

ExtractionProgress::~ExtractionProgress()
{
    delete dialog_;
}

void ExtractionProgress::start(const QString& text)
{
    dialog_->reset();
    dialog_->setLabelText(text);
    dialog_->setMinimumDuration(showAfterMilliseconds);
    dialog_->setValue(0);
}

library::ArchiveProgressFn ExtractionProgress::report()
{
    return [dialog = dialog_](const library::ArchiveProgress& now) {
        if (!dialog)
            return true;
        if (now.archiveSize > 0) {
            // Being modal, the box lets the events through as it moves.
            dialog->setValue(static_cast<int>(std::min(now.archiveOffset, now.archiveSize) * kSteps / now.archiveSize));
        }
        return !dialog->wasCanceled();
    };
}
