/*
 * Tests SingleInstance, the guard that lets one running process receive the callback URLs and
 * activation requests of later starts over a local socket. The static forward() blocks, so the
 * helper below runs it on a worker thread while the test thread's event loop lets the listening
 * instance accept, read and answer. QSignalSpy records urlReceived and activationRequested. The
 * tests cover a stale socket file, a second listener, a socket given up by stopListening(), a
 * listener that never confirms, peer limits with idle closing on a virtual clock, command-line
 * parsing, and a socket owned by another user.
 */
#include "platform/SingleInstance.h"
#include "platform/VirtualDelayScheduler.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

#include <csignal>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantry;

namespace {

// Runs the blocking hand-off of a second process on a thread of its own while this thread's
// event loop serves the running instance.
SingleInstance::Forward forwardFromAnotherThread(const QString& name, const QUrl& url, int timeoutMs = 3000)
{
    // Atomic because the worker thread sets it while this thread polls it.
    std::atomic<bool> done{false};
    SingleInstance::Forward result = SingleInstance::Forward::failed;
    // The lambda captures result and done by reference; they stay in scope because wait() joins
    // the thread before the function returns.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        result = SingleInstance::forward(name, url, timeoutMs);
        done = true;
    }));
    thread->start();
    // qWaitFor spins this thread's event loop, so the running instance can answer the worker. A
    // blocking wait here would leave forward() without a reply until its own timeout ran out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    thread->wait();
    return result;
}

} // namespace

TEST(SingleInstance, ASecondProcessHandsItsCallbackToTheRunningOne)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance.socket");
    SingleInstance running(name);
    ASSERT_TRUE(running.listen());
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    QSignalSpy activations(&running, &SingleInstance::activationRequested);

    // The %2B in the code checks that percent-encoding survives the hand-off byte for byte (the
    // toEncoded comparison), not only as a decoded URL.
    const QUrl callback("vantrycapture://auth?code=a%2Bb&state=0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(forwardFromAnotherThread(name, callback), SingleInstance::Forward::delivered);
    // The signal may already have come while qWaitFor spun the loop, and wait() only waits for a
    // new emission, so the count is checked first.
    ASSERT_TRUE(urls.count() == 1 || urls.wait(2000));
    EXPECT_EQ(urls.at(0).at(0).toUrl(), callback);
    EXPECT_EQ(urls.at(0).at(0).toUrl().toEncoded(), callback.toEncoded());

    // Started again without a URL: the running one is asked to come forward.
    EXPECT_EQ(forwardFromAnotherThread(name, QUrl()), SingleInstance::Forward::delivered);
    EXPECT_TRUE(activations.count() == 1 || activations.wait(2000));
    // A hand-off without a URL emits only activationRequested, so urls keeps its single entry.
    EXPECT_EQ(urls.count(), 1);
}

TEST(SingleInstance, WithoutARunningInstanceThisProcessBecomesIt)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance.socket");
    EXPECT_EQ(SingleInstance::forward(name, QUrl("vantrycapture://auth?code=x"), 500),
              SingleInstance::Forward::noInstance);

    // A socket file left behind by a crashed process does not block the next start.
    QFile stale(name);
    // An empty regular file at the socket path stands for what a crashed process leaves.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // Still noInstance and not failed: nothing can accept a connection at that path.
    EXPECT_EQ(SingleInstance::forward(name, QUrl(), 500), SingleInstance::Forward::noInstance);
    SingleInstance running(name);
    EXPECT_TRUE(running.listen());
    EXPECT_EQ(forwardFromAnotherThread(name, QUrl()), SingleInstance::Forward::delivered);
}

TEST(SingleInstance, ALaterStartNeverTakesTheSocketOfARunningInstance)
{
    // Two starts that both found nobody listening: the one that listens first stays reachable.
    QTemporaryDir dir;
    const QString name = dir.filePath("instance.socket");
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    SingleInstance second(name);
    // The second listen fails without taking over the path, so the forward below still reaches
    // first.
    EXPECT_FALSE(second.listen());

    QSignalSpy urls(&first, &SingleInstance::urlReceived);
    const QUrl callback("vantrycapture://auth?code=c&state=S");
    EXPECT_EQ(forwardFromAnotherThread(name, callback), SingleInstance::Forward::delivered);
    EXPECT_TRUE(urls.count() == 1 || urls.wait(2000));
}

TEST(SingleInstance, AProcessThatIsEndingAnswersNoMoreStartsAndLeavesTheSocketToTheNext)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance.socket");
    SingleInstance ending(name);
    ASSERT_TRUE(ending.listen());
    // stopListening() removes the socket file, so a later start finds nobody and listens itself.
    ending.stopListening();
    // Nobody takes the URL: the start waits for the data folder instead of handing it over.
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(forwardFromAnotherThread(name, QUrl("vantrycapture://auth?code=x"), 500),
              SingleInstance::Forward::noInstance);

    SingleInstance next(name);
    ASSERT_TRUE(next.listen());
    QSignalSpy urls(&next, &SingleInstance::urlReceived);
    EXPECT_EQ(forwardFromAnotherThread(name, QUrl("vantrycapture://auth?code=y")), SingleInstance::Forward::delivered);
    EXPECT_TRUE(urls.count() == 1 || urls.wait(2000));
}

