// stage-light: which normalisation of a window's light lets the person nets key stage light as
// they key daylight. Each candidate (tests/stage/LightNorm.h) on every outlined picture, on
// the double-precision reference of the nets (no GL): the whole frame as the key feeds it, and
// one square crop per person (boxes from the outlines, as the tracker cuts them). Prints a
// Markdown table per path and the means by kind of light, the held-out part apart.
//   stage-light <photo-dir> [case ...]   (photos: scripts/fetch-people-photos.sh)
#include "stage/KeyScore.h"
#include "stage/LightNorm.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include "effect/person/EmbeddedPersonNet.h"
#include "effect/person/MatteSizing.h"
#include "fx/nn/NetModel.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace stage;

// The order of this array fixes the column index k in the table headers and the order of the names
// in the first printed line.
constexpr LightMethod kMethods[] = {LightMethod::None, LightMethod::GreyWorld,
                                    LightMethod::ChannelStretch, LightMethod::GatedGreyWorld};
constexpr int kMethodCount = int(sizeof kMethods / sizeof kMethods[0]);

/// The window through the net with its light normalised by `method`.
refnet::Tensor litAnswer(const fx::nn::NetModel& net, const Picture& p, const Window& win,
                         LightMethod method) {
    // The inside lambda maps input cell (x, y) back to a picture pixel centre, so black padding
    // beyond the picture stays out of the light statistics. For example, with win.x = -50, win.w =
    // 200 and an input 100 wide, cell 10 lands at -50 + 10.5·2 = -29, which is outside.
    refnet::Tensor in = windowInput(p, win, net.input);
    const auto inside = [&](int x, int y) {
        const double px = win.x + (x + 0.5) * win.w / in.shape.w;
        const double py = win.y + (y + 0.5) * win.h / in.shape.h;
        return px >= 0 && py >= 0 && px < p.w && py < p.h;
    };
    // The light parameters come from the sampled cells, and the whole tensor is then adjusted
    // before the net sees it.
    applyLight(in, lightParams(method, gridSamples(in, inside)));
    return runNet(net, in);
}

// Each outline is rasterised in the coordinates of the cut picture, and the matte is compared
// against these masks.
KeyScore score(const std::vector<float>& matte, const Picture& p, const StageCase& c) {
    std::vector<Mask> people;
    for (const Polygon& o : caseOutlines(c))
        people.push_back(rasterise(o, p.w, p.h));
    return scoreKey(keyedPixels(matte, p.w, p.h), people);
}

/// Which light a case is under: relit copies, dark photographs, daylight.
int lightGroup(const StageCase& c) {
    // The relit test comes first, so a relit copy of a dark photograph counts as relit.
    return c.lit ? 0 : c.kind == "dark" ? 1 : 2;
}
const char* kGroupNames[] = {"relit copies", "dark photographs", "daylight"};

