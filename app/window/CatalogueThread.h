// One connection to the catalogue on a thread of its own: the library
// window's thread never touches the database or a demo file. Jobs run in the
// order they are posted; a job answers the window through a queued call,
// which Qt drops when the window has gone meanwhile.
#pragma once

#include "Catalogue.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>

class CatalogueThread : public QObject {
    Q_OBJECT
public:
    explicit CatalogueThread(const QString& name);
    // Waits for every job posted (a sync is cancelled first by its owner).
    ~CatalogueThread() override;

    // Runs `job` on the thread with the connection (null until one is open).
    void post(std::function<void(std::unique_ptr<library::Catalogue>& catalogue)> job);

private:
    QThread thread_;
    QObject* worker_; // lives on thread_, where every job runs
    std::unique_ptr<library::Catalogue> catalogue_;
};
