/*
 * Rebuilds a dense row-major tensor from TFLite sparsity metadata by recursing through the levels
 * in traversal order. A dense level visits every index; a sparse level visits only the indices
 * listed in its CSR segment. Each level records the index of the dimension it traverses. At the
 * last level, the position number picks the stored value, which store copies to the offset those
 * indices give. Blocked dimensions are split into an outer index and an in-block index, which
 * store recombines.
 */
#include "densify.h"

#include <cstring>
#include <stdexcept>

namespace netconv {
namespace {

class Expander {
  public:
    Expander(const TfTensor& t, size_t elementBytes)
        : t_(t), s_(t.sparsity), bytes_(elementBytes), index_(s_.dims.size(), 0) {
        const size_t rank = t.shape.size();
        if (s_.traversalOrder.size() != s_.dims.size() ||
            s_.dims.size() != rank + s_.blockMap.size())
            throw std::runtime_error("sparse layout does not match the shape");
        size_t count = 1;
        for (int d : t.shape)
            count *= size_t(d);
        dense_.assign(count * bytes_, 0);
        // Block size of each original dimension (1 when not blocked).
        blockOf_.assign(rank, 1);
        blockDim_.assign(rank, -1);
        // Each block-map entry adds an expanded dimension after the rank original ones, and its
        // level's dense size is the block size. For example, a dimension of 8 blocked by 4 has
        // outer index 0–1 and inner index 0–3, and the coordinate is outer · 4 + inner.
        for (size_t k = 0; k < s_.blockMap.size(); ++k) {
            const size_t expanded = rank + k;
            const size_t level = levelOf(expanded);
            blockOf_[size_t(s_.blockMap[k])] = s_.dims[level].denseSize;
            blockDim_[size_t(s_.blockMap[k])] = int(expanded);
        }
    }

    std::vector<uint8_t> run() {
        walk(0, 0);
        return std::move(dense_);
    }

  private:
    size_t levelOf(size_t expandedDim) const {
        for (size_t l = 0; l < s_.traversalOrder.size(); ++l)
            if (size_t(s_.traversalOrder[l]) == expandedDim) return l;
        throw std::runtime_error("traversal order misses a dimension");
    }

    // `previous` numbers the position reached so far. A dense level passes previous · size + i, as
    // in row-major order. A sparse level passes k, the slot of the index in its indices array. At
    // the leaf, that number indexes the stored values.
    void walk(size_t level, size_t previous) {
        if (level == s_.dims.size()) return store(previous);
        const TfSparsity::Dimension& d = s_.dims[level];
        const size_t dim = size_t(s_.traversalOrder[level]);
        if (!d.sparse) {
            for (int i = 0; i < d.denseSize; ++i) {
                index_[dim] = i;
                walk(level + 1, previous * size_t(d.denseSize) + size_t(i));
            }
            return;
        }
        // Segment `previous` spans segments[previous] to segments[previous + 1], so the array
        // needs one entry beyond it.
        if (previous + 1 >= d.segments.size()) throw std::runtime_error("short CSR segments");
        for (int k = d.segments[previous]; k < d.segments[previous + 1]; ++k) {
            if (k < 0 || size_t(k) >= d.indices.size()) throw std::runtime_error("bad CSR segment");
            index_[dim] = d.indices[size_t(k)];
            walk(level + 1, size_t(k));
        }
    }

    void store(size_t value) {
        if ((value + 1) * bytes_ > t_.data.size()) throw std::runtime_error("short sparse data");
        size_t offset = 0;
        for (size_t i = 0; i < t_.shape.size(); ++i) {
            int coordinate = index_[i] * blockOf_[i];
            if (blockDim_[i] >= 0) coordinate += index_[size_t(blockDim_[i])];
            if (coordinate < 0 || coordinate >= t_.shape[i])
                throw std::runtime_error("sparse index outside the shape");
            offset = offset * size_t(t_.shape[i]) + size_t(coordinate);
        }
        std::memcpy(&dense_[offset * bytes_], &t_.data[value * bytes_], bytes_);
    }

    const TfTensor& t_;
    const TfSparsity& s_;
    size_t bytes_;
    std::vector<int> index_; ///< per expanded dimension
    std::vector<int> blockOf_, blockDim_;
    std::vector<uint8_t> dense_;
};

} // namespace

std::vector<uint8_t> densify(const TfTensor& t, size_t elementBytes) {
    return Expander(t, elementBytes).run();
}

} // namespace netconv
