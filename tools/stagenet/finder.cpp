// stagenet find: MediaPipe's person detector on the outlined photographs, on the whole frame
// (letterboxed to a square) and on the frame with half-overlapping square tiles added; people
// found per case. A person is found when a detection's hip centre lies in the outline's box
// (each detection finds one person at most).
#include "finder.h"

#include "graph_mapping.h"
#include "model_writer.h"
#include "tflite_model.h"

#include "stage/PersonCrops.h"
#include "stage/PoseDetector.h"
#include "stage/StageCases.h"
#include "stage/StagePhoto.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

/// The detector's six heads before the graph flattens them: scores and regressors at
/// strides 8, 16 and 32.
const char* const kHeads[] = {"classifier_person_8", "regressor_person_8",   "classifier_person_16",
                              "regressor_person_16", "classifier_person_32", "regressor_person_32"};

// The converted detector and the ids of its six head tensors: heads[0] is the mapped net's output
// and the other five are kept tensors.
struct Detector {
    fx::nn::NetModel net;
    std::vector<int> heads; ///< our tensor ids, in kHeads order
};

// Each head name in kHeads order is matched against every operator. An operator with code 22 whose
// first output's name contains "reshaped_" plus the head contributes its first input's name. So
// names follows kHeads order, and any head matched twice or not at all fails the count check
// below.
Detector convertDetector(const std::vector<uint8_t>& bytes) {
    const netconv::TfModel tf = netconv::readTfModel(bytes);
    std::vector<std::string> names;
    for (const char* head : kHeads) {
        const std::string reshaped = std::string("reshaped_") + head;
        for (const netconv::TfOperator& op : tf.operators)
            if (op.code == 22 &&
                tf.tensors[size_t(op.outputs[0])].name.find(reshaped) != std::string::npos)
                names.push_back(tf.tensors[size_t(op.inputs[0])].name);
    }
    if (names.size() != 6) throw std::runtime_error("the detector's six heads were not found");
    // The first head becomes the mapped output and the other five are kept, so all six stay
    // readable after the run.
    netconv::MapOptions options;
    options.output = names[0];
    options.keep.assign(names.begin() + 1, names.end());
    const netconv::MappedNet mapped = netconv::mapGraph(tf, options);
    Detector d;
    d.net = netconv::toNetModel(mapped);
    d.heads.push_back(mapped.output);
    // The ids are pushed in names order, which is kHeads order. at() throws std::out_of_range if a
    // kept name did not survive mapping.
    for (size_t i = 1; i < names.size(); ++i)
        d.heads.push_back(mapped.kept.at(names[i]));
    return d;
}

/// Detections in one square window of the picture, in picture pixels.
std::vector<stage::PoseDetection> detectIn(const Detector& d, const stage::Picture& p,
                                           const stage::Window& win,
                                           const std::vector<stage::Anchor>& anchors) {
    refnet::Tensor in = stage::windowInput(p, win, d.net.input);
    for (double& v : in.v)
        v = v * 2 - 1; // the detector takes RGB in [-1, 1]
    // runAll returns every tensor indexed by our tensor id, which is why the head ids can index it
    // directly.
    const std::vector<refnet::Tensor> all = refnet::runAll(d.net, in);
    std::vector<double> logits, regressors;
    // h steps through the (classifier, regressor) pairs. Logits and regressors are appended for
    // stride 8, then 16, then 32, the order decodePoses receives them in alongside anchors.
    for (size_t h = 0; h < 6; h += 2) {
        const refnet::Tensor& c = all[size_t(d.heads[h])];
        const refnet::Tensor& r = all[size_t(d.heads[h + 1])];
        logits.insert(logits.end(), c.v.begin(), c.v.end());
        regressors.insert(regressors.end(), r.v.begin(), r.v.end());
    }
    std::vector<stage::PoseDetection> found = stage::decodePoses(logits, regressors, anchors);
    // decodePoses works in fractions of the window; these lines scale by the window's size and add
    // its corner to give picture pixels.
    for (stage::PoseDetection& det : found) {
        det.x = win.x + det.x * win.w;
        det.y = win.y + det.y * win.h;
        det.w *= win.w;
        det.h *= win.h;
        for (stage::Point& k : det.keypoints)
            k = {win.x + k.x * win.w, win.y + k.y * win.h};
    }
    return found;
}

