#include "DesktopSession.h"
#include "platform/DataFolderLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vantry::test;

namespace {

// The demo catalogue cut down to a batch the suite can afford: a few cards with a strip, one
// found by name only among two printings (needs review) with its reprint, and the multi-feed.
QString smallCatalogue(const QTemporaryDir& dir)
{
    QFile source(QStringLiteral(VANTRY_E2E_CATALOGUE));
    if (!source.open(QIODevice::ReadOnly))
        return {};
    QByteArray kept;
    int strip = 0;
    bool nameOnly = false;
    QByteArray nameOnlyTitle;
    for (const QByteArray& line : source.readAll().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (line.startsWith('#') || f.size() < 5)
            continue;
        const QByteArray look = f.value(5);
        bool keep = false;
        if ((look == "modern" || look == "classic") && strip < 3)
            keep = ++strip > 0;
        else if (look == "nostrip" && !nameOnly)
            keep = nameOnly = true, nameOnlyTitle = f[1];
        else if (look.isEmpty() && !nameOnlyTitle.isEmpty() && f[1] == nameOnlyTitle)
            keep = true;
        else if (look == "multifeed")
            keep = true;
        if (keep)
            kept += line + '\n';
    }
    const QString path = dir.filePath(QStringLiteral("catalogue.tsv"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(kept) != kept.size())
        return {};
    return path;
}

QJsonObject tokenFile(const DesktopSession& desktop)
{
    QFile f(desktop.dataFolder() + QStringLiteral("/auth.json"));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

} // namespace

// A stand-in with the small catalogue and its scans, and a fresh profile; skipped without an X server.
class CaptureRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString reason = DesktopSession::unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << "no X server for the end-to-end run: " << reason.toStdString();
        const QString catalogue = smallCatalogue(work);
        ASSERT_FALSE(catalogue.isEmpty());
        ASSERT_TRUE(desktop.prepare(catalogue)) << desktop.error().toStdString();
    }

    QTemporaryDir work;
    DesktopSession desktop;
};

TEST_F(CaptureRun, SignsInThroughTheBrowserAndStaysSignedInAfterARestart)
{
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();

    const auto signIn = desktop.waitForName(QStringLiteral("Continue with Google"));
    ASSERT_TRUE(signIn) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.click(*signIn)) << desktop.error().toStdString();
    // The browser approved the stand-in's page; the callback reached the running application.
    ASSERT_TRUE(desktop.waitForName(QStringLiteral("New batch tab"))) << desktop.diagnostics().toStdString();
    const QJsonObject tokens = tokenFile(desktop);
    EXPECT_FALSE(tokens.value("vantry.capture.accessToken").toString().isEmpty());
    EXPECT_FALSE(tokens.value("vantry.capture.refreshToken").toString().isEmpty());
    for (const ProbedWidget& w : desktop.widgets())
        EXPECT_NE(w.name, QStringLiteral("Continue with Google")) << "the sign-in screen is still shown";

    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    // The stored tokens open the capture window straight away.
    ASSERT_TRUE(desktop.waitForName(QStringLiteral("New batch tab"))) << desktop.diagnostics().toStdString();
    for (const ProbedWidget& w : desktop.widgets())
        EXPECT_NE(w.name, QStringLiteral("Continue with Google"));
    EXPECT_EQ(tokenFile(desktop), tokens);
}

namespace {

QJsonArray jsonArray(const QString& path, const char* key = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    return key ? doc.object().value(QLatin1String(key)).toArray() : doc.array();
}

// Clicks "Import Folder" and waits until the batch is read: the button is enabled again and the
// footer says what it holds.
bool importFolder(DesktopSession& desktop)
{
    const auto button = desktop.waitForName(QStringLiteral("Import Folder"));
    if (!button || !desktop.click(*button))
        return false;
    // The button is disabled while the scans are read; enabled again when they are.
    desktop.waitFor([](const ProbedWidget& w) { return w.name == QStringLiteral("Import Folder") && !w.enabled; }, 10);
    return desktop.waitForName(QStringLiteral("Import Folder"), 300).has_value();
}

// Presses "Import to Vantry" and answers the application's question, if it asks one.
bool requestImport(DesktopSession& desktop)
{
    const auto import = desktop.waitForName(QStringLiteral("Import to Vantry"));
    if (!import || !desktop.click(*import))
        return false;
    if (const auto confirm = desktop.waitFor(
            [](const ProbedWidget& w) { return w.className == "QPushButton" && w.name == "Import"; },
            5))
        return desktop.click(*confirm);
    return true;
}

// Opens the batch of the scan folder in a window large enough for its rows.
bool openBatch(DesktopSession& desktop)
{
    return desktop.waitForName(QStringLiteral("Import Folder")) &&
           desktop.resizeWindow(QStringLiteral("Vantry Capture"), 1400, 1100) && importFolder(desktop);
}

std::function<bool(const ProbedWidget&)> summary(const QString& start)
{
    return [start](const ProbedWidget& w) { return w.object == "footerSecondText" && w.text.startsWith(start); };
}

} // namespace

