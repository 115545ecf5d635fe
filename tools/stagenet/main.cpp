// stagenet: measurements on the outlined photographs (tests/stage) with the double-precision
// reference of converted nets.
//   stagenet masks <pose_landmark.tflite> <photo-dir> [case...]
//     the per-person crops through the square selfie net and through the body mask of a
//     MediaPipe pose-landmark model (through a final logistic), with each net's multiply-adds
//   stagenet find <pose_detection.tflite> <photo-dir>
//     MediaPipe's person detector on the whole frame and on tiles (finder.cpp)
//   stagenet movenet <movenet-multipose.json> <photo-dir> [side...]
//     MoveNet MultiPose on the whole frame letterboxed to side × side (256 unless given;
//     multiples of 32) as a finder (movenet.cpp)
//   stagenet movenet-model <movenet-multipose.json> <height> <width> <out.bnnet>
//     MoveNet MultiPose as the plug-in's person finder: its centre and box heads
// Prints Markdown tables; exit 1 with a message on failure, 2 on a usage error.
#include "finder.h"
#include "movenet.h"
#include "net_cost.h"
#include "graph_mapping.h"
#include "model_writer.h"
#include "tflite_model.h"

#include "fx/nn/NetModel.h"
#include "stage/KeyScore.h"
#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

fx::nn::NetModel selfieSquare() {
    const std::vector<uint8_t> bytes =
        readFile(std::string(BLAZONET_SOURCE_DIR) + "/effect/person/models/person-square.bnnet");
    fx::nn::NetModel m;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data(), bytes.size(), m, error))
        throw std::runtime_error("person-square.bnnet: " + error);
    return m;
}

fx::nn::NetModel bodyNet(const std::string& path) {
    netconv::MapOptions options;
    options.output = "Identity_2"; // the 256×256 segmentation logits
    options.logistic = true;
    return netconv::toNetModel(netconv::mapGraph(netconv::readTfModel(readFile(path)), options));
}

stage::KeyScore score(const std::vector<float>& matte, const stage::Picture& p,
                      const std::vector<stage::Polygon>& outlines) {
    std::vector<stage::Mask> people;
    for (const stage::Polygon& o : outlines)
        people.push_back(stage::rasterise(o, p.w, p.h));
    return stage::scoreKey(stage::keyedPixels(matte, p.w, p.h), people);
}

/// Mean over the people of each one's IoU inside its own crop window.
double meanPersonIou(const std::vector<float>& matte, const stage::Picture& p,
                     const std::vector<stage::Polygon>& outlines) {
    double sum = 0;
    for (const stage::Polygon& o : outlines) {
        const stage::Window win = stage::squareWindowAround(o);
        const stage::Mask person = stage::rasterise(o, p.w, p.h);
        size_t both = 0, either = 0;
        for (int y = std::max(0, int(win.y)); y < std::min(p.h, int(win.y + win.h)); ++y)
            for (int x = std::max(0, int(win.x)); x < std::min(p.w, int(win.x + win.w)); ++x) {
                const bool keyed = matte[size_t(y) * size_t(p.w) + size_t(x)] >= 0.5f;
                both += keyed && person.at(x, y);
                either += keyed || person.at(x, y);
            }
        sum += either ? double(both) / double(either) : 0.0;
    }
    return sum / double(outlines.size());
}

} // namespace

static int compareMasks(int argc, char** argv) {
    {
        const fx::nn::NetModel selfie = selfieSquare();
        const fx::nn::NetModel body = bodyNet(argv[1]);
        std::printf("multiply-adds: selfie (square) %.1f M, body mask path %.1f M\n\n",
                    multiplyAdds(selfie) / 1e6, multiplyAdds(body) / 1e6);
        std::string error;
        const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
        if (cases.empty()) throw std::runtime_error(error);
        const std::vector<std::string> only(argv + 3, argv + argc);
        std::printf("| case | people | selfie crops: IoU | per person | found | outside | body "
                    "crops: IoU | per person | found | outside |\n"
                    "|---|---|---|---|---|---|---|---|---|---|\n");
        int total = 0, foundSelfie = 0, foundBody = 0;
        for (const stage::StageCase& c : cases) {
            if (!only.empty() && std::find(only.begin(), only.end(), c.name) == only.end())
                continue;
            const stage::Picture p = stage::casePicture(c, argv[2], error);
            if (p.w == 0) throw std::runtime_error(error);
            const std::vector<stage::Polygon> outlines = stage::caseOutlines(c);
            const std::vector<float> a = stage::cropMatte(selfie, p, outlines);
            const std::vector<float> b = stage::cropMatte(body, p, outlines);
            const stage::KeyScore sa = score(a, p, outlines), sb = score(b, p, outlines);
            std::printf("| %s | %zu | %.2f | %.2f | %d | %.1f %% | %.2f | %.2f | %d | %.1f %% |\n",
                        c.name.c_str(), outlines.size(), sa.iou, meanPersonIou(a, p, outlines),
                        sa.found, 100 * sa.outside, sb.iou, meanPersonIou(b, p, outlines), sb.found,
                        100 * sb.outside);
            std::fflush(stdout);
            total += int(outlines.size());
            foundSelfie += sa.found;
            foundBody += sb.found;
        }
        std::printf("\npeople found: selfie crops %d of %d, body crops %d of %d\n", foundSelfie,
                    total, foundBody, total);
        return 0;
    }
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "movenet-model" && argc == 6) try {
            return writeMovenetFinder(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), argv[5]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "stagenet: %s\n", e.what());
            return 1;
        }
    if (argc < 4 || (mode != "masks" && mode != "find" && mode != "movenet")) {
        std::fprintf(stderr, "usage: stagenet masks <pose_landmark.tflite> <photo-dir> [case...]\n"
                             "       stagenet find <pose_detection.tflite> <photo-dir>\n"
                             "       stagenet movenet <movenet-multipose.json> <photo-dir> "
                             "[side...]\n"
                             "       stagenet movenet-model <movenet-multipose.json> <height> "
                             "<width> <out.bnnet>\n");
        return 2;
    }
    try {
        if (mode == "movenet") {
            std::vector<int> sides;
            for (int i = 4; i < argc; ++i)
                sides.push_back(std::atoi(argv[i]));
            return runMovenet(argv[2], argv[3], sides.empty() ? std::vector<int>{256} : sides);
        }
        return mode == "masks" ? compareMasks(argc - 1, argv + 1)
                               : runFinder(readFile(argv[2]), argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stagenet: %s\n", e.what());
        return 1;
    }
}
