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
    // The connection closes on its own thread, after the jobs posted before.
    post([](std::unique_ptr<library::Catalogue>& catalogue) { catalogue.reset(); });
    thread_.quit();
    thread_.wait();
}

void CatalogueThread::post(std::function<void(std::unique_ptr<library::Catalogue>&)> job)
{
    QMetaObject::invokeMethod(worker_, [this, job = std::move(job)] { job(catalogue_); }, Qt::QueuedConnection);
}
