/*
 * Picks how a start goes on by polling injected steps: each round tries the hand-over, then the
 * data folder's lock, sleeping one interval between rounds, until a round settles it or the
 * patience would run out.
 */
#include "app/shell/StartDecision.h"

namespace vantry {

StartDecision decideStart(const StartSteps& steps)
{
    const auto started = steps.now();
    // The first round runs at once; only later rounds sleep first.
    for (bool first = true;; first = false) {
        if (!first)
            steps.sleep(steps.interval);
        const SingleInstance::Forward forward = steps.handOver();
        if (forward == SingleInstance::Forward::delivered)
            return StartDecision::handedOver;
        // A listener that does not answer may be a process on its way out: the lock tells.
        switch (steps.takeLock()) {
        case DataFolderLock::State::held:
            return StartDecision::run;
        case DataFolderLock::State::unavailable:
            return StartDecision::folderUnavailable;
        case DataFolderLock::State::heldElsewhere:
            break;
        }
        // Stops when another interval would pass the patience: with 5000 and 200, a round ending
        // at 4850 ms stops. A failed hand-over then gives notAnswered, any other result
        // alreadyRunning.
        if (steps.now() - started + steps.interval > steps.patience)
            return forward == SingleInstance::Forward::failed ? StartDecision::notAnswered
                                                              : StartDecision::alreadyRunning;
    }
}

} // namespace vantry
