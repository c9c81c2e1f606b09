/*
 * Checks that the import-intent record survives restarts, failed writes and damaged files without
 * losing keys that may already have been imported. The fixture's restart() resets the
 * ImportIntentStore and ImportLedgerStore singletons and loads again from disk, as a new process
 * would. An intent goes through reserve, then markSent with a session id, then settleImported,
 * which puts its keys in the ledger before the intent is dropped. FakeFileLayer injects failed
 * writes or folder syncs while it is in scope, and VirtualDelayScheduler lets a test fire the
 * retry timer without waiting. The recovery tests set decodeStrict, which rejects any damage,
 * against recover, which salvages each intent's keys.
 */
#include "core/records/ImportIntentStore.h"
#include "core/records/ImportLedgerStore.h"
#include "core/support/CaptureLog.h"
#include "platform/FakeFileLayer.h"
#include "platform/VirtualDelayScheduler.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace vantry;
using vantry::test::readFile;
using vantry::test::writeFile;

namespace {

class ImportIntentStoreTest : public ::testing::Test {
protected:
    // Every test starts from a freshly loaded store bound to the virtual scheduler.
    void SetUp() override { restart(); }
    // Drop both singletons so no store keeps this fixture's scheduler pointer into the next test.
    void TearDown() override
    {
        ImportIntentStore::resetForTesting();
        ImportLedgerStore::resetForTesting();
    }
    // What a new process finds in the data folder.
    ImportIntentStore& restart()
    {
        // Reset both so the next instance() and load see only what is on disk.
        ImportIntentStore::resetForTesting();
        ImportLedgerStore::resetForTesting();
        ImportIntentStore& store = ImportIntentStore::instance();
        // Retries of this instance then fire only when a test calls scheduler.advance.
        store.setSchedulerForTesting(&scheduler);
        // nullopt means the load met no error; a directory in the file's place makes it return
        // one, as the unreadable-file test shows.
        EXPECT_EQ(store.ensureLoaded(), std::nullopt);
        return store;
    }
    static ImportIntent intent(std::vector<QString> keys)
    {
        ImportIntent i;
        i.workspaceId = "ws-1";
        i.workspaceName = "Main shop";
        i.bin = "A1";
        i.keys = std::move(keys);
        // One printing per key, so each test's printings match its key count.
        i.printings = int(i.keys.size());
        return i;
    }

