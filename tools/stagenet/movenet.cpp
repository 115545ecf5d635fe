// stagenet movenet: MoveNet MultiPose on the outlined photographs, each letterboxed (black
// bars) into a square input; the net on the double-precision reference, its heads decoded as
// the model's graph does (movenet_decode.cpp), poses scoring at least 0.25 kept (TF.js's
// default; 0.1 counted too). A person is found when a kept pose's box centre lies in their
// outline's box (each pose finds one person at most); a kept pose that finds nobody is a false
// detection. The hip centre (between keypoints 11 and 12), the rule `stagenet find` uses, is
// counted too.
#include "movenet.h"

#include "movenet_decode.h"
#include "net_cost.h"

#include "finder.h"
#include "graph_mapping.h"
#include "model_writer.h"
#include "tfjs_model.h"

#include "stage/PersonCrops.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

/// TF.js's default pose threshold, and a lower one to show what the misses scored.
constexpr double kMinPoseScore = 0.25, kLowPoseScore = 0.1;

/// The heads' tensors in the graph, in movenet::Heads order.
const char* const kHeads[] = {
    "Sigmoid",   "box_scale_0/conv2d_5/BiasAdd",   "box_offset_0/conv2d_6/BiasAdd",
    "Sigmoid_1", "kpt_regress_0/conv2d_8/BiasAdd", "kpt_offset_0/conv2d_9/BiasAdd"};

struct Finder {
    fx::nn::NetModel net;
    std::vector<int> heads; ///< our tensor ids, in kHeads order
    netconv::InputAffine affine;
    double inputScale = 1; ///< placeholder units per [0, 1] of our input (255 for bytes)
};

std::string graphName(const netconv::TfModel& g, const std::string& suffix) {
    for (const netconv::TfTensor& t : g.tensors)
        if (t.name.size() >= suffix.size() + 1 &&
            t.name.compare(t.name.size() - suffix.size() - 1, std::string::npos, "/" + suffix) == 0)
            return t.name;
    throw std::runtime_error("MoveNet head " + suffix + " not in the graph");
}

Finder convert(const std::string& path, int height, int width) {
    const netconv::TfjsModel tfjs = netconv::readTfjsModelFile(path, height, width);
    netconv::MapOptions options;
    options.output = graphName(tfjs.graph, kHeads[0]);
    for (size_t i = 1; i < std::size(kHeads); ++i)
        options.keep.push_back(graphName(tfjs.graph, kHeads[i]));
    const netconv::MappedNet mapped = netconv::mapGraph(tfjs.graph, options);
    Finder f;
    f.net = netconv::toNetModel(mapped);
    f.heads.push_back(mapped.output);
    for (const std::string& name : options.keep)
        f.heads.push_back(mapped.kept.at(name));
    f.affine = tfjs.affine;
    f.inputScale = tfjs.byteInput ? 255.0 : 1.0;
    return f;
}

struct Detection {
    movenet::Pose pose;
    stage::Point centre, hips; ///< picture pixels
};

/// All six candidates, strongest centre first.
std::vector<Detection> detect(const Finder& f, const stage::Picture& p, const stage::Window& win) {
    refnet::Tensor in = stage::windowInput(p, win, f.net.input);
    for (size_t i = 0; i < in.v.size(); ++i) {
        const size_t c = i % 3;
        in.v[i] = in.v[i] * f.inputScale * f.affine.scale[c] + f.affine.offset[c];
    }
    const std::vector<refnet::Tensor> all = refnet::runAll(f.net, in);
    const auto head = [&](size_t i) { return all[size_t(f.heads[i])]; };
    const movenet::Heads heads{head(0), head(1), head(2), head(3), head(4), head(5)};
    std::vector<Detection> out;
    for (const movenet::Pose& pose : movenet::decode(heads, f.net.input.h, f.net.input.w)) {
        const auto toPicture = [&](double y, double x) {
            return stage::Point{win.x + x * win.w, win.y + y * win.h};
        };
        const movenet::Keypoint& l = pose.keypoints[11];
        const movenet::Keypoint& r = pose.keypoints[12];
        out.push_back({pose, toPicture((pose.ymin + pose.ymax) / 2, (pose.xmin + pose.xmax) / 2),
                       toPicture((l.y + r.y) / 2, (l.x + r.x) / 2)});
    }
    return out;
}

/// People found with each detection's `point` in an outline's box; `used` marks the detections
/// that found someone.
int peopleFound(const std::vector<Detection>& dets, const std::vector<stage::Polygon>& outlines,
                stage::Point Detection::*point, std::vector<bool>& used) {
    std::vector<stage::Point> points;
    for (const Detection& d : dets)
        points.push_back(d.*point);
    return peopleFoundAt(points, outlines, used);
}

std::vector<Detection> scoringAtLeast(const std::vector<Detection>& all, double threshold) {
    std::vector<Detection> kept;
    for (const Detection& d : all)
        if (d.pose.score >= threshold) kept.push_back(d);
    return kept;
}

