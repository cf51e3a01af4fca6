/*
 * Keeps the window's writes in a queue and hands them to the catalogue's thread in batches, one
 * answered batch at a time. A write stays in the queue while its batch runs and leaves it only
 * when the answer comes back, so a failure loses nothing and keeps the order. The queue, the
 * failure reason and the timer are touched on the window's thread alone; the other thread works on
 * copies and replies through a queued call.
 */
#include "CatalogueWrites.h"

#include "CatalogueThread.h"
#include "SystemText.h"

#include <unordered_map>
#include <utility>

CatalogueWrites::CatalogueWrites(CatalogueThread& thread, QObject* parent)
    : QObject(parent)
    , thread_(thread)
{
    retry_.setSingleShot(true);
    retry_.setInterval(kRetrySeconds * 1000);
    connect(&retry_, &QTimer::timeout, this, [this] { runWaiting(); });
}

void CatalogueWrites::add(Write write)
{
    line_.push_back(std::move(write));
    // While a failure is pending, the new write's rows count as unsaved too.
    if (unsaved())
        emit unsavedChanged();
    runWaiting();
}

std::vector<std::int64_t> CatalogueWrites::unsavedIds() const
{
    std::vector<std::int64_t> ids;
    if (unsaved())
        for (const Write& write : line_)
            ids.insert(ids.end(), write.ids.begin(), write.ids.end());
    return ids;
}

// Changes are replayed in queue order, so when two waiting writes touch the same row the later one
// wins. Ids absent from the rows are skipped.
void CatalogueWrites::applyWaiting(library::RowStore& rows) const
{
    if (std::none_of(line_.begin(), line_.end(), [](const Write& write) { return bool(write.change); }))
        return;
    std::unordered_map<std::int64_t, std::size_t> byId;
    byId.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        byId[rows.id(i)] = i;
    for (const Write& write : line_) {
        if (!write.change)
            continue;
        for (const std::int64_t id : write.ids) {
            if (const auto found = byId.find(id); found != byId.end()) {
                library::DemoRow row = rows[found->second];
                write.change(row);
                rows.set(found->second, row);
            }
        }
    }
}

void CatalogueWrites::discard()
{
    // A batch on the thread still answers; only what follows it goes.
    line_.resize(running_);
    retry_.stop();
    if (std::exchange(reason_, QString()).isEmpty())
        return;
    emit unsavedChanged();
}

void CatalogueWrites::lastAttempt()
{
    // Writes below running_ are already posted: with 5 in line and 2 running, only indexes 2 to 4
    // go.
    if (line_.size() > running_)
        post(running_, false);
}

void CatalogueWrites::runWaiting()
{
    if (running() || line_.empty())
        return;
    retry_.stop();
    // Writes added from here on stay beyond this count until the batch is answered.
    running_ = line_.size();
    post(0, true);
}

// Runs the writes from `from` to the end of the line on the commands' thread,
// in order, until one fails.
void CatalogueWrites::post(std::size_t from, bool answered)
{
    std::vector<std::function<bool(library::Catalogue&)>> runs;
    for (std::size_t i = from; i < line_.size(); ++i)
        runs.push_back(line_[i].run);
    // With `answered` false, the job never dereferences `this`, which may be destroyed by then.
    thread_.post([this, runs = std::move(runs), answered](std::unique_ptr<library::Catalogue>& catalogue) {
        std::size_t done = 0;
        std::string error;
        for (; done < runs.size(); ++done) {
            if (!catalogue) {
                error = "catalogue fermé";
                break;
            }
            if (!runs[done](*catalogue)) {
                error = catalogue->lastError().empty() ? "erreur inconnue" : catalogue->lastError();
                break;
            }
        }
        if (answered)
            QMetaObject::invokeMethod(this, [this, done, error] { this->answered(done, error); }, Qt::QueuedConnection);
    });
}

void CatalogueWrites::answered(std::size_t done, const std::string& error)
{
    // The state is whole before anything is told: a message box told below
    // runs an event loop, in which the retry's timer and the next answers run.
    std::vector<std::function<void()>> written;
    // The batch stopped at its first failure, so `done` is also that write's index: with 3 sent
    // and done = 1, one is removed and the failed second becomes the front.
    for (std::size_t i = 0; i < done && !line_.empty(); ++i) {
        if (line_.front().written)
            written.push_back(std::move(line_.front().written));
        line_.pop_front();
    }
    running_ = 0;
    std::function<void(const QString&)> refused;
    bool newlyFailed = false;
    bool newlySaved = false;
    const QString reason = systemtext::forDisplay(error);
    if (!error.empty() && !line_.empty() && line_.front().refused) {
        refused = std::move(line_.front().refused);
        line_.pop_front();
    } else if (!error.empty() && !line_.empty()) {
        // Read before reason_ is set, so repeated failures of a retry are not announced again.
        newlyFailed = !unsaved();
        reason_ = reason;
        retry_.start();
    }
    if (error.empty() || refused) {
        // The reason is cleared only once the line is empty; until then the remaining writes still
        // count as unsaved.
        if (line_.empty())
            newlySaved = !std::exchange(reason_, QString()).isEmpty();
        else
            runWaiting();
    }

    for (const auto& tell : written)
        tell();
    emit unsavedChanged();
    if (refused)
        refused(reason);
    if (newlyFailed)
        emit failed(reason);
    if (newlySaved)
        emit saved();
}
