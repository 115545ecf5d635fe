// stage-measure: the person key's reach on the outlined photographs, with the double-precision
// reference of the nets (no GL): the whole frame stretched into the net as the key does today,
// and one square crop per person (boxes from the outlines) pasted back by maximum.
//   stage-measure [photo-dir]      (default: the build's stage-photos folder)
// Prints a Markdown table; exit 1 with a message when a photograph or model cannot be had.
#include "stage/KeyScore.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include "effect/person/EmbeddedPersonNet.h"
#include "effect/person/MatteSizing.h"
#include "fx/nn/NetModel.h"
#include "support/Paths.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

stage::KeyScore score(const std::vector<float>& matte, const stage::Picture& p,
                      const std::vector<stage::Polygon>& outlines) {
    std::vector<stage::Mask> people;
    for (const stage::Polygon& o : outlines)
        people.push_back(stage::rasterise(o, p.w, p.h));
    return stage::scoreKey(stage::keyedPixels(matte, p.w, p.h), people);
}

std::string cell(const stage::KeyScore& s, size_t people) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f | %d/%zu | %.1f %%", s.iou, s.found, people,
                  100 * s.outside);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const std::string dir =
        argc > 1 ? argv[1] : std::string(testsupport::binaryDir()) + "/stage-photos";
    try {
        std::string error;
        const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
        if (cases.empty()) throw std::runtime_error(error);
        const fx::nn::NetModel square = stage::embeddedNet(blazonet::person::PersonNet::Square);
        const fx::nn::NetModel landscape =
            stage::embeddedNet(blazonet::person::PersonNet::Landscape);
        std::printf("| case | kind | people | whole frame: IoU | found | outside | square crops: "
                    "IoU | found | outside | 3-row tiles: IoU | found | outside | tile regions "
                    "cropped: IoU | found | outside | regions |\n"
                    "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
        int total = 0, foundWhole = 0, foundCrops = 0, foundTiles = 0, foundRegions = 0;
        for (const stage::StageCase& c : cases) {
            const stage::Picture p = stage::casePicture(c, dir, error);
            if (p.w == 0) throw std::runtime_error(error);
            const std::vector<stage::Polygon> outlines = stage::caseOutlines(c);
            const bool wide =
                blazonet::person::netShapeFor(p.w, p.h) == blazonet::person::NetShape::Landscape;
            const stage::KeyScore whole =
                score(stage::wholeFrameMatte(wide ? landscape : square, p), p, outlines);
            const stage::KeyScore crops = score(stage::cropMatte(square, p, outlines), p, outlines);
            const std::vector<float> tiled = stage::tiledMatte(square, p);
            const stage::KeyScore tiles = score(tiled, p, outlines);
            // No oracle: the tiles' keyed regions at least 1/12 of the frame tall, each cut
            // out again at its own scale.
            const std::vector<stage::Polygon> regions =
                stage::keyedRegions(stage::keyedPixels(tiled, p.w, p.h).v, p.w, p.h, p.h / 12);
            const stage::KeyScore cut = score(stage::cropMatte(square, p, regions), p, outlines);
            std::printf("| %s | %s | %zu | %s | %s | %s | %s | %zu |\n", c.name.c_str(),
                        c.kind.c_str(), outlines.size(), cell(whole, outlines.size()).c_str(),
                        cell(crops, outlines.size()).c_str(), cell(tiles, outlines.size()).c_str(),
                        cell(cut, outlines.size()).c_str(), regions.size());
            std::fflush(stdout);
            total += int(outlines.size());
            foundWhole += whole.found;
            foundCrops += crops.found;
            foundTiles += tiles.found;
            foundRegions += cut.found;
        }
        std::printf("\npeople found: whole frame %d of %d, square crops %d of %d, tiles %d of %d, "
                    "tile regions cropped %d of %d\n",
                    foundWhole, total, foundCrops, total, foundTiles, total, foundRegions, total);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stage-measure: %s\n", e.what());
        return 1;
    }
}