TEST_F(CaptureRun, ImportsTheDemoScansAfterReviewIntoABinAndNeverTwice)
{
    ASSERT_TRUE(desktop.signInWithoutBrowser()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();

    ASSERT_TRUE(openBatch(desktop)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed · 2 to review")), 10))
        << desktop.diagnostics().toStdString();
    // The card printed without a strip is found by name among two printings: the user picks one.
    const auto list = desktop.waitForName(QStringLiteral("Review list"));
    ASSERT_TRUE(list);
    const auto pick = desktop.scrollTo(*list, [](const ProbedWidget& w) {
        return w.name.startsWith(QStringLiteral("Confirm Kestrel Lantern")) && w.enabled;
    });
    ASSERT_TRUE(pick) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.click(*pick));
    ASSERT_TRUE(desktop.waitFor(summary(QStringLiteral("4 confirmed · 1 to review")), 10))
        << desktop.diagnostics().toStdString();

    const auto bin = desktop.waitForName(QStringLiteral("Bin"));
    ASSERT_TRUE(bin);
    // The field starts with a bin named after the scan folder: replace it.
    ASSERT_TRUE(desktop.click(*bin));
    ASSERT_TRUE(desktop.pressKey(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(desktop.typeText(QStringLiteral("E2E1")));
    ASSERT_TRUE(desktop.waitFor([](const ProbedWidget& w) { return w.name == "Bin" && w.text == "E2E1"; }, 10))
        << desktop.diagnostics().toStdString();

    ASSERT_TRUE(requestImport(desktop)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitFor([](const ProbedWidget& w) { return w.name.contains(QStringLiteral("Imported")); }, 120))
        << desktop.diagnostics().toStdString();

    // What the stand-in stored, what the application recorded, and what the folder says.
    const QStringList stored = desktop.inventory();
    ASSERT_FALSE(stored.isEmpty()) << desktop.diagnostics().toStdString();
    QStringList names;
    for (const QString& line : stored) {
        const QStringList f = line.split(u'\t');
        ASSERT_EQ(f.size(), 8) << line.toStdString();
        EXPECT_EQ(f[0], "E2E1") << line.toStdString();
        names << f[7];
    }
    EXPECT_TRUE(names.contains("Kestrel Lantern")) << names.join(", ").toStdString();
    const QJsonArray manifest = jsonArray(desktop.scanFolder() + "/vantry-scan-manifest.json", "entries");
    EXPECT_EQ(manifest.size(), stored.size());
    for (const QJsonValue& e : manifest)
        EXPECT_EQ(e.toObject().value("binId").toString(), "E2E1");
    // Each imported scan leaves its keys (file, pixel and identity hashes) in the ledger.
    EXPECT_GE(jsonArray(desktop.dataFolder() + "/imported-scans.json", "imported").size(), manifest.size());

    // A second run over the same folder finds every imported scan in the ledger.
    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(importFolder(desktop)) << desktop.diagnostics().toStdString();
    for (const ProbedWidget& w : desktop.named(QStringLiteral("Confirm ")))
        EXPECT_FALSE(w.name.startsWith("Confirm Kestrel Lantern")) << "an imported scan came back";
    EXPECT_EQ(desktop.inventory(), stored);
}

TEST_F(CaptureRun, AnImportTheServiceNeverReceivedRecordsNothingAndWorksOnceItIsBack)
{
    ASSERT_TRUE(desktop.signInWithoutBrowser()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(openBatch(desktop)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed")), 10)) << desktop.diagnostics().toStdString();

    desktop.killStandIn();
    ASSERT_TRUE(requestImport(desktop));
    ASSERT_TRUE(desktop.waitFor([](const ProbedWidget& w) { return w.text.startsWith(QStringLiteral("Import failed")); }, 120))
        << desktop.diagnostics().toStdString();
    // The banner names the service, says nothing was imported and the batch is kept, and what to do.
    EXPECT_TRUE(desktop.waitFor(
        [](const ProbedWidget& w) {
            return w.text.startsWith(QStringLiteral("The Vantry inventory service could not be reached (")) &&
                   w.text.contains(QStringLiteral("Nothing was imported, and the batch is kept. Check the network"));
        },
        5))
        << desktop.diagnostics().toStdString();
    EXPECT_TRUE(jsonArray(desktop.dataFolder() + "/imported-scans.json", "imported").isEmpty());
    EXPECT_FALSE(QFile::exists(desktop.scanFolder() + "/vantry-scan-manifest.json"));
    EXPECT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed")), 5)) << "the confirmed rows are kept";

    ASSERT_TRUE(desktop.restartStandIn()) << desktop.error().toStdString();
    ASSERT_TRUE(requestImport(desktop));
    ASSERT_TRUE(desktop.waitFor([](const ProbedWidget& w) { return w.name.contains(QStringLiteral("Imported")); }, 120))
        << desktop.diagnostics().toStdString();
    EXPECT_EQ(desktop.inventory().size(), 3);
    EXPECT_EQ(jsonArray(desktop.scanFolder() + "/vantry-scan-manifest.json", "entries").size(), 3);
}

TEST_F(CaptureRun, ASigtermRightAfterTheServiceImportedLeavesNothingToImportAgain)
{
    ASSERT_TRUE(desktop.signInWithoutBrowser()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(openBatch(desktop)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed")), 10)) << desktop.diagnostics().toStdString();

    ASSERT_TRUE(requestImport(desktop)) << desktop.diagnostics().toStdString();
    // The moment the service has stored the cards, the session ends (a logout).
    QStringList stored;
    for (int i = 0; i < 600 && stored.isEmpty(); ++i)
        stored = desktop.inventory();
    ASSERT_EQ(stored.size(), 3) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.terminateApplication()) << desktop.error().toStdString() << desktop.diagnostics().toStdString();

    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(importFolder(desktop)) << desktop.diagnostics().toStdString();
    // Only the two cards that were never confirmed come back.
    EXPECT_TRUE(desktop.waitFor(summary(QStringLiteral("0 confirmed · 2 to review")), 10))
        << desktop.diagnostics().toStdString();
    EXPECT_EQ(desktop.inventory(), stored);
    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString();
}

// Quit asks while confirmed cards are not imported (Cancel keeps them, Quit ends cleanly); a
// SIGTERM, which nobody can answer, quits without asking.
TEST_F(CaptureRun, QuitAsksWhileConfirmedCardsAreNotImportedAndASigtermDoesNot)
{
    ASSERT_TRUE(desktop.signInWithoutBrowser()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(openBatch(desktop)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed")), 10)) << desktop.diagnostics().toStdString();
    // Ctrl+Q until the question shows (a key can reach the window before it is active again).
    auto askToQuit = [&](const QString& button) -> std::optional<ProbedWidget> {
        for (int attempt = 0; attempt < 3; ++attempt) {
            desktop.pressQuit();
            if (auto found = desktop.waitFor(
                    [button](const ProbedWidget& w) {
                        return w.object == "alertButton" && w.name == button &&
                               w.window.startsWith("Quit with 3 cards not imported?");
                    },
                    5))
                return found;
        }
        return std::nullopt;
    };
    const auto cancel = askToQuit(QStringLiteral("Cancel"));
    ASSERT_TRUE(cancel) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.click(*cancel));
    EXPECT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed")), 10)) << "the batch is kept";

    const auto quit = askToQuit(QStringLiteral("Quit"));
    ASSERT_TRUE(quit) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.click(*quit));
    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString();

    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(openBatch(desktop)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitFor(summary(QStringLiteral("3 confirmed")), 10)) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.terminateApplication()) << desktop.error().toStdString() << desktop.diagnostics().toStdString();
}

// A start on the same data folder that cannot reach the running process (started with another
// runtime folder, or after the running one's socket was removed) says so and ends instead of
// running beside it; the running one keeps working.
TEST_F(CaptureRun, ASecondStartThatCannotReachTheRunningOneEndsWithoutRunningBesideIt)
{
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.waitForName(QStringLiteral("Continue with Google"))) << desktop.diagnostics().toStdString();

    const QString otherRuntime = work.filePath(QStringLiteral("run-elsewhere"));
    ASSERT_TRUE(QDir().mkpath(otherRuntime));
    QFile::setPermissions(otherRuntime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    struct Case {
        QString what;
        QHash<QString, QString> environment;
        bool removeSocket = false;
    };
    // The widget probe's socket is the running one's.
    const std::vector<Case> cases = {
        {"another runtime folder", {{"XDG_RUNTIME_DIR", otherRuntime}, {"VANTRY_WIDGET_PROBE", ""}}},
        {"the socket removed", {{"VANTRY_WIDGET_PROBE", ""}}, true},
    };
    const QString said = QStringLiteral("Vantry Capture is already running with the data folder ") + desktop.dataFolder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        if (c.removeSocket)
            ASSERT_TRUE(QFile::remove(desktop.runtimeFolder() + QStringLiteral("/vantry-capture.socket")));
        const std::unique_ptr<QProcess> second = desktop.startAnotherApplication(c.environment);
        QString output;
        const QDeadlineTimer deadline(20'000);
        while (!output.contains(said) && !deadline.hasExpired() && second->state() != QProcess::NotRunning) {
            second->waitForReadyRead(200);
            output += QString::fromLocal8Bit(second->readAll());
        }
        EXPECT_TRUE(output.contains(said)) << output.toStdString();
        // It says so in a window too, and ends once that is closed.
        EXPECT_TRUE(desktop.pressKeyInWindow(QStringLiteral("Vantry Capture is already running."), QStringLiteral("Return")))
            << desktop.error().toStdString();
        if (!second->waitForFinished(10'000)) {
            second->kill();
            second->waitForFinished(5000);
            ADD_FAILURE() << "the second start kept running: " << QString::fromLocal8Bit(second->readAll()).toStdString();
            continue;
        }
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 1);
        EXPECT_TRUE(desktop.waitForName(QStringLiteral("Continue with Google"), 5)) << desktop.diagnostics().toStdString();
    }

    // Only the first start wrote to the diagnostic log; it still quits cleanly.
    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString();
    QFile log(desktop.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("=== app launched ==="), 1);
}

// Quitting and starting again at once runs the new start: one that finds the process before it
// still ending (answering no more, its data folder not yet let go) waits for it instead of
// saying it is already running.
TEST_F(CaptureRun, QuitAndStartAgainAtOnceRunsWithoutARefusal)
{
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    ASSERT_TRUE(desktop.waitForName(QStringLiteral("Continue with Google"))) << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.quitAndStartAgainAtOnce()) << desktop.error().toStdString() << desktop.diagnostics().toStdString();
    ASSERT_TRUE(desktop.waitForName(QStringLiteral("Continue with Google"))) << desktop.diagnostics().toStdString();

    // An ending process whose last record writes take a while: here the test holds the folder for it.
    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString() << desktop.diagnostics().toStdString();
    auto ending = std::make_unique<vantry::DataFolderLock>(desktop.dataFolder());
    ASSERT_EQ(ending->state(), vantry::DataFolderLock::State::held);
    ASSERT_TRUE(desktop.startApplication()) << desktop.error().toStdString();
    QThread::msleep(2000);
    ending.reset();
    ASSERT_TRUE(desktop.waitForName(QStringLiteral("Continue with Google"))) << desktop.diagnostics().toStdString();

    ASSERT_TRUE(desktop.quitApplication()) << desktop.error().toStdString() << desktop.diagnostics().toStdString();
    const QString output = desktop.diagnostics();
    EXPECT_FALSE(output.contains(QStringLiteral("already running"))) << output.toStdString();
    QFile log(desktop.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("=== app launched ==="), 3);
}
