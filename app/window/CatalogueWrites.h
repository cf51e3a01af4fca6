// The library window's writes to the catalogue, in the order the player made
// them. A write that cannot be written (another program holds the file past
// the busy timeout, a read-only file, a full disk) is kept, first in line,
// and tried again every few seconds and before any later write, until it is
// written: nothing the player set is lost on the way.
#pragma once

#include "Catalogue.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CatalogueThread;

class CatalogueWrites : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetrySeconds = 3;

    struct Write {
        // The rows it changes: marked as not saved while it waits.
        std::vector<std::int64_t> ids;
        // Runs on the commands' thread; false when nothing was written (the
        // catalogue's lastError says why).
        std::function<bool(library::Catalogue&)> run;
        // What it changes in a row, to show again on rows read from the
        // catalogue before it is written. May be empty.
        std::function<void(library::DemoRow&)> change;
        // On the window's thread, once written. May be empty.
        std::function<void()> written;
        // Set for a command that is tried once, at its turn: a failure takes it
        // out of the line and this tells the player why (a refusal that no
        // retry would change). Empty for the player's data, kept until written.
        std::function<void(const QString& reason)> refused;
    };

    CatalogueWrites(CatalogueThread& thread, QObject* parent);

    // Puts the write last in line and runs the line at once, unless it runs
    // already: a write that failed is tried again before this one.
    void add(Write write);

    // Whether a batch of writes is on the commands' thread now.
    bool running() const { return running_ > 0; }
    // Whether a write failed and waits to be tried again; reason() says why.
    bool unsaved() const { return !reason_.isEmpty(); }
    const QString& reason() const { return reason_; }
    // The rows of the writes waiting, while unsaved().
    std::vector<std::int64_t> unsavedIds() const;
    // Shows the changes of the writes still waiting on rows read afresh.
    void applyWaiting(library::RowStore& rows) const;

    // Forgets every write waiting: the player chose to leave them.
    void discard();
    // Posts the writes not yet on the thread, unanswered: the window is going.
    void lastAttempt();

signals:
    // A write failed after all before it had been written: said once.
    void failed(const QString& reason);
    // Every write that had failed is written now.
    void saved();
    // The rows marked as not saved may have changed.
    void unsavedChanged();

private:
    void runWaiting();
    void post(std::size_t from, bool answered);
    void answered(std::size_t done, const std::string& error);

    CatalogueThread& thread_;
    std::deque<Write> line_;
    std::size_t running_ = 0; // how many writes at the head of the line are on the thread
    QString reason_;
    QTimer retry_;
};