// For one (part, path, light) cell, this holds the per-method IoU sums and found counts, plus
// photo and person counts that all methods share.
struct Sums {
    double iou[kMethodCount] = {};
    int found[kMethodCount] = {}, photos = 0, people = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: stage-light <photo-dir> [case ...]\n");
        return 2;
    }
    try {
        const std::string dir = argv[1];
        // Case names after the photo directory filter the run, and an empty set runs every case.
        const std::set<std::string> only(argv + 2, argv + argc);
        std::string error;
        const std::vector<StageCase> cases = loadPeopleSet(error);
        if (cases.empty()) throw std::runtime_error(error);
        // embeddedNet throws on a damaged model, and the catch below reports it.
        const fx::nn::NetModel square = embeddedNet(blazonet::person::PersonNet::Square);
        const fx::nn::NetModel landscape = embeddedNet(blazonet::person::PersonNet::Landscape);
        std::printf("IoU (people found) whole frame | square crops, per method: ");
        for (LightMethod m : kMethods)
            std::printf("%s; ", methodName(m));
        std::printf("\n\n| case | part | light |");
        for (int k = 0; k < kMethodCount; ++k)
            std::printf(" whole %d | crops %d |", k, k);
        std::printf("\n|---|---|---|");
        for (int k = 0; k < kMethodCount; ++k)
            std::printf("---|---|");
        std::printf("\n");
        // The held index is the heldOut bool, and path 0 is the whole frame while path 1 is the
        // square crops.
        Sums sums[2][2][3]; // [held][path][group]
        for (const StageCase& c : cases) {
            if (!only.empty() && !only.count(c.name)) continue;
            const Picture p = casePicture(c, dir, error);
            if (p.w == 0) throw std::runtime_error(error);
            // The whole frame goes to the landscape net when the plug-in's shape rule picks it.
            // Crops are always square, so they use the square net.
            const bool wide =
                blazonet::person::netShapeFor(p.w, p.h) == blazonet::person::NetShape::Landscape;
            const std::vector<Polygon> outlines = caseOutlines(c);
            const int g = lightGroup(c);
            std::printf("| %s | %s | %s |", c.name.c_str(), c.heldOut ? "held out" : "tuning",
                        kGroupNames[g]);
            // Photos and people are counted once per path, outside the method loop, because every
            // method shares them.
            for (int path = 0; path < 2; ++path) {
                Sums& s = sums[c.heldOut][path][g];
                s.photos += 1;
                s.people += int(outlines.size());
            }
            for (int k = 0; k < kMethodCount; ++k) {
                // The window is the picture exactly, so the whole frame is stretched into the net
                // and the paste covers every pixel.
                const Window all{0, 0, double(p.w), double(p.h)};
                std::vector<float> whole(size_t(p.w) * size_t(p.h), 0.0f);
                pasteMax(whole, p.w, p.h, litAnswer(wide ? landscape : square, p, all, kMethods[k]),
                         all);
                std::vector<float> crops(size_t(p.w) * size_t(p.h), 0.0f);
                // Crops that overlap keep the larger value, so one person's crop never lowers
                // another's.
                for (const Polygon& o : outlines) {
                    const Window win = squareWindowAround(o);
                    pasteMax(crops, p.w, p.h, litAnswer(square, p, win, kMethods[k]), win);
                }
                const KeyScore a = score(whole, p, c), b = score(crops, p, c);
                std::printf(" %.2f (%d) | %.2f (%d) |", a.iou, a.found, b.iou, b.found);
                // The two scores are indexed by path so that both update their sums in one loop.
                const KeyScore* both[2] = {&a, &b};
                for (int path = 0; path < 2; ++path) {
                    sums[c.heldOut][path][g].iou[k] += both[path]->iou;
                    sums[c.heldOut][path][g].found[k] += both[path]->found;
                }
            }
            std::printf("\n");
            std::fflush(stdout);
        }
        std::printf("\n| part | path | light | photos | people |");
        for (LightMethod m : kMethods)
            std::printf(" %s: mean IoU | found |", methodName(m));
        std::printf("\n|---|---|---|---|---|");
        for (int k = 0; k < kMethodCount; ++k)
            std::printf("---|---|");
        std::printf("\n");
        const char* paths[2] = {"whole frame", "square crops"};
        for (int h = 0; h < 2; ++h)
            for (int path = 0; path < 2; ++path)
                for (int g = 0; g < 3; ++g) {
                    const Sums& s = sums[h][path][g];
                    // Empty combinations, such as a held-out part with no dark photographs, are
                    // left out of the summary.
                    if (s.photos == 0) continue;
                    std::printf("| %s | %s | %s | %d | %d |", h ? "held out" : "tuning",
                                paths[path], kGroupNames[g], s.photos, s.people);
                    for (int k = 0; k < kMethodCount; ++k)
                        std::printf(" %.3f | %d |", s.iou[k] / s.photos, s.found[k]);
                    std::printf("\n");
                }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stage-light: %s\n", e.what());
        return 1;
    }
}
