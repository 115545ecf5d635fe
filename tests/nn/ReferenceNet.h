#pragma once
// Plain double-precision evaluation of a NetModel, written from the operator semantics
// (TFLite's), for checking the GL runner and the converted models.
//
// Row order: row 0 of every tensor is the TOP row of the picture, as in TFLite. In GL the
// picture's bottom row is texture row 0, so GL results are flipped before comparing.
#include "fx/nn/NetModel.h"

#include <cstdint>
#include <vector>

namespace refnet {

/// Height × width × channels values, channels innermost (HWC).
struct Tensor {
    fx::nn::Shape shape;
    std::vector<double> v;
    double at(int y, int x, int c) const {
        return v[(size_t(y) * size_t(shape.w) + size_t(x)) * size_t(shape.c) + size_t(c)];
    }
    double& at(int y, int x, int c) {
        return v[(size_t(y) * size_t(shape.w) + size_t(x)) * size_t(shape.c) + size_t(c)];
    }
};

/// A zero tensor of the given shape.
Tensor zeros(fx::nn::Shape shape);

/// Runs every op; result[0] is the input, result[k + 1] the output of ops[k].
std::vector<Tensor> runAll(const fx::nn::NetModel& m, const Tensor& inputRgb01);

/// One operator on already computed tensors (`tensors` indexed by tensor id).
Tensor runOp(const fx::nn::NetOp& op, const std::vector<Tensor>& tensors);

/// The whole frame (RGBA8, row 0 = top, no padding between rows) stretched to the model's
/// input size by area averaging; RGB in [0, 1].
Tensor resizeToModel(const uint8_t* rgba, int w, int h, fx::nn::Shape modelInput);

} // namespace refnet
