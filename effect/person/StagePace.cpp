#include "effect/person/StagePace.h"

#include <algorithm>
#include <cmath>

namespace blazonet::person {

StagePace stagePace(const StageCosts& costs, double framePeriodMs, int followed,
                    double finderRunWork) {
    StagePace pace;
    const double budget = kKeyShareOfFrame * std::max(framePeriodMs, 0.0);
    const double run = costs.netRunMs;
    const double finderRun = costs.finderMsPerGiga * finderRunWork / 1e9;
    if (run <= 0 || finderRun <= 0 || !std::isfinite(budget)) return pace; // not measured yet
    const double finderFloor = finderRun / kFinderRunFrames;
    if (budget < run + finderFloor) return pace;
    pace.headroom = true;
    const int most = std::max(followed, 0) + 1; // everyone, and the whole frame or a Find run
    pace.netRuns = std::clamp(int(std::floor((budget - finderFloor) / run)), 1, most);
    const double finderMs = std::clamp(budget - pace.netRuns * run, finderFloor, finderRun);
    pace.finderWork = finderRunWork * finderMs / finderRun;
    return pace;
}

NewcomerDelay newcomerDelay(const StagePace& pace, double finderRunWork, double sliceWork,
                            double findShare, int readbackFrames) {
    const double perFrame = pace.finderWork + std::max(findShare, 0.0) * sliceWork;
    if (perFrame <= 0 || finderRunWork <= 0) return {1e9, 1e9};
    // A run takes its picture on its first frame and ends runFrames − 1 frames later: someone
    // arriving just after a run began waits for the rest of it and the whole next one.
    const double runFrames = std::max(1.0, std::ceil(finderRunWork / perFrame));
    const double after = readbackFrames + 1.0;
    return {1.5 * (runFrames - 1) + after, 2.0 * (runFrames - 1) + after};
}

} // namespace blazonet::person