    test::TempHome home;
    VirtualDelayScheduler scheduler;
};

TEST_F(ImportIntentStoreTest, EachStepLeavesWhatARestartNeeds)
{
    ImportIntentStore& store = ImportIntentStore::instance();
    // Reserving holds the keys in memory at once, before anything is written.
    const QUuid id = store.reserve(intent({"a", "b"}));
    EXPECT_TRUE(store.holding("a"));
    EXPECT_TRUE(store.held().empty()); // in flight, not held

    // Reserved, even when written: its import call never went out, so a restart drops it.
    ASSERT_EQ(test::waitFor(store.writeReservation(id)), std::nullopt);
    EXPECT_TRUE(restart().intents().empty());

    ImportIntentStore& again = ImportIntentStore::instance();
    const QUuid sent = again.reserve(intent({"c"}));
    // waitFor yields the operation's error, nullopt on success; only a sent intent survives a
    // restart, so its session id must be on disk before the import call goes out.
    ASSERT_EQ(test::waitFor(again.markSent(sent, "sess-9")), std::nullopt);
    // The process dies here: the next one holds the import, session and all.
    ImportIntentStore& after = restart();
    ASSERT_EQ(after.held().size(), 1u);
    EXPECT_EQ(after.held()[0].sessionId, QString("sess-9"));
    EXPECT_EQ(after.held()[0].bin, QString("A1"));
    EXPECT_EQ(after.keys(), QSet<QString>({"c"}));

    // Settled: the keys are in the ledger before the intent goes.
    EXPECT_EQ(test::waitFor(after.settleImported(sent)), std::nullopt);
    // The keys are read back from the ledger file, so the intent can go without a restart losing
    // track of them.
    EXPECT_TRUE(ImportLedgerStore::load().contains("c"));
    EXPECT_TRUE(restart().intents().empty());
}

TEST_F(ImportIntentStoreTest, AFailedWriteStopsTheImportCallAndKeepsTheFile)
{
    ImportIntentStore& store = ImportIntentStore::instance();
    const QUuid first = store.reserve(intent({"a"}));
    ASSERT_EQ(test::waitFor(store.markSent(first, "sess-1")), std::nullopt);
    // Snapshot of the file with the first intent sent, to show the failed write leaves it byte for
    // byte.
    const QByteArray onDisk = readFile(ImportIntentStore::fileURL());

    FakeFileLayer files;
    // Every write fails from here on, while files is in scope.
    files.failWritesAfter(0);
    const QUuid second = store.reserve(intent({"b"}));
    // A truthy result is the error; the intent is dropped, so its import call is never made.
    EXPECT_TRUE(test::waitFor(store.markSent(second, "sess-2")));
    EXPECT_FALSE(store.find(second));
    // The failed write neither replaced nor truncated the existing file.
    EXPECT_EQ(readFile(ImportIntentStore::fileURL()), onDisk);
}

TEST_F(ImportIntentStoreTest, AConfirmedImportWhoseLedgerWriteFailsIsRetriedUntilItSucceeds)
{
    ImportIntentStore& store = ImportIntentStore::instance();
    const QUuid id = store.reserve(intent({"a", "b"}));
    ASSERT_EQ(test::waitFor(store.markSent(id, "sess-1")), std::nullopt);
    {
        FakeFileLayer files;
        files.failWritesAfter(0);
        // The settle fails at the ledger write, after the import was already confirmed.
        EXPECT_TRUE(test::waitFor(store.settleImported(id)));
        // The intent moves to the unrecorded list to be written again later.
        ASSERT_EQ(store.unrecorded().size(), 1u);
        // Its keys still count as imported.
        EXPECT_TRUE(store.holding("a"));
        // A retry while writes still fail leaves it unrecorded; qWait lets the retry's queued work
        // run first.
        scheduler.advance(ImportIntentStore::retryInterval);
        QTest::qWait(50);
        EXPECT_EQ(store.unrecorded().size(), 1u);
    }
    // With files out of scope writes succeed again, so the next retry records the keys and removes
    // the intent.
    scheduler.advance(ImportIntentStore::retryInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.intents().empty(); }, 5000));
    EXPECT_TRUE(ImportLedgerStore::load().contains("b"));
}

