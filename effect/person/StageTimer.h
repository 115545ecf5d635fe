#pragma once
// What the stage key's passes cost on this GPU: GPU timestamps (glQueryCounter) before and
// after the tracker's net run and the finder's slice, read back frames later when they are
// available (polled, never waited for), smoothed into StageCosts for StagePace. Timestamps,
// not a GL_TIME_ELAPSED query: a host may be timing the whole frame with one, and those
// cannot nest.
//
// Begin and end one kind before the other.
#include <cstdint>

#include "effect/person/StagePace.h"

namespace blazonet::person {

enum class StageTimed : int { NetRun, Finder };

struct StageTimer {
    static constexpr int kRing = 4;
    struct Query {
        uint32_t id = 0, endId = 0; ///< timestamps before and after
        bool inFlight = false;
        StageTimed kind = StageTimed::NetRun;
        double work = 0; ///< the finder's multiply-adds in it
    };
    Query queries[kRing];
    int next = 0;
    int active = -1; ///< the query begun and not yet ended
    StageCosts costs;

    /// Makes the queries; false (nothing held) when GL cannot.
    bool create();
    void release();
    /// Starts timing `kind`; skipped (no timing this time) while every query is in flight.
    void begin(StageTimed kind, double work = 0);
    void end();
    /// Folds every query whose result is available into `costs`.
    void collect();
};

} // namespace blazonet::person
