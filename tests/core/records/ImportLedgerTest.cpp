#include "core/support/CaptureLog.h"
#include "core/records/ImportLedger.h"
#include "core/records/ImportLedgerStore.h"
#include "platform/DataFolderLock.h"
#include "platform/FakeFileLayer.h"
#include "platform/Paths.h"
#include "support/DiskFailures.h"
#include "support/SmallTmpfs.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace vantry;
using vantry::test::readFile;
using vantry::test::writeFile;

namespace {

QSet<QString> keys(std::initializer_list<const char*> list)
{
    QSet<QString> out;
    for (const char* k : list)
        out.insert(QString::fromUtf8(k));
    return out;
}

// The keys in the ledger file, read as a set (the array's order carries no meaning).
QSet<QString> keysOnDisk()
{
    const auto ledger = ImportLedger::decodeStrict(readFile(ImportLedgerStore::fileURL()));
    EXPECT_TRUE(ledger.has_value()) << readFile(ImportLedgerStore::fileURL()).constData();
    return ledger ? ledger->imported : QSet<QString>{};
}

// Each store test gets its own home and a cache that has not been loaded yet.
class ImportLedgerStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ImportLedgerStore::resetForTesting(); }
    void TearDown() override
    {
        ImportLedgerStore::setWriteHookForTesting(nullptr);
        ImportLedgerStore::resetForTesting();
    }
    test::TempHome home;
};

} // namespace

