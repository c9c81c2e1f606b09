/*
 * Keeps the list of import intents for the current data folder in memory and mirrors it to a JSON
 * file, with every write passing through one serial queue. A caller reserves an intent, writes the
 * reservation, and marks it sent once the import call goes out. After that the intent is either
 * released or settled as imported; settling records its keys durably in the imported-scan ledger
 * and only then drops the intent. ensureLoaded fills the list from the file, leaving out
 * reservations and recovering damaged files whose keys can still be read. At quit, pending writes
 * are drained and confirmed keys are moved to the ledger before their intents are removed.
 */
#include "core/records/ImportIntentStore.h"

#include "core/records/CorruptFileCopy.h"
#include "core/records/ImportLedgerStore.h"
#include "core/support/CPUWork.h"
#include "core/support/CaptureLog.h"
#include "platform/DelayScheduler.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/WholeFileWrite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace vantry {

namespace {

const QString intentsFileName = QStringLiteral("import-intents.json");

// Never destroyed: the exit handler drains the writer after static destructors may have run.
SerialQueue& writeQueue()
{
    // Each persist goes through this one queue, so writes of the file land in the order they were
    // asked for, and a later snapshot is never overwritten by an earlier one.
    static SerialQueue* queue =
        new SerialQueue(QStringLiteral("com.vantry.capture.import-intents.write"), SerialQueue::Priority::normal);
    return *queue;
}

// Hands back the pointer itself, not the store, so drainAtQuit and resetForTesting can tell
// whether a store exists without creating one.
ImportIntentStore*& storeInstance()
{
    static ImportIntentStore* store = nullptr;
    return store;
}

// None once the bytes are in place and synced; otherwise why not, logged as what is on disk now.
std::optional<QString> writeBytes(const QString& path, const QByteArray& bytes)
{
    QString error;
    const WholeFileWrite written = writeWholeFile(path, bytes, &error);
    // A result that tests true means the bytes are in place and synced; replaced() separates a new
    // file that a power cut could still undo from a write that left the old file untouched.
    if (written)
        return std::nullopt;
    CaptureLog::log(written.replaced()
                        ? QStringLiteral("import intents: written, but a power cut may still bring back the file "
                                         "before it: ") + error
                        : QStringLiteral("import intents: failed to write, the file on disk is kept: ") + error);
    return error;
}

} // namespace

ImportIntentStore::ImportIntentStore() = default;

// Created on the first call and never deleted. The first creation installs two hooks, once per
// process: aboutToQuit runs drainAtQuit, which also hands confirmed keys to the ledger, and atexit
// drains the write queue.
ImportIntentStore& ImportIntentStore::instance()
{
    ImportIntentStore*& store = storeInstance();
    if (!store) {
        store = new ImportIntentStore;
        static std::once_flag drainAtQuitInstalled;
        std::call_once(drainAtQuitInstalled, [] {
            // When no application object exists yet, only the atexit hook is installed, and
            // call_once keeps a later call from adding the quit hook.
            if (QCoreApplication* app = QCoreApplication::instance())
                QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { drainAtQuit(); },
                                 Qt::DirectConnection);
            std::atexit([] { writeQueue().drain(); });
        });
    }
    return *store;
}

QString ImportIntentStore::fileURL() { return paths::appDataDir() + QLatin1Char('/') + intentsFileName; }

