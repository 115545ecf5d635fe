#pragma once
// What a converted net costs, counted from its operators.
#include "fx/nn/NetModel.h"

/// Multiply-adds of the convolutions (what dominates the cost on any GPU).
inline double multiplyAdds(const fx::nn::NetModel& m) {
    double total = 0;
    for (const fx::nn::NetOp& op : m.ops) {
        const double taps = double(op.kernel) * op.kernel * op.out.h * op.out.w * op.out.c;
        if (op.kind == fx::nn::OpKind::Conv2d) total += taps * op.in.c;
        if (op.kind == fx::nn::OpKind::DepthwiseConv2d) total += taps;
    }
    return total;
}
