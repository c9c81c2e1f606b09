/*
 * Drives decideStart against a scripted other process on a fake clock, so each waiting case runs
 * instantly and its calls can be counted exactly. start points StartSteps at lambdas that share
 * one time point: sleep and silent hand-overs move it forward, while handOver and takeLock answer
 * from the Other timeline at the current elapsed time.
 */
#include "app/shell/StartDecision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantry;
using namespace std::chrono_literals;
using Forward = SingleInstance::Forward;
using Lock = DataFolderLock::State;

namespace {

// What the other process does over time, on a clock that only the steps move.
struct Other {
    std::chrono::milliseconds answersFrom = std::chrono::milliseconds::max(); // listens and takes hand-overs
    std::chrono::milliseconds listensSilentlyUntil = 0ms;                      // listens, never answers
    // takeLock reports heldElsewhere before this time and held from it on.
    std::chrono::milliseconds holdsLockUntil = 0ms;
    std::chrono::milliseconds silentHandOverCost = 0ms; // an unanswered hand-over waits this long
    // Overrides every timing: the first lock try returns unavailable.
    bool lockUnavailable = false;
};

struct Outcome {
    StartDecision decision;
    int handOvers = 0;
    int lockTries = 0;
    std::chrono::milliseconds elapsed{0};
};

Outcome start(const Other& other)
{
    Outcome run{StartDecision::run};
    // Starts at epoch zero, so elapsed() is the fake time the run has taken so far.
    std::chrono::steady_clock::time_point clock{};
    const auto elapsed = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()); };
    StartSteps steps;
    steps.now = [&] { return clock; };
    steps.sleep = [&](std::chrono::milliseconds wait) { clock += wait; };
    steps.handOver = [&] {
        ++run.handOvers;
        // Answering beats silence, so answersFrom 0ms delivers the first hand-over whatever else
        // is set.
        if (elapsed() >= other.answersFrom)
            return Forward::delivered;
        // A silent listener fails the hand-over and charges its cost to the clock, e.g. 100ms per
        // try until 600ms in the ending-process case.
        if (elapsed() < other.listensSilentlyUntil) {
            clock += other.silentHandOverCost;
            return Forward::failed;
        }
        return Forward::noInstance;
    };
    steps.takeLock = [&] {
        ++run.lockTries;
        if (other.lockUnavailable)
            return Lock::unavailable;
        return elapsed() < other.holdsLockUntil ? Lock::heldElsewhere : Lock::held;
    };
    run.decision = decideStart(steps);
    run.elapsed = elapsed();
    return run;
}

} // namespace

TEST(StartDecision, WaitsAFewSecondsForAProcessThatIsEndingOrStarting)
{
    const auto always = std::chrono::milliseconds::max();
    struct Case {
        std::string what;
        Other other;
        StartDecision expected;
        int handOvers;
        int lockTries;
    };
    // The second case, one hand-over and no lock try, shows that each round tries the hand-over
    // before the lock; so with answersFrom 400ms the third hand-over is delivered after only two
    // lock tries. The never-answering holder stops after two hand-overs costing 3000ms each, at
    // least 6000ms, which is why the bound below allows 3000ms past 5000ms.
    const std::vector<Case> cases = {
        {"nobody runs", {}, StartDecision::run, 1, 1},
        {"the running process takes the hand-over", {.answersFrom = 0ms, .holdsLockUntil = always},
         StartDecision::handedOver, 1, 0},
        {"an ending process still writes its records", {.holdsLockUntil = 1000ms}, StartDecision::run, 6, 6},
        {"an ending process that no longer answers",
         {.listensSilentlyUntil = 600ms, .holdsLockUntil = 900ms, .silentHandOverCost = 100ms},
         StartDecision::run, 5, 5},
        {"a process between taking the folder and listening", {.answersFrom = 400ms, .holdsLockUntil = always},
         StartDecision::handedOver, 3, 2},
        {"a holder that cannot be reached", {.holdsLockUntil = always}, StartDecision::alreadyRunning, 26, 26},
        {"a holder that listens and never answers",
         {.listensSilentlyUntil = always, .holdsLockUntil = always, .silentHandOverCost = 3000ms},
         StartDecision::notAnswered, 2, 2},
        {"a folder whose lock cannot be taken", {.lockUnavailable = true}, StartDecision::folderUnavailable, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome run = start(c.other);
        EXPECT_EQ(run.decision, c.expected);
        EXPECT_EQ(run.handOvers, c.handOvers);
        EXPECT_EQ(run.lockTries, c.lockTries);
        // Patience is a few seconds, whatever each hand-over costs.
        EXPECT_LE(run.elapsed, 5000ms + 3000ms);
    }
}