// Each detection contributes the single point its centre() gives. The used marks are not needed
// here.
int peopleFound(const std::vector<stage::PoseDetection>& dets,
                const std::vector<stage::Polygon>& outlines) {
    std::vector<stage::Point> hips;
    for (const stage::PoseDetection& d : dets)
        hips.push_back(d.centre());
    std::vector<bool> used;
    return peopleFoundAt(hips, outlines, used);
}

} // namespace

// The search is greedy, in outline order. Each outline takes the first untaken point inside its
// vertex bounding box, edges included, so an earlier outline can claim a point a later one would
// also have matched. used is reset to all false on every call.
int peopleFoundAt(const std::vector<stage::Point>& points,
                  const std::vector<stage::Polygon>& outlines, std::vector<bool>& used) {
    used.assign(points.size(), false);
    int found = 0;
    for (const stage::Polygon& o : outlines) {
        double x0 = o[0].x, x1 = x0, y0 = o[0].y, y1 = y0;
        for (const stage::Point& pt : o) {
            x0 = std::min(x0, pt.x), x1 = std::max(x1, pt.x);
            y0 = std::min(y0, pt.y), y1 = std::max(y1, pt.y);
        }
        for (size_t i = 0; i < points.size(); ++i) {
            const stage::Point q = points[i];
            if (!used[i] && q.x >= x0 && q.x <= x1 && q.y >= y0 && q.y <= y1) {
                used[i] = true;
                ++found;
                // Stopping at the first match lets each outline count at most once.
                break;
            }
        }
    }
    return found;
}

int runFinder(const std::vector<uint8_t>& model, const std::string& dir) {
    const Detector d = convertDetector(model);
    const std::vector<stage::Anchor> anchors = stage::poseAnchors();
    std::string error;
    const std::vector<stage::StageCase> cases = stage::loadStageCases(error);
    // An empty case list is treated as failure and reported with loadStageCases' message.
    if (cases.empty()) throw std::runtime_error(error);
    std::printf("| case | people | whole frame: found | detections | best score | + 3-row tiles: "
                "found | detections |\n|---|---|---|---|---|---|---|\n");
    int total = 0, foundWhole = 0, foundTiles = 0;
    for (const stage::StageCase& c : cases) {
        const stage::Picture p = stage::casePicture(c, dir, error);
        // A zero width is how casePicture signals failure.
        if (p.w == 0) throw std::runtime_error(error);
        const std::vector<stage::Polygon> outlines = stage::caseOutlines(c);
        const double side = std::max(p.w, p.h);
        // This is a centred square letterbox. For example, a 1920×1080 picture gets the window (0,
        // −420, 1920, 1920), so a detection at y = 0.5 maps to −420 + 960 = 540.
        const stage::Window frame{(p.w - side) / 2, (p.h - side) / 2, side, side};
        // Scores over all anchors, to say how far below the threshold a miss was.
        std::vector<stage::PoseDetection> whole = detectIn(d, p, frame, anchors);
        // Duplicates are suppressed before best and the whole-frame count are taken.
        whole = stage::suppressPoses(whole);
        double best = 0;
        for (const stage::PoseDetection& det : whole)
            best = std::max(best, det.score);
        // The tiled set starts from the already suppressed whole-frame detections, adds every
        // tile's raw detections, then is suppressed again. Overlaps between tiles and the whole
        // frame are resolved there.
        std::vector<stage::PoseDetection> tiled = whole;
        for (const stage::Window& win : stage::tileWindows(p.w, p.h)) {
            const std::vector<stage::PoseDetection> more = detectIn(d, p, win, anchors);
            tiled.insert(tiled.end(), more.begin(), more.end());
        }
        tiled = stage::suppressPoses(tiled);
        const int fw = peopleFound(whole, outlines), ft = peopleFound(tiled, outlines);
        std::printf("| %s | %zu | %d | %zu | %.2f | %d | %zu |\n", c.name.c_str(), outlines.size(),
                    fw, whole.size(), best, ft, tiled.size());
        // Flushing shows each row while later cases are still running.
        std::fflush(stdout);
        total += int(outlines.size());
        foundWhole += fw;
        foundTiles += ft;
    }
    std::printf("\npeople found: whole frame %d of %d, with tiles %d of %d\n", foundWhole, total,
                foundTiles, total);
    // Failures throw rather than return nonzero.
    return 0;
}
