#pragma once
// Read-only access to a FlatBuffers binary: tables, vectors and strings by field slot.
// Every read is bounds-checked and throws FlatBufferError when the data points outside
// the buffer, so a damaged file gives a message instead of a crash.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace netconv {

struct FlatBufferError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FlatBuffer;

/// A vector field: `count` elements starting at byte `pos`.
struct FbVector {
    const FlatBuffer* fb = nullptr;
    size_t pos = 0;
    uint32_t count = 0;
};

/// A table at byte `pos`; a default-constructed Table stands for an absent field.
class FbTable {
  public:
    FbTable() = default;
    FbTable(const FlatBuffer* fb, size_t pos);
    bool present() const { return fb_ != nullptr; }

    int32_t i32(int field, int32_t fallback) const;
    uint32_t u32(int field, uint32_t fallback) const;
    int8_t i8(int field, int8_t fallback) const;
    uint8_t u8(int field, uint8_t fallback) const;
    bool boolean(int field, bool fallback) const { return u8(field, fallback) != 0; }
    FbTable table(int field) const;
    FbVector vector(int field) const; ///< empty when absent
    std::string string(int field) const;

  private:
    size_t fieldPos(int field) const; ///< 0 when absent
    const FlatBuffer* fb_ = nullptr;
    size_t pos_ = 0;
};

class FlatBuffer {
  public:
    explicit FlatBuffer(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    FbTable root() const;

    void need(size_t pos, size_t n) const;
    uint8_t u8(size_t pos) const;
    uint16_t u16(size_t pos) const;
    uint32_t u32(size_t pos) const;
    int32_t i32(size_t pos) const { return int32_t(u32(pos)); }
    /// Follows the unsigned offset stored at `pos`.
    size_t deref(size_t pos) const;
    FbVector vectorAt(size_t pos) const;
    FbTable tableIn(const FbVector& v, uint32_t i) const;
    int32_t i32In(const FbVector& v, uint32_t i) const;
    std::vector<uint8_t> bytesOf(const FbVector& v) const;

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace netconv
