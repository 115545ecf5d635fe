#include "effect/person/StageTimer.h"

#include "fx/gl/Gl.h"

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
    GLuint ids[kRing] = {};
    glGenQueries(kRing, ids);
    for (int i = 0; i < kRing; ++i)
        queries[i].id = ids[i];
    if (ids[0] != 0 && glGetError() == GL_NO_ERROR) return true;
    release();
    return false;
}

void StageTimer::release() {
    for (Query& q : queries) {
        if (q.id != 0) {
            GLuint id = q.id;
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
    glBeginQuery(GL_TIME_ELAPSED, q.id);
    q.kind = kind;
    q.work = work;
    active = next;
    next = (next + 1) % kRing;
}

void StageTimer::end() {
    if (active < 0) return;
    glEndQuery(GL_TIME_ELAPSED);
    queries[active].inFlight = true;
    active = -1;
}

void StageTimer::collect() {
    for (Query& q : queries) {
        if (!q.inFlight) continue;
        GLint available = 0;
        glGetQueryObjectiv(q.id, GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(q.id, GL_QUERY_RESULT, &nanoseconds);
        q.inFlight = false;
        const double ms = double(nanoseconds) / 1e6;
        if (q.kind == StageTimed::NetRun)
            smooth(costs.netRunMs, ms);
        else if (q.work > 0)
            smooth(costs.finderMsPerGiga, ms / (q.work / 1e9));
    }
}

} // namespace blazonet::person
