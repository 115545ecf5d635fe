/*
 * Builds person mattes for a picture by running a net on the whole frame, on square windows around
 * outlines, or on half-overlapping tiles. Each answer is merged into one frame-sized matte by
 * per-pixel maximum. windowInput cuts a window as whole pixels, zero beyond the picture, and
 * resizes it to the net's input. pasteMax maps the answer back over the window's pixels
 * bilinearly. keyedRegions turns a keyed mask into bounding boxes of its 4-connected regions.
 */
#include "stage/PersonCrops.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace stage {

fx::nn::NetModel embeddedNet(blazonet::person::PersonNet which) {
    const blazonet::person::ModelBytes b = blazonet::person::embeddedPersonNet(which);
    fx::nn::NetModel m;
    std::string error;
    // A parse failure throws, so callers never receive a partly filled model.
    if (!fx::nn::parseNetModel(b.data, b.size, m, error))
        throw std::runtime_error("embedded person net: " + error);
    return m;
}

Window squareWindowAround(const Polygon& outline, double scale) {
    double x0 = outline[0].x, x1 = x0, y0 = outline[0].y, y1 = y0;
    for (const Point& p : outline) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    const double side = scale * std::max(x1 - x0, y1 - y0);
    // The square keeps the bounding box's centre. A box from (10, 20) to (50, 120) with scale 1
    // gives side 100 and corner (−20, 20), so windows can reach past the picture.
    return {(x0 + x1 - side) / 2, (y0 + y1 - side) / 2, side, side};
}

refnet::Tensor windowInput(const Picture& p, const Window& win, fx::nn::Shape input) {
    // The window as whole pixels (black beyond the picture), then area-averaged like the
    // whole frame is.
    const int x0 = int(std::floor(win.x)), y0 = int(std::floor(win.y));
    // Rounding keeps at least one pixel each way, and only the floor of the corner is used, so a
    // fractional start shifts the cut by less than a pixel.
    const int w = std::max(1, int(std::lround(win.w))), h = std::max(1, int(std::lround(win.h)));
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int sx = x0 + x, sy = y0 + y;
            if (sx < 0 || sy < 0 || sx >= p.w || sy >= p.h) continue;
            std::copy_n(&p.rgba[(size_t(sy) * size_t(p.w) + size_t(sx)) * 4], 4,
                        &px[(size_t(y) * size_t(w) + size_t(x)) * 4]);
        }
    return refnet::resizeToModel(px.data(), w, h, input);
}

namespace {

/// Bilinear sample of channel 0 at continuous position (u, v) in texel units, clamped.
double sampleClamped(const refnet::Tensor& t, double u, double v) {
    u = std::clamp(u, 0.0, double(t.shape.w - 1));
    v = std::clamp(v, 0.0, double(t.shape.h - 1));
    const int x0 = int(u), y0 = int(v);
    const int x1 = std::min(x0 + 1, t.shape.w - 1), y1 = std::min(y0 + 1, t.shape.h - 1);
    const double fx = u - x0, fy = v - y0;
    const double top = t.at(y0, x0, 0) * (1 - fx) + t.at(y0, x1, 0) * fx;
    const double bottom = t.at(y1, x0, 0) * (1 - fx) + t.at(y1, x1, 0) * fx;
    return top * (1 - fy) + bottom * fy;
}

} // namespace

void pasteMax(std::vector<float>& matte, int w, int h, const refnet::Tensor& answer,
              const Window& win) {
    // Covers the pixels whose centres fall in [win.x, win.x + win.w), clamped to the frame; this
    // is the same centre rule rasterise uses.
    const int xa = std::max(0, int(std::ceil(win.x - 0.5)));
    const int xb = std::min(w, int(std::ceil(win.x + win.w - 0.5)));
    const int ya = std::max(0, int(std::ceil(win.y - 0.5)));
    const int yb = std::min(h, int(std::ceil(win.y + win.h - 0.5)));
    for (int y = ya; y < yb; ++y) {
        // Maps the pixel centre to texel-centred answer coordinates. In a 100-pixel window over a
        // 16-texel answer, a centre 0.5 past win.x lands at 0.08 − 0.5 = −0.42 and is clamped to
        // texel 0.
        const double v = (y + 0.5 - win.y) / win.h * answer.shape.h - 0.5;
        for (int x = xa; x < xb; ++x) {
            const double u = (x + 0.5 - win.x) / win.w * answer.shape.w - 0.5;
            float& m = matte[size_t(y) * size_t(w) + size_t(x)];
            // Taking the maximum instead of overwriting means overlapping windows or several
            // people never lower an earlier answer.
            m = std::max(m, float(sampleClamped(answer, u, v)));
        }
    }
}