TEST(ImportLedger, DecodesOnlyAnArrayOfStringsAndReadsItAsASet)
{
    struct Case {
        const char* name;
        std::optional<QByteArray> bytes;
        QSet<QString> expected;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, {}},
        {"plain", QByteArray(R"({"imported":["a","b"]})"), keys({"a", "b"})},
        {"repeated key", QByteArray(R"({"imported":["a","a"]})"), keys({"a"})},
        {"extra member", QByteArray(R"({"imported":["a"],"v":2})"), keys({"a"})},
        {"number inside", QByteArray(R"({"imported":["a",5]})"), {}},
        {"zero bytes", QByteArray(""), {}},
        {"not JSON", QByteArray("imported: a"), {}},
        {"no member", QByteArray(R"({"keys":["a"]})"), {}},
        {"array at top", QByteArray(R"(["a"])"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportLedger::decode(c.bytes).imported, c.expected) << c.name;
}

TEST(ImportLedger, EncodesCompactlyAndEqualityIgnoresOrder)
{
    EXPECT_EQ(ImportLedger{}.encoded(), QByteArray(R"({"imported":[]})"));
    ImportLedger a;
    a.record(std::vector<QString>{"k2", "k1"});
    ImportLedger b = ImportLedger::decode(QByteArray(R"({"imported":["k1","k2","k1"]})"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.encoded(), QByteArray(R"({"imported":["k1","k2"]})"));
    EXPECT_TRUE(a.contains("k1"));
    EXPECT_FALSE(a.contains("K1"));
}

TEST(ImportLedger, SalvageRecoversTheKeysOfABrokenFile)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QSet<QString> expected;
    };
    const std::vector<Case> cases{
        {"cut off", QByteArray(R"({"imported":["aa","bb","c)"), keys({"aa", "bb"})},
        {"mixed array", QByteArray(R"({"imported":["aa",5,null,"bb"]})"), keys({"aa", "bb"})},
        {"escaped quote", QByteArray(R"({"imported":["a\"b","x)"), keys({"a\"b"})},
        {"wrong member type", QByteArray(R"({"imported":"aa"})"), {}},
        {"garbage", QByteArray("\x00\x01\xff", 3), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportLedger::salvage(c.bytes).imported, c.expected) << c.name;
}

TEST_F(ImportLedgerStoreTest, HashIsSha256OfTheBytesOrAbsent)
{
    writeFile(home.file("empty.bin"), "");
    writeFile(home.file("abc.bin"), "abc");
    QDir().mkpath(home.file("folder"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("pipe")).constData(), 0600), 0);
    struct Case {
        QString path;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {home.file("empty.bin"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {home.file("abc.bin"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {home.file("missing.bin"), std::nullopt},
        {home.file("folder"), std::nullopt},
        {home.file("pipe"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportLedgerStore::hash(c.path), c.expected) << c.path.toStdString();
}

TEST_F(ImportLedgerStoreTest, RecordWritesTheWholeCacheCompactly)
{
    const QString path = ImportLedgerStore::fileURL();
    EXPECT_EQ(path, home.file(".local/share/VantryCapture/imported-scans.json"));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    ImportLedgerStore::record({});
    ImportLedgerStore::drain();
    EXPECT_EQ(readFile(path), QByteArray(R"({"imported":[]})"));

    ImportLedgerStore::record({"k1", "k2"});
    ImportLedgerStore::record({"k2", "k3"});
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2", "k3"}));
    EXPECT_FALSE(readFile(path).contains(' '));
    EXPECT_TRUE(ImportLedgerStore::load().contains("k3"));

    // Deleted behind our back: the cache still answers and the next record restores it all.
    QFile::remove(path);
    EXPECT_TRUE(ImportLedgerStore::load().contains("k1"));
    ImportLedgerStore::record({"k4"});
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2", "k3", "k4"}));
}

TEST_F(ImportLedgerStoreTest, WriteMergesKeysAnotherProcessWrote)
{
    const QString path = ImportLedgerStore::fileURL();
    writeFile(path, R"({"imported":["mine-before"]})");
    EXPECT_TRUE(ImportLedgerStore::load().contains("mine-before"));

    // Another instance rewrites the file after this process loaded it.
    writeFile(path, R"({"imported":["mine-before","theirs"]})");
    ImportLedgerStore::record({"mine-after"});
    ImportLedgerStore::drain();

    EXPECT_EQ(keysOnDisk(), keys({"mine-before", "theirs", "mine-after"}));
    EXPECT_TRUE(ImportLedgerStore::load().contains("theirs"));
}

TEST_F(ImportLedgerStoreTest, CorruptFileIsMovedAsideAndItsKeysKept)
{
    const QString path = ImportLedgerStore::fileURL();
    const QByteArray broken = R"({"imported":["k1","k2","k)";
    writeFile(path, broken);

    const ImportLedger ledger = ImportLedgerStore::load();
    EXPECT_EQ(ledger.imported, keys({"k1", "k2"}));

    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({"imported-scans.json.corrupt-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path).absolutePath() + "/" + aside.first()), broken);

    // The recovered keys go back to disk at once, and later records add to them.
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2"}));
    ImportLedgerStore::record({"k3"});
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2", "k3"}));

    CaptureLog::flush();
    EXPECT_TRUE(readFile(CaptureLog::filePath()).contains("moved aside to"));
}

TEST_F(ImportLedgerStoreTest, CorruptFileFoundAtWriteTimeIsNotOverwritten)
{
    const QString path = ImportLedgerStore::fileURL();
    ImportLedgerStore::record({"k1"});
    ImportLedgerStore::drain();
    // Another process leaves a broken file between two of our writes.
    writeFile(path, R"({"imported":["other",)");
    ImportLedgerStore::record({"k2"});
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2", "other"}));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"imported-scans.json.corrupt-*"}).size(), 1);
}

TEST_F(ImportLedgerStoreTest, ACorruptFileOnAFullDiskStaysWhereItIsWithItsKeysKept)
{
    const QString path = ImportLedgerStore::fileURL();
    const QByteArray broken = R"({"imported":["k1","k2",)";
    writeFile(path, broken);
    for (const test::DiskFailure& failure : test::diskFailures()) {
        SCOPED_TRACE(failure.name);
        ImportLedgerStore::resetForTesting();
        FakeFileLayer files;
        failure.apply(files);
        // The recovered keys cannot be written: the broken file is neither moved nor replaced,
        // and every start finds the keys in it again.
        ASSERT_TRUE(ImportLedgerStore::tryLoad());
        EXPECT_EQ(ImportLedgerStore::load().imported, keys({"k1", "k2"}));
        EXPECT_EQ(readFile(path), broken);
        EXPECT_TRUE(QDir(QFileInfo(path).absolutePath()).entryList({"imported-scans.json.corrupt-*"}).isEmpty());
        EXPECT_TRUE(ImportLedgerStore::hasUnwrittenKeys());
    }
    // Room again: the next write puts the recovered keys down and keeps the broken file aside.
    ImportLedgerStore::record({"k3"});
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2", "k3"}));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({"imported-scans.json.corrupt-*"}).size(), 1);
    EXPECT_FALSE(ImportLedgerStore::hasUnwrittenKeys());
}

TEST_F(ImportLedgerStoreTest, AFileThatCannotBeReadIsNeverTakenForEmpty)
{
    const QString path = ImportLedgerStore::fileURL();
    QDir().mkpath(path); // a folder in the file's place
    QString error;
    EXPECT_FALSE(ImportLedgerStore::tryLoad(&error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // A record meanwhile is kept and written once the file can be read again.
    ImportLedgerStore::record({"k1"});
    ImportLedgerStore::drain();
    EXPECT_TRUE(ImportLedgerStore::hasUnwrittenKeys());
    EXPECT_FALSE(ImportLedgerStore::tryLoad());
    QDir().rmdir(path);
    writeFile(path, R"({"imported":["k0"]})");
    ASSERT_TRUE(ImportLedgerStore::tryLoad());
    EXPECT_EQ(ImportLedgerStore::load().imported, keys({"k0", "k1"}));
    ImportLedgerStore::retryFailedWrite();
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk(), keys({"k0", "k1"}));
}

TEST_F(ImportLedgerStoreTest, ADurableRecordSaysWhetherTheKeysAreOnDisk)
{
    {
        FakeFileLayer files;
        files.failWritesAfter(0);
        const auto error = test::waitFor(ImportLedgerStore::recordDurably({"k1"}));
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->contains("No space left")) << error->toStdString();
    }
    EXPECT_EQ(test::waitFor(ImportLedgerStore::recordDurably({"k2"})), std::nullopt);
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2"}));
}

TEST_F(ImportLedgerStoreTest, UnusableDataFolderKeepsKeysForTheSession)
{
    // The data folder's name is taken by a file, so nothing can be written there.
    writeFile(home.file(".local/share/VantryCapture"), "not a folder");
    ImportLedgerStore::record({"k1"});
    ImportLedgerStore::drain();
    EXPECT_TRUE(ImportLedgerStore::load().contains("k1"));
    EXPECT_EQ(readFile(home.file(".local/share/VantryCapture")), QByteArray("not a folder"));
    CaptureLog::flush();
    EXPECT_TRUE(readFile(CaptureLog::filePath()).contains("import ledger: failed to write"));
}

TEST_F(ImportLedgerStoreTest, AFailedWriteKeepsTheLedgerOnDiskAndTheKeysInMemory)
{
    const QString path = ImportLedgerStore::fileURL();
    for (const test::DiskFailure& failure : test::diskFailures()) {
        SCOPED_TRACE(failure.name);
        ImportLedgerStore::resetForTesting();
        writeFile(path, R"({"imported":["a","b"]})");
        {
            FakeFileLayer files;
            failure.apply(files);
            ImportLedgerStore::record({"c"});
            ImportLedgerStore::drain();
            EXPECT_GT(files.failures(), 0);
        }
        EXPECT_EQ(readFile(path), QByteArray(R"({"imported":["a","b"]})"));
        EXPECT_TRUE(ImportLedgerStore::load().contains("c"));
        // Once the disk works again the next write puts every key down.
        ImportLedgerStore::record({"d"});
        ImportLedgerStore::drain();
        EXPECT_EQ(keysOnDisk(), keys({"a", "b", "c", "d"}));
    }
    CaptureLog::flush();
    EXPECT_TRUE(readFile(CaptureLog::filePath()).contains("import ledger: failed to write, the file on disk is kept"));
}

TEST_F(ImportLedgerStoreTest, AFullDiskNeverEmptiesTheLedger)
{
    test::SmallTmpfs disk(home.file(".local/share"));
    if (!disk.mounted())
        GTEST_SKIP() << disk.reason().toStdString();
    // Well under 16 KiB, the size a buffered writer holds back until it closes the file.
    std::vector<QString> imported;
    for (int i = 0; i < 340; ++i)
        imported.push_back(QStringLiteral("scan-%1").arg(i));
    ImportLedgerStore::record(imported);
    ImportLedgerStore::drain();
    const QByteArray written = readFile(ImportLedgerStore::fileURL());
    ASSERT_EQ(keysOnDisk().size(), 340);

    disk.fill();
    ImportLedgerStore::record({"while full"});
    ImportLedgerStore::drain();
    EXPECT_EQ(readFile(ImportLedgerStore::fileURL()), written);
    // A restart finds every key imported before.
    ImportLedgerStore::resetForTesting();
    EXPECT_EQ(ImportLedgerStore::load().imported.size(), 340);

    disk.release();
    ImportLedgerStore::record({"after"});
    ImportLedgerStore::drain();
    EXPECT_EQ(keysOnDisk().size(), 341);
}

namespace {

// Starts this test binary again to run only the disabled child test `name`, with `mode` in
// the variable that child reads.
void startChild(QProcess& child, const char* mode, const char* name)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANTRY_TEST_LEDGER_CHILD", mode);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=ImportLedgerStoreQuit.") + QLatin1String(name),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
}

} // namespace

// The child half of the quit test: records with a slow writer, then ends the process the
// way the mode says. Only the drain at quit or at exit can get the keys to disk. Disabled,
// so that it runs only when the test below starts it.
TEST(ImportLedgerStoreQuit, DISABLED_ChildProcess)
{
    const QByteArray mode = qgetenv("VANTRY_TEST_LEDGER_CHILD");
    ASSERT_FALSE(mode.isEmpty());
    ImportLedgerStore::setWriteHookForTesting([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    ImportLedgerStore::record({"k1", "k2"});
    if (mode == "exit")
        std::exit(0);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    ::_exit(0); // skips the exit handlers: only the quit signal drained
}

TEST(ImportLedgerStoreQuit, KeysSurviveAQuitRightAfterARecord)
{
    for (const char* mode : {"quit", "exit"}) {
        test::TempHome home;
        QProcess child;
        startChild(child, mode, "DISABLED_ChildProcess");
        ASSERT_TRUE(child.waitForFinished(30000)) << mode;
        EXPECT_EQ(child.exitCode(), 0) << mode << child.readAllStandardError().constData();
        const auto ledger = ImportLedger::decodeStrict(
            readFile(home.file(".local/share/VantryCapture/imported-scans.json")));
        ASSERT_TRUE(ledger.has_value()) << mode;
        EXPECT_EQ(ledger->imported, keys({"k1", "k2"})) << mode;
    }
}

// The child half of the next test: finds a broken ledger at its first load, which moves
// the file aside and queues the rewrite of the recovered keys; then it quits at once.
TEST(ImportLedgerStoreQuit, DISABLED_CorruptLoadChildProcess)
{
    ASSERT_FALSE(qgetenv("VANTRY_TEST_LEDGER_CHILD").isEmpty());
    writeFile(ImportLedgerStore::fileURL(), R"({"imported":["k1","k2","k)");
    ImportLedgerStore::setWriteHookForTesting([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    ASSERT_EQ(ImportLedgerStore::load().imported.size(), 2);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    ::_exit(0); // skips the exit handlers: only the quit signal drained
}

TEST(ImportLedgerStoreQuit, KeysRecoveredFromABrokenFileSurviveAQuitRightAfterTheLoad)
{
    test::TempHome home;
    QProcess child;
    startChild(child, "corrupt-load", "DISABLED_CorruptLoadChildProcess");
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    // The broken file was moved aside, so the rewrite is the only place the keys are found.
    const auto ledger =
        ImportLedger::decodeStrict(readFile(home.file(".local/share/VantryCapture/imported-scans.json")));
    ASSERT_TRUE(ledger.has_value());
    EXPECT_EQ(ledger->imported, keys({"k1", "k2"}));
}

// The child half of the next test: holds the data folder as the application does, queues a
// ledger write that the writer keeps back, and leaves the scope and ends as main does.
TEST(ImportLedgerStoreQuit, DISABLED_FolderHolderChildProcess)
{
    ASSERT_FALSE(qgetenv("VANTRY_TEST_LEDGER_CHILD").isEmpty());
    {
        DataFolderLock lock(paths::appDataDir());
        ASSERT_EQ(lock.state(), DataFolderLock::State::held);
        lock.holdUntilProcessEnds();
        ImportLedgerStore::setWriteHookForTesting([] {
            std::fputs("writing\n", stdout);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        });
        ImportLedgerStore::record({"k1", "k2"});
    }
    std::exit(0); // the exit handlers drain the write
}

TEST(ImportLedgerStoreQuit, TheDataFolderStaysLockedUntilTheLastQueuedWriteIsOnDisk)
{
    // A start that took the folder while the write was still queued would load the ledger
    // without these keys and rewrite it from its own memory.
    test::TempHome home;
    QProcess child;
    startChild(child, "folder-holder", "DISABLED_FolderHolderChildProcess");
    QByteArray output;
    while (!output.contains("writing\n") && child.waitForReadyRead(30000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("writing\n")) << output.constData() << child.readAllStandardError().constData();

    const QString folder = home.file(".local/share/VantryCapture");
    EXPECT_EQ(DataFolderLock(folder).state(), DataFolderLock::State::heldElsewhere);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    EXPECT_EQ(keysOnDisk(), keys({"k1", "k2"}));
    EXPECT_EQ(DataFolderLock(folder).state(), DataFolderLock::State::held);
}