struct Tally {
    int found = 0, hips = 0, wrong = 0;
    void add(const std::vector<Detection>& dets, const std::vector<stage::Polygon>& outlines) {
        std::vector<bool> used, usedHips;
        found += peopleFound(dets, outlines, &Detection::centre, used);
        hips += peopleFound(dets, outlines, &Detection::hips, usedHips);
        wrong += int(std::count(used.begin(), used.end(), false));
    }
    Tally& operator+=(const Tally& o) {
        found += o.found, hips += o.hips, wrong += o.wrong;
        return *this;
    }
};

void measure(const Finder& f, const std::vector<stage::StageCase>& cases, const std::string& dir) {
    std::printf("\n### %dx%d input, %.1f M multiply-adds\n\n", f.net.input.w, f.net.input.h,
                multiplyAdds(f.net) / 1e6);
    std::printf("| case | people | found | false | found (score ≥ 0.1) | false | candidates' "
                "scores |\n|---|---|---|---|---|---|---|\n");
    int total = 0;
    Tally all, low;
    std::string error;
    for (const stage::StageCase& c : cases) {
        const stage::Picture p = stage::casePicture(c, dir, error);
        if (p.w == 0) throw std::runtime_error(error);
        const std::vector<stage::Polygon> outlines = stage::caseOutlines(c);
        const double side = std::max(p.w, p.h);
        const stage::Window frame{(p.w - side) / 2, (p.h - side) / 2, side, side};
        const std::vector<Detection> dets = detect(f, p, frame);
        Tally here, hereLow;
        here.add(scoringAtLeast(dets, kMinPoseScore), outlines);
        hereLow.add(scoringAtLeast(dets, kLowPoseScore), outlines);
        std::string scores;
        for (const Detection& d : dets) {
            char text[16];
            std::snprintf(text, sizeof text, "%s%.2f", scores.empty() ? "" : " ", d.pose.score);
            scores += text;
        }
        std::printf("| %s | %zu | %d | %d | %d | %d | %s |\n", c.name.c_str(), outlines.size(),
                    here.found, here.wrong, hereLow.found, hereLow.wrong, scores.c_str());
        std::fflush(stdout);
        total += int(outlines.size());
        all += here;
        low += hereLow;
    }
    std::printf("\npeople found, score ≥ 0.25: %d of %d by box centre (%d by hips), %d false "
                "detections; score ≥ 0.1: %d (%d by hips), %d false\n",
                all.found, total, all.hips, all.wrong, low.found, low.hips, low.wrong);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
    if (!ok) throw std::runtime_error("cannot write " + path);
}

} // namespace

int writeMovenetFinder(const std::string& modelJson, int height, int width,
                       const std::string& out) {
    const netconv::TfjsModel tfjs = netconv::readTfjsModelFile(modelJson, height, width);
    netconv::MapOptions options;
    options.output = graphName(tfjs.graph, kHeads[0]);
    for (size_t i = 1; i < 3; ++i) // the box heads; the keypoints stay out
        options.keep.push_back(graphName(tfjs.graph, kHeads[i]));
    const netconv::MappedNet mapped = netconv::mapGraph(tfjs.graph, options);
    const std::vector<uint8_t> bytes = netconv::writeModel(mapped);
    fx::nn::NetModel check;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data(), bytes.size(), check, error))
        throw std::runtime_error("the written model does not read back: " + error);
    writeFile(out, bytes);
    const double unit = tfjs.byteInput ? 255.0 : 1.0;
    std::printf("%s: %dx%d input, %zu ops, %.1f M multiply-adds, %zu bytes\n", out.c_str(), width,
                height, check.ops.size(), multiplyAdds(check) / 1e6, bytes.size());
    std::printf("heads: centre %d, box scale %d, box offset %d\n", mapped.output,
                mapped.kept.at(options.keep[0]), mapped.kept.at(options.keep[1]));
    for (int c = 0; c < 3; ++c)
        std::printf("input channel %d: scale %.9g offset %.9g (per unit of [0, 1])\n", c,
                    unit * tfjs.affine.scale[size_t(c)], tfjs.affine.offset[size_t(c)]);
    return 0;
}

int runMovenet(const std::string& modelJson, const std::string& dir,
               const std::vector<int>& sides) {
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    if (cases.empty()) throw std::runtime_error(error);
    for (int side : sides) {
        if (side < 32 || side % 32) throw std::runtime_error("input sides must be multiples of 32");
        measure(convert(modelJson, side, side), cases, dir);
        // The model's page recommends the frame's own aspect, its other side rounded up to 32.
        const int wide = (side * 9 / 16 + 31) / 32 * 32;
        std::printf("a 16:9 frame at this size (%dx%d input): %.1f M multiply-adds\n", side, wide,
                    multiplyAdds(convert(modelJson, wide, side).net) / 1e6);
    }
    return 0;
}