// Returns none once the list matches the file at the current path, or why it could not be read. On
// an error loaded_ stays false with the list emptied, so the next call reads the file again.
std::optional<QString> ImportIntentStore::ensureLoaded()
{
    const QString path = fileURL();
    // A changed appDataDir (for example a test pointing at a new folder) changes the path, so the
    // list is rebuilt from the new file.
    if (loaded_ && loadedPath_ == path)
        return std::nullopt;
    // Another data folder (a test's home): what was known of the old one does not apply.
    intents_.clear();
    inFlight_.clear();
    loaded_ = false;
    QFile file(path);
    if (!file.exists()) {
        loaded_ = true;
        loadedPath_ = path;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString();

    // An empty file is taken as holding no intents, the same as a missing one.
    if (bytes.isEmpty()) {
        loaded_ = true;
        loadedPath_ = path;
        return std::nullopt;
    }
    // This value is read only when recover returns none, to choose the error message.
    ImportIntentList::Unreadable unreadable = ImportIntentList::Unreadable::noScans;
    if (auto list = ImportIntentList::decodeStrict(bytes)) {
        // An import call never went out for a reservation: nothing to hold.
        for (ImportIntent& intent : list->intents)
            if (intent.state != ImportIntent::State::reserved)
                intents_.push_back(std::move(intent));
    } else if (auto recovered = ImportIntentList::recover(bytes, &unreadable)) {
        // Each import keeps the keys that could be read of it; a state that cannot is held.
        qsizetype keys = 0;
        // Reservations are skipped, as in the strict branch; keys are counted only for the log
        // line.
        for (ImportIntent& intent : recovered->intents) {
            if (intent.state == ImportIntent::State::reserved)
                continue;
            keys += qsizetype(intent.keys.size());
            intents_.push_back(std::move(intent));
        }
        const QString held = QStringLiteral("%1 imports recovered, %2 keys held")
                                 .arg(QString::number(intents_.size()), QString::number(keys));
        // The copy stays whatever the rewrite does (its own line says how it went): from now on
        // the file is written from memory, and the damaged one may hold more than could be read.
        if (const std::optional<QString> keptAt = keepCorruptCopy(path)) {
            CaptureLog::log(QStringLiteral("import intents: %1 does not decode; a copy of it is kept at %2, %3")
                                .arg(path, *keptAt, held));
            // Rewrites the file in the strict form from memory, so the next load decodes it
            // directly; writeBytes logs a failure, and the result is not checked here.
            writeBytes(path, snapshot());
        } else {
            CaptureLog::log(QStringLiteral("import intents: %1 does not decode and no copy of it could be kept; "
                                           "%2, the file is left as it is")
                                .arg(path, held));
        }
    } else {
        // What was imported cannot be told from it: taking it for empty, or for what could be
        // read, could send cards again.
        return QStringLiteral("cannot read ") + path +
               (unreadable == ImportIntentList::Unreadable::noScans
                    ? QStringLiteral(": the file is damaged and no import's scans can be read from it")
                    : QStringLiteral(": the file is damaged and the scans of an import in it cannot be told apart"));
    }
    loaded_ = true;
    loadedPath_ = path;
    // Intents loaded as imported had their keys confirmed by the service but not yet in the
    // ledger, so a timed retry is started for them.
    if (!unrecorded().empty())
        scheduleRetry();
    return std::nullopt;
}

const ImportIntent* ImportIntentStore::find(const QUuid& id) const
{
    // Linear search that returns the first intent with this id.
    const auto it = std::find_if(intents_.begin(), intents_.end(), [&](const ImportIntent& i) { return i.id == id; });
    return it == intents_.end() ? nullptr : &*it;
}

// The pointer points into intents_, so any push_back or remove can invalidate it; coroutines copy
// what they need before a co_await, as settleImported does with keys.
ImportIntent* ImportIntentStore::findMutable(const QUuid& id) { return const_cast<ImportIntent*>(find(id)); }

// Returns the first intent whose keys contain key, searching every key of every intent.
const ImportIntent* ImportIntentStore::holding(const QString& key) const
{
    for (const ImportIntent& intent : intents_)
        if (std::find(intent.keys.begin(), intent.keys.end(), key) != intent.keys.end())
            return &intent;
    return nullptr;
}

QSet<QString> ImportIntentStore::keys() const
{
    QSet<QString> all;
    for (const ImportIntent& intent : intents_)
        for (const QString& key : intent.keys)
            all.insert(key);
    return all;
}

// An intent that is sent but no longer in flight is held: after a restart inFlight_ is empty, so
// every loaded sent intent counts, and markUnknown moves one of this run's intents here.
std::vector<ImportIntent> ImportIntentStore::held() const
{
    std::vector<ImportIntent> out;
    for (const ImportIntent& intent : intents_)
        if (intent.state == ImportIntent::State::sent && !inFlight_.contains(intent.id))
            out.push_back(intent);
    return out;
}

// Intents the service confirmed whose keys have not yet reached the ledger; retries and
// drainAtQuit work from this list.
std::vector<ImportIntent> ImportIntentStore::unrecorded() const
{
    std::vector<ImportIntent> out;
    for (const ImportIntent& intent : intents_)
        if (intent.state == ImportIntent::State::imported)
            out.push_back(intent);
    return out;
}

// Adds the intent in memory only, as reserved and in flight; a null id gets a fresh UUID and an
// invalid createdAt gets the current UTC time. Nothing reaches disk until writeReservation.
QUuid ImportIntentStore::reserve(ImportIntent intent)
{
    if (intent.id.isNull())
        intent.id = QUuid::createUuid();
    intent.state = ImportIntent::State::reserved;
    if (!intent.createdAt.isValid())
        intent.createdAt = QDateTime::currentDateTimeUtc();
    const QUuid id = intent.id;
    intents_.push_back(std::move(intent));
    inFlight_.insert(id);
    emit changed();
    return id;
}

// If the file cannot be written, the reservation is dropped from memory and the error is returned,
// so the caller can stop before it makes the import call.
QCoro::Task<std::optional<QString>> ImportIntentStore::writeReservation(QUuid id)
{
    if (!find(id))
        co_return QStringLiteral("the import was settled meanwhile");
    const std::optional<QString> error = co_await persist();
    if (error) {
        remove(id);
        emit changed();
    }
    co_return error;
}

// The session id and the sent state are set before the write. On a failed write the intent is
// removed from memory altogether and the error is returned.
QCoro::Task<std::optional<QString>> ImportIntentStore::markSent(QUuid id, QString sessionId)
{
    ImportIntent* intent = findMutable(id);
    if (!intent)
        co_return QStringLiteral("the import was settled meanwhile");
    intent->sessionId = sessionId;
    intent->state = ImportIntent::State::sent;
    const std::optional<QString> error = co_await persist();
    if (error) {
        remove(id);
        emit changed();
    }
    co_return error;
}

// Used when the outcome of the call is unknown: leaving inFlight_ makes the still-sent intent
// appear in held().
void ImportIntentStore::markUnknown(const QUuid& id)
{
    if (inFlight_.remove(id))
        emit changed();
}

// Drops the intent and announces it unsettled-as-imported before the file is rewritten.
QCoro::Task<> ImportIntentStore::release(QUuid id)
{
    if (!find(id))
        co_return;
    remove(id);
    emit settled(id, false);
    emit changed();
    // A failure leaves the intent on disk: after a restart it is held again, which is safe.
    co_await persist();
}

// Trace: a sent intent becomes imported, changed is emitted, and the file is persisted. Its keys
// are then written to the ledger. On a ledger failure a retry is scheduled and the intent stays
// imported. On success it is removed, settled(id, true) is emitted, and the file is persisted
// again.
QCoro::Task<std::optional<QString>> ImportIntentStore::settleImported(QUuid id)
{
    ImportIntent* intent = findMutable(id);
    if (!intent)
        co_return std::nullopt;
    inFlight_.remove(id);
    // Only a retry finds the intent already imported, and then changed is not emitted a second
    // time.
    const bool wasRecorded = intent->state == ImportIntent::State::imported;
    intent->state = ImportIntent::State::imported;
    const std::vector<QString> keys = intent->keys;
    if (!wasRecorded)
        emit changed();
    // Best effort: should it fail, the file still says "sent", which a restart settles too.
    co_await persist();
    const std::optional<QString> error = co_await ImportLedgerStore::recordDurably(keys);
    if (error) {
        scheduleRetry();
        co_return error;
    }
    if (!find(id))
        co_return std::nullopt; // settled by another caller meanwhile
    remove(id);
    emit settled(id, true);
    emit changed();
    co_await persist();
    co_return std::nullopt;
}

// Returns true only the first time an id is asked about; ensureLoaded does not clear checked_,
// only resetForTesting does.
bool ImportIntentStore::beginServiceCheck(const QUuid& id)
{
    if (checked_.contains(id))
        return false;
    checked_.insert(id);
    return true;
}

// Loops over a copy returned by unrecorded(), so removals made during each awaited settle do not
// disturb the iteration.
QCoro::Task<> ImportIntentStore::retryUnrecorded()
{
    for (const ImportIntent& intent : unrecorded())
        co_await settleImported(intent.id);
}

// Keeps at most one retry pending; a test can supply scheduler_, and otherwise the shared Qt
// scheduler is used.
void ImportIntentStore::scheduleRetry()
{
    if (retryScheduled_)
        return;
    retryScheduled_ = true;
    DelayScheduler& scheduler = scheduler_ ? *scheduler_ : QtDelayScheduler::shared();
    scheduler.after(retryInterval, this, [this] {
        // The flag is cleared before the retry runs, so a settle that fails again can schedule the
        // next attempt.
        retryScheduled_ = false;
        retryUnrecorded();
    });
}

// Changes memory only: callers emit signals and persist on their own.
void ImportIntentStore::remove(const QUuid& id)
{
    inFlight_.remove(id);
    intents_.erase(std::remove_if(intents_.begin(), intents_.end(), [&](const ImportIntent& i) { return i.id == id; }),
                   intents_.end());
}

// Encodes every intent, reservations included; a strict load leaves the reservations out again.
QByteArray ImportIntentStore::snapshot() const { return ImportIntentList{intents_}.encoded(); }

QCoro::Task<std::optional<QString>> ImportIntentStore::persist()
{
    // The path and bytes are taken now, on the calling thread, so the queued write holds the list
    // as it stood at this call even if it changes before the queue runs.
    auto write = [path = fileURL(), bytes = snapshot()] { return writeBytes(path, bytes); };
    co_return co_await CPUWork::runOn(writeQueue(), std::move(write));
}

// Drains queued writes first so they cannot land after the final write below. The ledger is
// drained synchronously, and confirmed intents are removed and the file rewritten only when the
// ledger reports no unwritten keys. With no store, confirmed is empty and the function returns
// before store is used.
void ImportIntentStore::drainAtQuit()
{
    writeQueue().drain();
    ImportIntentStore* store = storeInstance();
    const std::vector<ImportIntent> confirmed = store ? store->unrecorded() : std::vector<ImportIntent>{};
    for (const ImportIntent& intent : confirmed)
        ImportLedgerStore::record(intent.keys);
    ImportLedgerStore::drain();
    if (confirmed.empty() || ImportLedgerStore::hasUnwrittenKeys())
        return;
    // The ledger on disk holds every key of the confirmed imports: their intents may go.
    for (const ImportIntent& intent : confirmed)
        store->remove(intent.id);
    writeBytes(fileURL(), store->snapshot());
}

// The queue is drained first so that no pending write lands after the reset; clearing loaded_
// makes the next ensureLoaded read the file again.
void ImportIntentStore::resetForTesting()
{
    writeQueue().drain();
    if (ImportIntentStore* store = storeInstance()) {
        store->loaded_ = false;
        store->intents_.clear();
        store->inFlight_.clear();
        store->checked_.clear();
        store->retryScheduled_ = false;
        store->scheduler_ = nullptr;
    }
}

} // namespace vantry
