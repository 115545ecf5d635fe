/*
 * Reads a FlatBuffers file in place. Each scalar is read little-endian after need confirms its
 * range, and need throws FlatBufferError when a range falls outside the bytes. A table finds its
 * fields through the vtable referenced from its first four bytes. Vectors start after a 32-bit
 * count, and offsets are unsigned and relative to where they are stored.
 */
#include "flatbuffer.h"

namespace netconv {

void FlatBuffer::need(size_t pos, size_t n) const {
    // Written as n > size − pos rather than pos + n > size, so that a huge pos or n cannot wrap
    // around.
    if (pos > bytes_.size() || n > bytes_.size() - pos)
        throw FlatBufferError("offset " + std::to_string(pos) + " (+" + std::to_string(n) +
                              ") is outside the " + std::to_string(bytes_.size()) + "-byte file");
}

uint8_t FlatBuffer::u8(size_t pos) const {
    need(pos, 1);
    return bytes_[pos];
}

uint16_t FlatBuffer::u16(size_t pos) const {
    need(pos, 2);
    return uint16_t(bytes_[pos] | bytes_[pos + 1] << 8);
}

uint32_t FlatBuffer::u32(size_t pos) const {
    need(pos, 4);
    return uint32_t(bytes_[pos]) | uint32_t(bytes_[pos + 1]) << 8 |
           uint32_t(bytes_[pos + 2]) << 16 | uint32_t(bytes_[pos + 3]) << 24;
}

size_t FlatBuffer::deref(size_t pos) const {
    const size_t target = pos + u32(pos);
    // Checking one byte at the target rejects an offset that points past the end before anything
    // is read there.
    need(target, 1);
    return target;
}

FbTable FlatBuffer::root() const {
    return FbTable(this, deref(0));
}

FbVector FlatBuffer::vectorAt(size_t pos) const {
    FbVector v{this, pos + 4, u32(pos)};
    return v;
}

FbTable FlatBuffer::tableIn(const FbVector& v, uint32_t i) const {
    if (i >= v.count) throw FlatBufferError("vector index out of range");
    return FbTable(this, deref(v.pos + size_t(i) * 4));
}

int32_t FlatBuffer::i32In(const FbVector& v, uint32_t i) const {
    if (i >= v.count) throw FlatBufferError("vector index out of range");
    return i32(v.pos + size_t(i) * 4);
}

std::vector<uint8_t> FlatBuffer::bytesOf(const FbVector& v) const {
    need(v.pos, v.count);
    return std::vector<uint8_t>(bytes_.begin() + long(v.pos),
                                bytes_.begin() + long(v.pos + v.count));
}

FbTable::FbTable(const FlatBuffer* fb, size_t pos) : fb_(fb), pos_(pos) {
    fb->need(pos, 4);
}

size_t FbTable::fieldPos(int field) const {
    if (!fb_) return 0;
    // A table starts with a signed offset back to its vtable. A result before the buffer start
    // wraps to a huge size_t, which the next read rejects. The vtable begins with two u16 sizes,
    // so field f sits at slot 4 + 2f; field 2, for example, is at byte 8. A slot past the vtable's
    // size, or a zero entry, means the field is absent. A present field is at pos_ plus a non-zero
    // offset, so the 0 return cannot be mistaken for it.
    const size_t vtable = size_t(int64_t(pos_) - int64_t(fb_->i32(pos_)));
    const uint16_t vtableSize = fb_->u16(vtable);
    const size_t slot = 4 + size_t(field) * 2;
    if (slot + 2 > vtableSize) return 0;
    const uint16_t offset = fb_->u16(vtable + slot);
    return offset ? pos_ + offset : 0;
}

int32_t FbTable::i32(int field, int32_t fallback) const {
    const size_t p = fieldPos(field);
    return p ? fb_->i32(p) : fallback;
}

uint32_t FbTable::u32(int field, uint32_t fallback) const {
    const size_t p = fieldPos(field);
    return p ? fb_->u32(p) : fallback;
}

int8_t FbTable::i8(int field, int8_t fallback) const {
    const size_t p = fieldPos(field);
    return p ? int8_t(fb_->u8(p)) : fallback;
}

uint8_t FbTable::u8(int field, uint8_t fallback) const {
    const size_t p = fieldPos(field);
    return p ? fb_->u8(p) : fallback;
}

FbTable FbTable::table(int field) const {
    const size_t p = fieldPos(field);
    return p ? FbTable(fb_, fb_->deref(p)) : FbTable();
}

FbVector FbTable::vector(int field) const {
    const size_t p = fieldPos(field);
    return p ? fb_->vectorAt(fb_->deref(p)) : FbVector{fb_, 0, 0};
}

std::string FbTable::string(int field) const {
    // Strings are stored as byte vectors, and their count excludes the terminator, so only the
    // characters are copied.
    const FbVector v = vector(field);
    if (v.count == 0) return {};
    const std::vector<uint8_t> b = fb_->bytesOf(v);
    return std::string(b.begin(), b.end());
}

} // namespace netconv
