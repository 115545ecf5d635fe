#include "effect/person/StageTimer.h"

#include "fx/gl/Gl.h"

#include <initializer_list>

namespace blazonet::person {

namespace {

// Each new measure moves the smoothed cost a quarter of the way: a few frames follow a change
// in load, one slow frame does not swing the pace.
constexpr double kSmoothing = 0.25;

void smooth(double& value, double measured) {
    value = value > 0 ? value + kSmoothing * (measured - value) : measured;
}

} // namespace

bool StageTimer::create() {
    release();
    GLuint ids[2 * kRing] = {};
    glGenQueries(2 * kRing, ids);
    bool made = glGetError() == GL_NO_ERROR;
    for (int i = 0; i < kRing; ++i) {
        queries[i].id = ids[2 * i];
        queries[i].endId = ids[2 * i + 1];
        made = made && ids[2 * i] != 0 && ids[2 * i + 1] != 0;
    }
    if (made) return true;
    release();
    return false;
}

void StageTimer::release() {
    for (Query& q : queries) {
        for (uint32_t name : {q.id, q.endId}) {
            if (name == 0) continue;
            GLuint id = name;
            glDeleteQueries(1, &id);
        }
        q = Query{};
    }
    next = 0;
    active = -1;
    costs = StageCosts{};
}

void StageTimer::begin(StageTimed kind, double work) {
    Query& q = queries[next];
    if (q.id == 0 || q.inFlight || active >= 0) return;
    glQueryCounter(q.id, GL_TIMESTAMP);
    q.kind = kind;
    q.work = work;
    active = next;
    next = (next + 1) % kRing;
}

void StageTimer::end() {
    if (active < 0) return;
    glQueryCounter(queries[active].endId, GL_TIMESTAMP);
    queries[active].inFlight = true;
    active = -1;
}

void StageTimer::collect() {
    for (Query& q : queries) {
        if (!q.inFlight) continue;
        GLint available = 0;
        glGetQueryObjectiv(q.endId, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue; // the later one: the earlier is then available too
        GLuint64 before = 0, after = 0;
        glGetQueryObjectui64v(q.id, GL_QUERY_RESULT, &before);
        glGetQueryObjectui64v(q.endId, GL_QUERY_RESULT, &after);
        q.inFlight = false;
        if (after <= before) continue; // no time told: nothing learnt
        const double ms = double(after - before) / 1e6;
        if (q.kind == StageTimed::NetRun)
            smooth(costs.netRunMs, ms);
        else if (q.work > 0)
            smooth(costs.finderMsPerGiga, ms / (q.work / 1e9));
    }
}

} // namespace blazonet::person