TEST_F(ImportIntentStoreTest, BrokenOrUnreadableFilesNeverLoseHeldKeys)
{
    const QString path = ImportIntentStore::fileURL();
    // Cut off mid-object, right after the keys array closes.
    const QByteArray broken = R"({"intents":[{"id":"x","state":"sent","keys":["k1","k2"],)";
    writeFile(path, broken);
    ImportIntentStore& store = restart();
    ASSERT_EQ(store.held().size(), 1u);
    EXPECT_EQ(store.keys(), QSet<QString>({"k1", "k2"})); // "x" and "sent" are no keys
    // No sessionId member survived the cut, so the held intent has none and is marked recovered.
    EXPECT_FALSE(store.held()[0].sessionId);
    EXPECT_TRUE(store.held()[0].recovered);
    // The damaged bytes are kept aside under a .corrupt- suffix before the file is rewritten.
    const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({"import-intents.json.corrupt-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path).absolutePath() + "/" + aside[0]), broken);
    // This second start reads the rewritten file, not the copy set aside.
    EXPECT_TRUE(restart().holding("k1")); // the rewritten file holds them

    // A directory at the file's path cannot be read as a file, so ensureLoaded reports an error
    // instead of starting empty.
    QFile::remove(path);
    QDir().mkpath(path);
    ImportIntentStore::resetForTesting();
    EXPECT_TRUE(ImportIntentStore::instance().ensureLoaded());
    QDir().rmdir(path);
}

// Damage inside a sent import, before its keys or between them, loses none of them: they are
// read from its "keys" array, and no other string of the file becomes a key.
TEST_F(ImportIntentStoreTest, DamageInsideAnImportKeepsEveryWholeKeyOfIt)
{
    // Two sent intents that differ in keys, session and id; since indexOf finds the first match,
    // every edit below lands in a's object.
    ImportIntent a = intent({"a1", "a2"});
    a.state = ImportIntent::State::sent;
    a.sessionId = "sess-a";
    a.createdAt = QDateTime::fromString("2026-12-11T10:00:00.000Z", Qt::ISODateWithMs);
    a.id = QUuid::createUuid();
    ImportIntent b = a;
    b.keys = {"b1"};
    b.sessionId = "sess-b";
    b.id = QUuid::createUuid();
    const QByteArray file = ImportIntentList{{a, b}}.encoded();
    ASSERT_LT(file.indexOf(R"("bin")"), file.indexOf(R"("keys")")); // members are written in name order

    // Puts what right after the first occurrence of after.
    auto insert = [&](const QByteArray& after, const QByteArray& what) {
        QByteArray out = file;
        return out.insert(out.indexOf(after) + after.size(), what);
    };
    // Drops the one byte at offset from the first occurrence of at: offset 4 into 000Z plus quote
    // is that closing quote, and offset 4 into the quoted a1 and its comma is the comma.
    auto lose = [&](const QByteArray& at, qsizetype offset) {
        QByteArray out = file;
        return out.remove(out.indexOf(at) + offset, 1);
    };
    struct Case {
        const char* name;
        QByteArray damaged;
    };
    const std::vector<Case> cases = {
        {"a stray byte after the value of bin", insert(R"("bin":"A1")", "x")},
        {"a lost closing quote in createdAt", lose(R"(000Z")", 4)},
        {"a stray byte between the two keys", insert(R"("a1",)", "x")},
        {"a stray byte right after the first key", insert(R"("a1")", "x")},
        {"a stray quote between the two keys", insert(R"("a1",)", "\"")},
        {"a stray bracket between the two keys", insert(R"("a1",)", "]")},
        {"a lost comma between the two keys", lose(R"("a1",)", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must really be damaged, so the store has to take the recovery path.
        ASSERT_FALSE(ImportIntentList::decodeStrict(c.damaged));
        writeFile(ImportIntentStore::fileURL(), c.damaged);
        // The second start must find the same keys, states and sessions in the rewritten file.
        for (int start = 0; start < 2; ++start) { // the damaged file, then what was written in its place
            ImportIntentStore& store = restart();
            EXPECT_EQ(store.keys(), QSet<QString>({"a1", "a2", "b1"}));
            ASSERT_EQ(store.held().size(), 2u);
            EXPECT_EQ(store.holding("a2")->state, ImportIntent::State::sent);
            EXPECT_EQ(store.holding("b1")->sessionId, QString("sess-b"));
        }
        // After recovery the file on disk decodes strictly again.
        EXPECT_TRUE(ImportIntentList::decodeStrict(readFile(ImportIntentStore::fileURL())));
        // Removed so the next case starts from its own damaged bytes alone.
        QFile::remove(ImportIntentStore::fileURL());
    }
}

// An import whose keys cannot be told apart (damaged before they start, or in their name) makes
// the record unreadable: what the rest holds is not all that was sent.
TEST(ImportIntentRecovery, AnImportWhoseKeysCannotBeToldMakesTheRecordUnreadable)
{
    ImportIntent a;
    a.id = QUuid::createUuid();
    a.state = ImportIntent::State::sent;
    a.workspaceId = "ws-1";
    a.keys = {"a1", "a2"};
    ImportIntent b = a;
    b.id = QUuid::createUuid();
    b.keys = {"b1"};
    const QByteArray file = ImportIntentList{{a, b}}.encoded();
    // Offset 2 into the quoted keys is its e, giving k#ys; the cuts end either just before b's
    // keys or inside them, keeping only the quote and b of b1.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"its keys' name damaged", QByteArray(file).replace(file.indexOf(R"("keys")") + 2, 1, "#")},
        {"cut before its keys", file.left(file.lastIndexOf(R"("keys")"))},
        {"cut right inside its keys", file.left(file.lastIndexOf(R"("b1")") + 2)},
    };
    for (const auto& [name, damaged] : cases) {
        SCOPED_TRACE(name);
        // Seeded with another value so the check proves recover wrote the reason.
        ImportIntentList::Unreadable why = ImportIntentList::Unreadable::noScans;
        EXPECT_FALSE(ImportIntentList::recover(damaged, &why));
        EXPECT_EQ(why, ImportIntentList::Unreadable::anImportsScans);
    }
}

// A rewrite whose folder cannot be synced has already replaced the damaged file: the copy kept
// aside is then the only place its bytes are left, and nothing may say the old file is kept.
TEST_F(ImportIntentStoreTest, ADamagedRecordStaysAsideWhenItsRewriteCannotBeSynced)
{
    struct Case {
        const char* name;
        QString path;
        QByteArray damaged;
        std::function<QSet<QString>()> start; // the keys a start finds
    };
    const std::vector<Case> cases = {
        {"import record", ImportIntentStore::fileURL(), R"({"intents":[{"id":"x","state":"sent","keys":["k1","k2"],)",
         [this] { return restart().keys(); }},
        {"ledger", ImportLedgerStore::fileURL(), R"({"imported":["k1","k2",)",
         [] {
             ImportLedgerStore::resetForTesting();
             return ImportLedgerStore::load().imported;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.path, c.damaged);
        const QString folder = QFileInfo(c.path).absolutePath();
        const QString pattern = QFileInfo(c.path).fileName() + ".corrupt-*";
        {
            FakeFileLayer files;
            // Only the folder sync fails; the file writes themselves go through.
            files.failFolderSync = true;
            EXPECT_EQ(c.start(), QSet<QString>({"k1", "k2"}));
            // Proves the sync fault was actually met during this start.
            EXPECT_GT(files.failures(), 0);
        }
        // The recovered record took the file's place; the damaged one lives on beside it.
        EXPECT_NE(readFile(c.path), c.damaged);
        const QStringList aside = QDir(folder).entryList({pattern});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(folder + "/" + aside[0]), c.damaged);
        // A start without the fault still finds both keys and sets no second copy aside.
        EXPECT_EQ(c.start(), QSet<QString>({"k1", "k2"}));
        EXPECT_EQ(QDir(folder).entryList({pattern}).size(), 1);
    }
    // Flush first so the file holds every line these starts logged.
    CaptureLog::flush();
    const QByteArray log = readFile(CaptureLog::filePath());
    EXPECT_FALSE(log.contains("the file on disk is kept")) << log.constData();
    EXPECT_FALSE(log.contains("left as it is")) << log.constData();
}

// Each intent of a damaged file is recovered on its own, and only strings of "keys" are keys.
TEST(ImportIntentRecovery, KeepsWhatEachIntentStillSays)
{
    ImportIntent whole;
    // Fixed ids so edit can find the second intent's id text exactly.
    whole.id = QUuid::fromString(QStringLiteral("6f1c2a4e-0000-4000-8000-000000000001"));
    whole.state = ImportIntent::State::sent;
    whole.sessionId = "sess-1";
    whole.workspaceId = "ws-1";
    whole.bin = "A1";
    whole.keys = {"a1", "a2"};
    whole.printings = 2;
    whole.createdAt = QDateTime::fromString("2026-12-11T10:00:00.000Z", Qt::ISODateWithMs);
    ImportIntent second = whole;
    second.id = QUuid::fromString(QStringLiteral("6f1c2a4e-0000-4000-8000-000000000002"));
    second.sessionId = "sess-2";
    second.keys = {"b1", "b2", "b3"};
    second.printings = 3;
    const QByteArray file = ImportIntentList{{whole, second}}.encoded();
    // Members are written in name order, so bin opens each object; the second such opening marks
    // where the second intent starts.
    const qsizetype secondAt = file.indexOf(R"({"bin")", 1 + file.indexOf(R"({"bin")"));

    struct Expected {
        std::vector<QString> keys;
        ImportIntent::State state;
        std::optional<QString> sessionId;
        int printings;
        bool recovered;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        std::vector<Expected> intents; // empty: nothing recoverable
    };
    // Replaces the first match at or after secondAt, so only the second intent is edited.
    auto edit = [&](const QByteArray& from, const QByteArray& to) {
        QByteArray out = file;
        return out.replace(out.indexOf(from, secondAt), from.size(), to);
    };
    // An undamaged intent is read whole and not marked recovered.
    const Expected firstIntact{{"a1", "a2"}, ImportIntent::State::sent, "sess-1", 2, false};
    // The count cut keeps all 13 bytes of printings, colon and 3 with nothing after, so a longer
    // number could have been cut there and the count reads 0; sessionId follows it in name order
    // and is lost too. The key cut ends at the b of b2, keeping b1 alone.
    const std::vector<Case> cases = {
        {"an unknown state is held", edit(R"("state":"sent")", R"("state":"queued")"),
         {firstIntact, {{"b1", "b2", "b3"}, ImportIntent::State::sent, "sess-2", 3, true}}},
        {"a count written as text", edit(R"("printings":3)", R"("printings":"3")"),
         {firstIntact, {{"b1", "b2", "b3"}, ImportIntent::State::sent, "sess-2", 3, true}}},
        {"an id that is not a UUID", edit(R"("id":"6f1c2a4e-0000-4000-8000-000000000002")", R"("id":"no")"),
         {firstIntact, {{"b1", "b2", "b3"}, ImportIntent::State::sent, "sess-2", 3, true}}},
        {"keys of the wrong type beside whole ones", edit(R"("b2")", "17"),
         {firstIntact, {{"b1", "b3"}, ImportIntent::State::sent, "sess-2", 3, true}}},
        {"cut inside a key: the cut key and the members after it are lost",
         file.left(file.indexOf("b2") + 1), {firstIntact, {{"b1"}, ImportIntent::State::sent, std::nullopt, 0, true}}},
        {"cut inside a count: a number that may be cut is not read",
         file.left(file.indexOf(R"("printings":3)") + 13),
         {firstIntact, {{"b1", "b2", "b3"}, ImportIntent::State::sent, std::nullopt, 0, true}}},
        {"damage in the first intent: the second is whole, and the members after the damage are read",
         QByteArray(file).replace(file.indexOf("\"a2\""), 1, "#"),
         {{{"a1"}, ImportIntent::State::sent, "sess-1", 2, true},
          {{"b1", "b2", "b3"}, ImportIntent::State::sent, "sess-2", 3, false}}},
        {"no key anywhere", R"({"intents":[{"id":"x","state":"sent","sessionId":"s")", {}},
        {"not JSON at all", "\x00\x01garbage", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ImportIntentList::decodeStrict(c.bytes));
        // recover returns nullopt when no key can be found anywhere.
        const std::optional<ImportIntentList> recovered = ImportIntentList::recover(c.bytes);
        if (c.intents.empty()) {
            EXPECT_FALSE(recovered);
            continue;
        }
        ASSERT_TRUE(recovered);
        ASSERT_EQ(recovered->intents.size(), c.intents.size());
        for (size_t i = 0; i < c.intents.size(); ++i) {
            const ImportIntent& got = recovered->intents[i];
            EXPECT_EQ(got.keys, c.intents[i].keys) << i;
            EXPECT_EQ(got.state, c.intents[i].state) << i;
            EXPECT_EQ(got.sessionId, c.intents[i].sessionId) << i;
            EXPECT_EQ(got.printings, c.intents[i].printings) << i;
            EXPECT_EQ(got.recovered, c.intents[i].recovered) << i;
            // Even an intent whose id was not a UUID comes back with a non-null id.
            EXPECT_FALSE(got.id.isNull());
        }
        // What is rewritten reads back strictly, the mark included.
        EXPECT_EQ(ImportIntentList::decodeStrict(recovered->encoded()), recovered);
    }
}

} // namespace
