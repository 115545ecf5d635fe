// stage-people: the person key of the built plug-in on the larger outlined set, before (the
// whole-frame key alone) and after it follows people, picture by picture, with totals for the
// part used to tune and the held-out part apart. No test: a measurement, printed as Markdown.
// Usage: stage-people <photo-dir> [case ...]   (photos: scripts/fetch-people-photos.sh)
#include "stage/PluginKey.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace stage;

/// What one key did on a part of the set.
struct Totals {
    int photos = 0, people = 0, found = 0, large = 0, largeFound = 0, goodPhotos = 0;
    double outside = 0;

    void add(const KeyScore& s, const StageCase& c, int frameHeight) {
        ++photos;
        people += int(c.people.size());
        found += s.found;
        outside += s.outside;
        goodPhotos += s.iou >= 0.5;
        for (size_t i = 0; i < c.people.size(); ++i) {
            if (isSmallPerson(c.people[i].outline, frameHeight)) continue;
            ++large;
            largeFound += s.covered[i] >= kFoundShare;
        }
    }
    void print(const char* part, const char* key) const {
        if (photos == 0) return;
        std::printf(
            "| %s | %s | %d | %d of %d | %d of %d (%.0f %%) | %d of %d (%.0f %%) | %.1f %% |\n",
            part, key, photos, found, people, largeFound, large,
            large ? 100.0 * largeFound / large : 0.0, goodPhotos, photos,
            100.0 * goodPhotos / photos, 100 * outside / photos);
    }
};

int smallCount(const StageCase& c, int frameHeight) {
    int n = 0;
    for (const Person& p : c.people)
        n += isSmallPerson(p.outline, frameHeight);
    return n;
}

/// People at least 1/12 of the frame tall that the key found.
int largeFound(const KeyScore& s, const StageCase& c, int frameHeight) {
    int n = 0;
    for (size_t i = 0; i < c.people.size(); ++i)
        n += !isSmallPerson(c.people[i].outline, frameHeight) && s.covered[i] >= kFoundShare;
    return n;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: stage-people <photo-dir> [case ...]\n");
        return 2;
    }
    // A fixed 30 fps frame step: the tracker's timing must not follow how busy the machine is.
    setenv("DUVOD_FIXED_DT", "0.0333333", 1);
    const std::string dir = argv[1];
    const std::set<std::string> only(argv + 2, argv + argc);
    std::string error;
    const std::vector<StageCase> cases = loadPeopleSet(error);
    if (cases.empty()) {
        std::fprintf(stderr, "stage-people: %s\n", error.c_str());
        return 1;
    }
    std::printf(
        "| case | part | kind | people | small | whole frame: IoU | found (≥ 1/12) | outside "
        "| following people: IoU | found (≥ 1/12) | outside |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    Totals before[2], after[2];
    for (const StageCase& c : cases) {
        if (!only.empty() && !only.count(c.name)) continue;
        const Picture p = casePicture(c, dir, error);
        if (p.w == 0) {
            std::fprintf(stderr, "stage-people: %s: %s\n", c.name.c_str(), error.c_str());
            return 1;
        }
        const BeforeAfter m = pluginMattes(p);
        if (m.after.empty()) {
            std::fprintf(stderr, "stage-people: %s: the plug-in did not run\n", c.name.c_str());
            return 1;
        }
        const KeyScore b = scoreOn(m.before, p, c), a = scoreOn(m.after, p, c);
        std::printf("| %s | %s | %s | %zu | %d | %.2f | %d (%d) | %.1f %% | %.2f | %d (%d) | %.1f "
                    "%% |\n",
                    c.name.c_str(), c.heldOut ? "held out" : "tuning", c.kind.c_str(),
                    c.people.size(), smallCount(c, p.h), b.iou, b.found, largeFound(b, c, p.h),
                    100 * b.outside, a.iou, a.found, largeFound(a, c, p.h), 100 * a.outside);
        std::fflush(stdout);
        before[c.heldOut].add(b, c, p.h);
        after[c.heldOut].add(a, c, p.h);
    }
    std::printf("\n| part | key | photos | people found | found of those ≥ 1/12 frame tall "
                "| photos with IoU ≥ 0.5 | mean outside |\n|---|---|---|---|---|---|---|\n");
    const char* parts[2] = {"tuning", "held out"};
    for (int h = 0; h < 2; ++h) {
        before[h].print(parts[h], "whole frame (2 frames)");
        after[h].print(parts[h], "following people (90 frames)");
    }
    return 0;
}
