#pragma once

#include "platform/DataFolderLock.h"
#include "platform/SingleInstance.h"

#include <chrono>
#include <functional>

namespace vantry {

// What a start does before it opens anything: hand over to the running process, take the data
// folder, or end.
enum class StartDecision {
    run,               // this process holds the data folder
    handedOver,        // the running process took the URL: end with status 0
    notAnswered,       // a process listens, holds the folder and never answered: end with status 1
    alreadyRunning,    // another process holds the folder and cannot be reached
    folderUnavailable, // the folder's lock cannot be taken at all
};

struct StartSteps {
    std::function<SingleInstance::Forward()> handOver;
    // Tries the data folder's lock once, without waiting.
    std::function<DataFolderLock::State()> takeLock;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
    // A process that is ending holds the folder until its last record write is on disk and no
    // longer answers; one that has just started holds it before it listens. Either lets go or
    // answers within this while.
    std::chrono::milliseconds patience{5000};
    std::chrono::milliseconds interval{200};
};

// Tries the hand-over, then the lock, and again both every interval while the lock is held
// elsewhere and nobody takes the hand-over, until the patience runs out.
StartDecision decideStart(const StartSteps& steps);

} // namespace vantry
