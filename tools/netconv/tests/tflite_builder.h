#pragma once
// Builds small TFLite flatbuffers for the converter's tests: a graph described as plain
// records becomes the bytes a TFLite writer would produce (same tables and field numbers).
#include <cstdint>
#include <string>
#include <vector>

namespace netconv::testing {

/// One field of a table: a scalar of 1 or 4 bytes, or a reference to a child object.
struct FbObject;
struct FbField {
    int slot = 0;
    std::vector<uint8_t> scalar; ///< inline bytes (1 or 4)
    int child = -1;              ///< index into the builder's objects
};

/// A table, a vector of scalars (bytes, element size), a vector of tables, or a string.
struct FbObject {
    enum Kind { Table, ScalarVector, TableVector, String } kind = Table;
    std::vector<FbField> fields; ///< Table
    std::vector<uint8_t> bytes;  ///< ScalarVector, String
    uint32_t count = 0;          ///< ScalarVector element count
    std::vector<int> children;   ///< TableVector
};

/// Objects are added bottom-up and serialized top-down, so every offset points forward.
class FbBuilder {
  public:
    int table(std::vector<FbField> fields);
    int ints(const std::vector<int32_t>& values);
    int bytes(const std::vector<uint8_t>& values);
    int tables(const std::vector<int>& children);
    int string(const std::string& s);
    std::vector<uint8_t> finish(int root);

    static FbField i32(int slot, int32_t v);
    static FbField u8(int slot, uint8_t v);
    static FbField ref(int slot, int child) { return {slot, {}, child}; }

  private:
    size_t write(int object);
    std::vector<FbObject> objects_;
    std::vector<uint8_t> out_;
};

/// TFLite tensor, operator and graph in the few fields the converter reads.
struct TensorSpec {
    std::vector<int> shape;
    int type = 0;              ///< 0 float32, 1 float16, 2 int32
    std::vector<uint8_t> data; ///< constant contents (empty: computed)
    std::string name;          ///< written when not empty
};

struct OperatorSpec {
    int code = 0;
    std::string custom;
    std::vector<int> inputs, outputs;
    int optionsType = 0;
    std::vector<FbField> options; ///< fields of the options table
    std::vector<uint8_t> customOptions;
};

struct GraphSpec {
    std::vector<TensorSpec> tensors;
    std::vector<OperatorSpec> operators;
    std::vector<int> inputs, outputs;
};

std::vector<uint8_t> buildTfLite(const GraphSpec& g);

std::vector<uint8_t> halves(const std::vector<uint16_t>& v);
std::vector<uint8_t> int32s(const std::vector<int32_t>& v);

} // namespace netconv::testing