TEST(SingleInstance, AListenerThatNeverConfirmsIsAFailureNotADelivery)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("instance.socket");
    QLocalServer silent;
    // A bare QLocalServer accepts the connection but never writes the confirmation, so after 200
    // ms forward() reports failed.
    ASSERT_TRUE(silent.listen(name));
    EXPECT_EQ(forwardFromAnotherThread(name, QUrl("vantrycapture://auth?code=x"), 200), SingleInstance::Forward::failed);
}

TEST(SingleInstance, PeersAreClosedAfterTheirMessageWhenIdleAndPastTheLimit)
{
    using namespace std::chrono_literals;
    QTemporaryDir dir;
    const QString name = dir.filePath("instance.socket");
    VirtualDelayScheduler clock;
    // Five seconds of idle time and at most four open peers, per what the test checks below; the
    // virtual clock lets the idle time pass without real waiting.
    SingleInstance running(name, clock, {5s, 4});
    ASSERT_TRUE(running.listen());
    QSignalSpy urls(&running, &SingleInstance::urlReceived);
    auto closed = [](const QLocalSocket& s) { return s.state() == QLocalSocket::UnconnectedState; };

    // A peer that has handed over its line is answered, then closed.
    QLocalSocket talker;
    talker.connectToServer(name);
    ASSERT_TRUE(talker.waitForConnected(2000));
    // The protocol is one URL line ending in a newline; the instance replies "ok\n" and closes.
    talker.write("vantrycapture://auth?code=x&state=S\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed(talker); }, 5000));
    // The reply stays buffered on the closed socket, so readAll() still returns it.
    EXPECT_EQ(talker.readAll(), "ok\n");
    EXPECT_EQ(urls.count(), 1);
    EXPECT_EQ(running.openPeerCount(), 0);

    // Twenty peers that say nothing: no more than the limit stay open (the oldest go first)...
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(name);
    }
    auto closedCount = [&] { return int(std::count_if(idle.begin(), idle.end(), [&](auto& s) { return closed(*s); })); };
    // With a limit of four, 20 - 4 = 16 silent peers are closed, and oldest-first means indices 0
    // to 15.
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount() == 16; }, 5000)) << closedCount();
    for (int i = 16; i < 20; ++i)
        EXPECT_FALSE(closed(*idle[i])) << i;
    EXPECT_EQ(running.openPeerCount(), 4);
    // ...a real hand-off still gets through...
    EXPECT_EQ(forwardFromAnotherThread(name, QUrl("vantrycapture://auth?code=y&state=S")),
              SingleInstance::Forward::delivered);
    EXPECT_TRUE(urls.count() == 2 || urls.wait(2000));
    // ...and after the idle time none is left.
    clock.advance(5s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedCount() == 20; }, 5000)) << closedCount();
    // The instance's count may drop only once its side handles the disconnect, so it is polled
    // separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return running.openPeerCount() == 0; }, 2000));
}

TEST(SingleInstance, UrlArgument)
{
    struct Case {
        QStringList arguments;
        std::optional<QUrl> url;
    };
    // The first argument is the program name and is never taken as the URL; other options are
    // skipped, and a URL with another scheme gives none.
    const std::vector<Case> cases = {
        {{"vantry-capture"}, std::nullopt},
        {{"vantry-capture", "--verbose", "vantrycapture://auth?code=1&state=S"}, QUrl("vantrycapture://auth?code=1&state=S")},
        {{"vantry-capture", "https://x.test/?code=1"}, std::nullopt},
        {{"vantrycapture://auth?code=0"}, std::nullopt}, // the program name itself is not an argument
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleInstance::urlArgument(c.arguments, "vantrycapture"), c.url) << c.arguments.join(' ').toStdString();
}

TEST(SingleInstance, NeverHandsTheUrlToAnotherUsersProcess)
{
    // Only root can switch the child to another user id.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to start a process as another user";
    // A shared folder, as the runtime folder's fallback is, where another user listens first.
    QTemporaryDir dir;
    // Mode 01777 is world-writable with the sticky bit, so the child as another user can bind
    // inside it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 01777), 0);
    const QByteArray name = QFile::encodeName(dir.filePath("instance.socket"));
    // The child writes one byte to this pipe once it listens, so forward() never runs before the
    // bind.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user's listener that takes everything and confirms it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        // Plain POSIX calls, with no Qt event loop in the forked child.
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most one byte less than the buffer keeps the terminator left by the zeroed
        // address.
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        // Mode 0777 on the socket keeps file permissions from being what stops the parent from
        // connecting.
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(name.constData(), 0777) != 0 || ::listen(server, 4) != 0)
            ::_exit(4);
        (void)::write(ready[1], "r", 1);
        // Accepts every peer, reads whatever comes and confirms it, so a forward() that talked to
        // it would count as delivered.
        for (;;) {
            const int peer = ::accept(server, nullptr, nullptr);
            char buffer[512];
            (void)::read(peer, buffer, sizeof buffer);
            (void)::write(peer, "ok\n", 3);
            ::close(peer);
        }
    }
    ::close(ready[1]);
    char byte = 0;
    // If the child exits early (failed setuid, bind or listen), the pipe's write end closes and
    // read returns 0, so listening is false.
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);

    // The child is killed and reaped before the assertions, since a failing ASSERT returns at once
    // and would leave it running.
    const SingleInstance::Forward result =
        listening ? SingleInstance::forward(QString::fromLocal8Bit(name), QUrl("vantrycapture://auth?code=x&state=S"), 500)
                  : SingleInstance::Forward::failed;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(listening);
    // A socket owned by another user counts as no instance, so this process would start on its
    // own.
    EXPECT_EQ(result, SingleInstance::Forward::noInstance);
}
