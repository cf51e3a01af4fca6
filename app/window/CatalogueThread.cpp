#include "CatalogueThread.h"

CatalogueThread::CatalogueThread(const QString& name)
    : worker_(new QObject)
{
    thread_.setObjectName(name);
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

CatalogueThread::~CatalogueThread()
{
    // The jobs posted before all run; then the connection closes on its own
    // thread, and the thread ends.
    post([this](std::unique_ptr<library::Catalogue>& catalogue) {
        catalogue.reset();
        thread_.quit();
    });
    thread_.wait();
}

void CatalogueThread::post(std::function<void(std::unique_ptr<library::Catalogue>&)> job)
{
    QMetaObject::invokeMethod(worker_, [this, job = std::move(job)] { job(catalogue_); }, Qt::QueuedConnection);
}
