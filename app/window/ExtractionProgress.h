// Demos written out of their archives, with a modal box that shows how far
// the pass has got and lets the player cancel. A solid archive is
// decompressed from its start up to the demo: the box follows the bytes of
// the archive read. It shows only once a pass lasts, so that a quick one
// shows nothing, and goes when the pass ends.
#pragma once

#include "EntryExtraction.h"

#include <QPointer>

#include <string>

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

    // An entry row's demo as the launch writes it out, with this box; the
    // object must outlive the launch's use of it.
    logic::ArchivedDemo archivedDemo(const library::DemoRow& row);
    // An entry row's demo written into a folder (library::extractInto), with
    // this box.
    library::ExtractedFile extractInto(const library::DemoRow& row, const std::string& folder);

private:
    // Shows the box's text for the row's pass and starts its count.
    void start(const library::DemoRow& row);
    // The reader's report: false once the player has cancelled.
    library::ArchiveProgressFn report();
    // The pass has ended: the box goes, and no timer of it shows it again.
    void finish();

    QPointer<QProgressDialog> dialog_;
};