refnet::Tensor runNet(const fx::nn::NetModel& net, const refnet::Tensor& input) {
    std::vector<refnet::Tensor> all = refnet::runAll(net, input);
    // A negative output index takes the last tensor runAll returns.
    const size_t out = net.output >= 0 ? size_t(net.output) : all.size() - 1;
    return std::move(all[out]);
}

std::vector<float> wholeFrameMatte(const fx::nn::NetModel& net, const Picture& p) {
    std::vector<float> matte(size_t(p.w) * size_t(p.h), 0.0f);
    const refnet::Tensor answer =
        runNet(net, refnet::resizeToModel(p.rgba.data(), p.w, p.h, net.input));
    pasteMax(matte, p.w, p.h, answer, {0, 0, double(p.w), double(p.h)});
    return matte;
}

std::vector<float> cropMatte(const fx::nn::NetModel& net, const Picture& p,
                             const std::vector<Polygon>& outlines) {
    std::vector<float> matte(size_t(p.w) * size_t(p.h), 0.0f);
    for (const Polygon& outline : outlines) {
        const Window win = squareWindowAround(outline);
        pasteMax(matte, p.w, p.h, runNet(net, windowInput(p, win, net.input)), win);
    }
    return matte;
}

namespace {

/// `count` starts spread evenly from 0 to `length` − `side`.
std::vector<double> starts(int length, double side, int count) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(count > 1 ? (length - side) * i / (count - 1) : (length - side) / 2);
    return out;
}

} // namespace

std::vector<Window> tileWindows(int w, int h, int rows) {
    // Tiles overlap by half a side. With h = 480 and rows = 3, the side is 240, and across gives
    // ceil(240 / 120) + 1 = 3 starts at 0, 120 and 240. The epsilon stops round-off from adding a
    // tile.
    const double side = 2.0 * std::min(w, h) / (rows + 1);
    const auto across = [&](int length) {
        return std::max(1, int(std::ceil((length - side) / (side / 2) - 1e-9)) + 1);
    };
    std::vector<Window> tiles;
    for (double y : starts(h, side, across(h)))
        for (double x : starts(w, side, across(w)))
            tiles.push_back({x, y, side, side});
    return tiles;
}

std::vector<float> tiledMatte(const fx::nn::NetModel& net, const Picture& p, int rows) {
    std::vector<float> matte(size_t(p.w) * size_t(p.h), 0.0f);
    for (const Window& win : tileWindows(p.w, p.h, rows))
        pasteMax(matte, p.w, p.h, runNet(net, windowInput(p, win, net.input)), win);
    return matte;
}

std::vector<Polygon> keyedRegions(const std::vector<uint8_t>& keyed, int w, int h, int minHeight) {
    // Flood fill with an explicit stack labels each pixel as it is pushed, so no pixel is pushed
    // twice.
    std::vector<int> label(keyed.size(), 0);
    std::vector<Polygon> boxes;
    std::vector<size_t> stack;
    int next = 0;
    for (size_t start = 0; start < keyed.size(); ++start) {
        if (!keyed[start] || label[start]) continue;
        label[start] = ++next;
        stack.push_back(start);
        int x0 = w, x1 = -1, y0 = h, y1 = -1;
        while (!stack.empty()) {
            const size_t i = stack.back();
            stack.pop_back();
            const int x = int(i % size_t(w)), y = int(i / size_t(w));
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            const int nx[4] = {x - 1, x + 1, x, x}, ny[4] = {y, y, y - 1, y + 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= h) continue;
                const size_t j = size_t(ny[k]) * size_t(w) + size_t(nx[k]);
                if (keyed[j] && !label[j]) {
                    label[j] = next;
                    stack.push_back(j);
                }
            }
        }
        // Regions shorter than minHeight rows are dropped. Kept boxes use pixel edges, so a region
        // over pixels 3 to 5 spans 3 to 6.
        if (y1 + 1 - y0 >= minHeight)
            boxes.push_back({{double(x0), double(y0)},
                             {double(x1 + 1), double(y0)},
                             {double(x1 + 1), double(y1 + 1)},
                             {double(x0), double(y1 + 1)}});
    }
    return boxes;
}

} // namespace stage
