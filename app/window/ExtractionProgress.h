// Demos written out of their archives, with a modal box that shows how far
// the pass has got and lets the player cancel. A solid archive is
// decompressed from its start up to the demo: the box follows the bytes of
// the archive read. It shows only once a pass lasts, so that a quick one
// shows nothing.
#pragma once

#include "ArchiveReader.h"

#include <QPointer>
#include <QString>

class QProgressDialog;
class QWidget;

class ExtractionProgress {
public:
    // How long a pass runs before the box shows (tests set 0).
    static inline int showAfterMilliseconds = 500;

    explicit ExtractionProgress(QWidget* parent);
    ~ExtractionProgress();
    ExtractionProgress(const ExtractionProgress&) = delete;
    ExtractionProgress& operator=(const ExtractionProgress&) = delete;

    // What the box says is being written; the count starts again.
    void start(const QString& text);
    // The reader's report, for as long as this object lives: false once the
    // player has cancelled.
    library::ArchiveProgressFn report();

private:
    QPointer<QProgressDialog> dialog_;
};
