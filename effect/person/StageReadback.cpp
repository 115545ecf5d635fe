/*
 * Reads small R8 grids back from the GPU through a ring of kRing pixel-pack buffers. `request`
 * queues a read into the slot after the ones in flight and fences it. `takeReady` polls only the
 * oldest fence with a zero timeout, then maps that buffer and copies its rows into `values`, so
 * answers come out in request order. `pending`, `oldest` and `inFlight` are shared by both calls,
 * and `create` must succeed before `request` queues anything.
 */
#include "effect/person/StageReadback.h"

#include <cstring>

#include "fx/Log.h"
#include "fx/gl/Gl.h"

namespace blazonet::person {

namespace {

// Row stride of a packed R8 row at GL's initial pack alignment of 4.
int packedStride(int width) {
    // GL pads each packed row to a multiple of 4 bytes: width 10 gives stride 12.
    return (width + 3) / 4 * 4;
}

// Four extra bytes per sweep row leave room for the padding `packedStride` adds to each row.
constexpr int kBufferBytes = StageReadback::kMaxBytes + 4 * kSweepGridLines; // room for strides

void deleteFence(StageReadback::Pending& p) {
    if (p.fence != nullptr) glDeleteSync(static_cast<GLsync>(p.fence));
    p.fence = nullptr;
}

} // namespace

bool StageReadback::create() {
    // Releasing first means a second `create` does not leak the earlier buffers.
    release();
    glGenBuffers(kRing, buffers);
    for (uint32_t name : buffers) {
        // One failed name releases every buffer, so a false return holds nothing.
        if (name == 0) {
            release();
            return false;
        }
        glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
        // Storage is allocated once at full size, so no request reallocates it.
        glBufferData(GL_PIXEL_PACK_BUFFER, kBufferBytes, nullptr, GL_STREAM_READ);
    }
    // Unbinding keeps later `glReadPixels` calls elsewhere from writing into this buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return true;
}

void StageReadback::forget() {
    for (Pending& p : pending) {
        deleteFence(p);
        p = Pending{};
    }
    oldest = 0;
    inFlight = 0;
}

void StageReadback::release() {
    forget();
    bool any = false;
    for (uint32_t name : buffers)
        any = any || name != 0;
    // Skipped when nothing was made, so calling it twice or after a failed `create` makes no GL
    // delete.
    if (any) glDeleteBuffers(kRing, buffers);
    for (uint32_t& name : buffers)
        name = 0;
    dropped = 0;
}

bool StageReadback::request(uint32_t framebuffer, int width, int height, StageAnswerKind kind,
                            uint32_t id, const FrameBox& window) {
    // A grid larger than `kMaxBytes` could not fit in `values`, so it is refused before any GL
    // call.
    if (buffers[0] == 0 || width <= 0 || height <= 0 || width * height > kMaxBytes) return false;
    // A full ring drops the request and counts it instead of waiting.
    if (inFlight == kRing) {
        ++dropped;
        return false;
    }
    // The slot follows the last one in flight: oldest 3 with 2 in flight gives slot 1.
    const int slot = (oldest + inFlight) % kRing;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[slot]);
    // With a pack buffer bound, the null pointer is offset 0 into it, so the read is queued
    // without a stall.
    glReadPixels(0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    Pending& p = pending[slot];
    p.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The slot is not counted, so it stays free for the next request.
    if (p.fence == nullptr) return false;
    p.kind = kind;
    p.id = id;
    p.window = window;
    p.width = width;
    p.height = height;
    ++inFlight;
    return true;
}

bool StageReadback::takeReady(StageAnswer& out) {
    if (inFlight == 0) return false;
    Pending& p = pending[oldest];
    // Zero flags and a zero timeout make this a poll.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(p.fence), 0, 0);
    // Anything not yet signalled waits for a later frame, and newer requests wait behind it.
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
    const int stride = packedStride(p.width);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[oldest]);
    const auto* mapped = static_cast<const uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(stride) * p.height, GL_MAP_READ_BIT));
    const bool read = mapped != nullptr;
    if (read) {
        // The copy drops each row's padding: width 10 is copied as 10 bytes from every 12-byte
        // stride.
        for (int row = 0; row < p.height; ++row)
            std::memcpy(values + size_t(row) * size_t(p.width),
                        mapped + size_t(row) * size_t(stride), size_t(p.width));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    } else {
        // The slot is still consumed below, so an unmapped answer is lost, not retried.
        fx::logItem(fx::LogItem::StageGridUnmapped);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    out.kind = p.kind;
    out.id = p.id;
    out.window = p.window;
    out.grid = {values, p.width, p.height};
    deleteFence(p);
    oldest = (oldest + 1) % kRing;
    --inFlight;
    return read;
}

size_t StageReadback::gpuBytes() const {
    // The count is zero until `create` has made the buffers.
    return buffers[0] != 0 ? size_t(kRing) * size_t(kBufferBytes) : 0;
}

} // namespace blazonet::person
