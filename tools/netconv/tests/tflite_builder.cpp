/*
 * Serializes small flatbuffers for tests. FbBuilder stores tables, vectors and strings in a list
 * and returns their indexes, which fields use to name children. finish writes the 8-byte header,
 * then write lays out the root: each table is preceded by its vtable, and each child is written
 * after its parent with the parent's 4-byte offset field patched to point forward at it.
 * buildTfLite turns a GraphSpec into TFLite's Model table of buffers, tensors, operator codes,
 * operators and one subgraph.
 */
#include "tflite_builder.h"

#include <map>

namespace netconv::testing {

// Little-endian bytes; a child of −1 marks an inline scalar.
FbField FbBuilder::i32(int slot, int32_t v) {
    FbField f{slot, {}, -1};
    for (int i = 0; i < 4; ++i)
        f.scalar.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return f;
}

FbField FbBuilder::u8(int slot, uint8_t v) {
    return {slot, {v}, -1};
}

// The returned index is what ref and tables take; nothing is written until finish.
int FbBuilder::table(std::vector<FbField> fields) {
    FbObject o;
    o.fields = std::move(fields);
    objects_.push_back(std::move(o));
    return int(objects_.size()) - 1;
}

int FbBuilder::ints(const std::vector<int32_t>& values) {
    FbObject o;
    o.kind = FbObject::ScalarVector;
    o.bytes = int32s(values);
    o.count = uint32_t(values.size());
    objects_.push_back(std::move(o));
    return int(objects_.size()) - 1;
}

int FbBuilder::bytes(const std::vector<uint8_t>& values) {
    FbObject o;
    o.kind = FbObject::ScalarVector;
    o.bytes = values;
    o.count = uint32_t(values.size());
    objects_.push_back(std::move(o));
    return int(objects_.size()) - 1;
}

// children are object indexes, written where this vector is written.
int FbBuilder::tables(const std::vector<int>& children) {
    FbObject o;
    o.kind = FbObject::TableVector;
    o.children = children;
    objects_.push_back(std::move(o));
    return int(objects_.size()) - 1;
}

// Stored without a terminator; write appends the 0 and counts only the characters.
int FbBuilder::string(const std::string& s) {
    FbObject o;
    o.kind = FbObject::String;
    o.bytes.assign(s.begin(), s.end());
    objects_.push_back(std::move(o));
    return int(objects_.size()) - 1;
}

namespace {
// Overwrites four bytes at pos in little-endian order; pos + 4 must lie within b.
void put32(std::vector<uint8_t>& b, size_t pos, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[pos + size_t(i)] = uint8_t(v >> (8 * i));
}
void push16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// Zero padding to a 4-byte boundary before each vtable, table and vector.
void align4(std::vector<uint8_t>& b) {
    while (b.size() % 4)
        b.push_back(0);
}
} // namespace

// Appends the object to out_, then its children, and returns where the object starts: the table's
// vtable offset or the vector's length word.
size_t FbBuilder::write(int index) {
    const FbObject o = objects_[size_t(index)];
    std::vector<std::pair<size_t, int>> patches; // offset field position → child
    size_t start;
    if (o.kind == FbObject::Table) {
        // The vtable needs one entry per slot up to the highest used; slots not named keep offset
        // 0, which flatbuffers reads as absent.
        int slots = 0;
        for (const FbField& f : o.fields)
            slots = std::max(slots, f.slot + 1);
        std::vector<uint16_t> offsets(size_t(slots), 0);
        // Offsets count from the table start, whose first 4 bytes hold the vtable offset: fields
        // i32(0), ref(1), ref(2) sit at 4, 8 and 12 with size 16, so the vtable reads 10, 16, 4,
        // 8, 12.
        uint16_t size = 4;
        for (const FbField& f : o.fields) {
            offsets[size_t(f.slot)] = size;
            size = uint16_t(size + (f.child >= 0 ? 4 : f.scalar.size()));
        }
        align4(out_);
        const size_t vtable = out_.size();
        push16(out_, uint16_t(4 + 2 * slots));
        push16(out_, size);
        for (uint16_t off : offsets)
            push16(out_, off);
        align4(out_);
        start = out_.size();
        out_.resize(start + 4);
        // The vtable lies before the table, so the signed distance table − vtable is positive and
        // a reader finds the vtable by subtracting it.
        put32(out_, start, uint32_t(int32_t(start - vtable)));
        for (const FbField& f : o.fields) {
            if (f.child >= 0) {
                // Reserves the offset field; it is filled in once the child's position is known.
                patches.push_back({out_.size(), f.child});
                out_.resize(out_.size() + 4);
            } else {
                out_.insert(out_.end(), f.scalar.begin(), f.scalar.end());
            }
        }
    } else {
        align4(out_);
        start = out_.size();
        // Vectors begin with their element count: children for a table vector, characters for a
        // string, count for scalars.
        const uint32_t n = o.kind == FbObject::TableVector ? uint32_t(o.children.size())
                           : o.kind == FbObject::String    ? uint32_t(o.bytes.size())
                                                           : o.count;
        out_.resize(start + 4);
        put32(out_, start, n);
        if (o.kind == FbObject::TableVector) {
            for (int child : o.children) {
                patches.push_back({out_.size(), child});
                out_.resize(out_.size() + 4);
            }
        } else {
            out_.insert(out_.end(), o.bytes.begin(), o.bytes.end());
            if (o.kind == FbObject::String) out_.push_back(0);
        }
    }
    // Children go after everything the parent wrote, so target > field and each offset, measured
    // from its own field, points forward.
    for (const auto& [field, child] : patches) {
        const size_t target = write(child);
        put32(out_, field, uint32_t(target - field));
    }
    return start;
}

std::vector<uint8_t> FbBuilder::finish(int root) {
    // Bytes 0–3 receive the root offset and bytes 4–7 the file identifier.
    out_.assign(8, 0); // root offset + file identifier
    const char id[] = "TFL3";
    for (int i = 0; i < 4; ++i)
        out_[size_t(4 + i)] = uint8_t(id[i]);
    const size_t pos = write(root);
    // The root offset counts from byte 0.
    put32(out_, 0, uint32_t(pos));
    return out_;
}

// Float16 bit patterns as little-endian bytes.
std::vector<uint8_t> halves(const std::vector<uint16_t>& v) {
    std::vector<uint8_t> b;
    for (uint16_t x : v)
        push16(b, x);
    return b;
}

// int32 values as little-endian bytes.
std::vector<uint8_t> int32s(const std::vector<int32_t>& v) {
    std::vector<uint8_t> b(v.size() * 4);
    for (size_t i = 0; i < v.size(); ++i)
        put32(b, i * 4, uint32_t(v[i]));
    return b;
}

std::vector<uint8_t> buildTfLite(const GraphSpec& g) {
    FbBuilder fb;
    // Buffer 0 is the empty buffer, as TFLite writes it.
    std::vector<int> buffers = {fb.table({})};
    std::vector<int> tensors;
    for (const TensorSpec& t : g.tensors) {
        // Tensors without data point at buffer 0.
        uint32_t buffer = 0;
        if (!t.data.empty()) {
            buffers.push_back(fb.table({FbBuilder::ref(0, fb.bytes(t.data))}));
            buffer = uint32_t(buffers.size() - 1);
        }
        // Tensor slots: 0 shape, 1 type, 2 buffer index, 3 name.
        std::vector<FbField> fields = {FbBuilder::ref(0, fb.ints(t.shape)),
                                       FbBuilder::u8(1, uint8_t(t.type)),
                                       FbBuilder::i32(2, int32_t(buffer))};
        if (!t.name.empty()) fields.push_back(FbBuilder::ref(3, fb.string(t.name)));
        tensors.push_back(fb.table(std::move(fields)));
    }
    // One operator code per distinct (code, custom name).
    std::map<std::pair<int, std::string>, int> codeIndex;
    std::vector<int> codes;
    std::vector<int> operators;
    for (const OperatorSpec& op : g.operators) {
        const auto key = std::make_pair(op.code, op.custom);
        // The first operator with a given key creates its code; later ones reuse that index.
        if (!codeIndex.count(key)) {
            codeIndex[key] = int(codes.size());
            // Slot 0 holds the one-byte deprecated builtin code, capped at 127, and slot 3 the
            // full code.
            std::vector<FbField> f = {FbBuilder::u8(0, uint8_t(std::min(op.code, 127))),
                                      FbBuilder::i32(3, op.code)};
            if (!op.custom.empty()) f.push_back(FbBuilder::ref(1, fb.string(op.custom)));
            codes.push_back(fb.table(f));
        }
        // Operator slots: 0 code index, 1 inputs, 2 outputs, 3 options type, 4 options table, 5
        // custom options.
        std::vector<FbField> f = {FbBuilder::i32(0, codeIndex[key]),
                                  FbBuilder::ref(1, fb.ints(op.inputs)),
                                  FbBuilder::ref(2, fb.ints(op.outputs))};
        // The options table is written only when optionsType is non-zero.
        if (op.optionsType) {
            f.push_back(FbBuilder::u8(3, uint8_t(op.optionsType)));
            f.push_back(FbBuilder::ref(4, fb.table(op.options)));
        }
        if (!op.customOptions.empty()) f.push_back(FbBuilder::ref(5, fb.bytes(op.customOptions)));
        operators.push_back(fb.table(f));
    }
    // SubGraph slots: 0 tensors, 1 inputs, 2 outputs, 3 operators.
    const int subgraph =
        fb.table({FbBuilder::ref(0, fb.tables(tensors)), FbBuilder::ref(1, fb.ints(g.inputs)),
                  FbBuilder::ref(2, fb.ints(g.outputs)), FbBuilder::ref(3, fb.tables(operators))});
    // Model slots: 0 version 3, 1 operator codes, 2 the single subgraph, 4 buffers; slot 3 stays
    // empty.
    const int model =
        fb.table({FbBuilder::i32(0, 3), FbBuilder::ref(1, fb.tables(codes)),
                  FbBuilder::ref(2, fb.tables({subgraph})), FbBuilder::ref(4, fb.tables(buffers))});
    return fb.finish(model);
}

} // namespace netconv::testing
