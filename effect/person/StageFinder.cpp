/*
 * Runs the person-finding net on the GPU in slices spread across frames, and reads its three
 * result maps back without stalling. create parses the embedded model, finds its centre head and
 * its two box heads, builds the net, and sums each draw's multiply-adds so that advance can stop
 * after roughly a given amount of work. The first slice of a run letterboxes the frame into the
 * net's input. The end of a run copies the heads into a pixel-pack buffer behind a fence, and
 * takePeople later polls that fence, copies the floats out and decodes the people. release returns
 * every member to its state before create.
 */
#include "effect/person/StageFinder.h"

#include <algorithm>
#include <cstring>

#include "effect/person/EmbeddedPersonNet.h"
#include "effect/person/StageKey.h"
#include "fx/Log.h"
#include "fx/gl/Gl.h"
#include "fx/nn/GlNetDraws.h"
#include "fx/nn/NetModel.h"

namespace blazonet::person {

namespace {

// Index into heads: findHeads puts the first extra leaf it meets at index 2 and the second at
// index 1.
constexpr int kCentreHead = 0; // then the box size and offset heads
// MoveNet takes pixel values 0…255 mapped to −1…1 (x / 127.5 − 1).
constexpr float kInputScale = 1.99996948f, kInputOffset = -1.0f;

// A null fence is what tells advance it may pack again and tells takePeople that nothing is in
// flight, so the field is always nulled here.
void deleteFence(void*& fence) {
    if (fence != nullptr) glDeleteSync(static_cast<GLsync>(fence));
    fence = nullptr;
}

// Floats per head as read back: every texel comes out as four floats (RGBA), whatever the head's
// channel count.
size_t headFloats(const StageFinder& f) {
    return size_t(f.headWidth) * size_t(f.headHeight) * 4;
}

/// The heads: the model's result (the centre, one channel) and its two leaves of two channels
/// at the same size: the converter writes them as the graph computes them, the box offset
/// first, then the box size.
bool findHeads(const fx::nn::NetModel& model, int (&heads)[3]) {
    heads[kCentreHead] = model.output;
    const fx::nn::Shape centre = fx::nn::tensorShape(model, model.output);
    // Counts the ops that read each tensor; a tensor that no op reads is a leaf of the graph, and
    // the heads are the leaves.
    std::vector<int> readers(model.ops.size() + 1, 0);
    for (const fx::nn::NetOp& op : model.ops)
        for (int input : op.inputs)
            if (input >= 0) ++readers[size_t(input)];
    int found = 0;
    for (size_t i = 0; i < model.ops.size(); ++i) {
        const int tensor = fx::nn::tensorOf(int(i));
        const fx::nn::Shape s = model.ops[i].out;
        // Skips the result itself and every tensor that some op still reads.
        if (tensor == model.output || readers[size_t(tensor)] != 0) continue;
        // Any other leaf must have two channels at the centre map's size; a leaf of another shape
        // fails the search, and so does a third matching leaf.
        if (s.c != 2 || s.h != centre.h || s.w != centre.w || found == 2) return false;
        // The first leaf goes to index 2 (box offset) and the second to index 1 (box size), in the
        // order the converter writes them.
        heads[found++ == 0 ? 2 : 1] = tensor;
    }
    return found == 2;
}

} // namespace

bool StageFinder::create(std::string& why) {
    // Releasing first means a second create frees the objects made by the first.
    release();
    const ModelBytes bytes = embeddedPersonNet(PersonNet::Finder);
    fx::nn::NetModel model;
    std::string error;
    if (!fx::nn::parseNetModel(bytes.data, bytes.size, model, error)) {
        why = "its model is unreadable: " + error;
        return false;
    }
    if (!findHeads(model, heads)) {
        why = "its model lacks the box heads";
        return false;
    }
    for (int c = 0; c < 3; ++c) {
        model.inputScale[c] = kInputScale;
        model.inputOffset[c] = kInputOffset;
    }
    const fx::nn::Shape centre = fx::nn::tensorShape(model, model.output);
    headWidth = centre.w;
    headHeight = centre.h;
    if (!net.create(model)) {
        why = net.error;
        release();
        return false;
    }
    // workBefore[k] holds the multiply-adds of draws 0..k−1, so it has one more entry than there
    // are draws: draws of 10, 20 and 30 give {0, 10, 30, 60}, and back() is one whole run.
    workBefore.assign(1, 0.0);
    for (const fx::nn::GlNetDraw& d : net.draws)
        workBefore.push_back(workBefore.back() + fx::nn::drawMultiplyAdds(d));
    input.ensure(model.input.w, model.input.h, GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    readFramebuffer = name;
    glGenBuffers(1, &name);
    packBuffer = name;
    // Room for the three heads one after another; the pack buffer gets the same size so that
    // takePeople can map all of it at once.
    values.assign(headFloats(*this) * 3, 0.0f);
    if (packBuffer != 0) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(values.size() * sizeof(float)), nullptr,
                     GL_STREAM_READ);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    }
    // A zero name from any of the three GL objects counts as failure; release deletes whichever
    // ones were made.
    if (input.framebuffer == 0 || readFramebuffer == 0 || packBuffer == 0) {
        why = "its targets";
        release();
        return false;
    }
    return true;
}

void StageFinder::release() {
    net.release();
    input.release();
    deleteFence(fence);
    if (readFramebuffer != 0) {
        GLuint name = readFramebuffer;
        glDeleteFramebuffers(1, &name);
    }
    if (packBuffer != 0) {
        GLuint name = packBuffer;
        glDeleteBuffers(1, &name);
    }
    readFramebuffer = packBuffer = 0;
    workBefore.clear();
    values.clear();
    nextDraw = 0;
    runsFinished = 0;
}

double StageFinder::runWork() const {
    return workBefore.empty() ? 0.0 : workBefore.back();
}

namespace {

/// Packs layer 0 of each head's map into the pack buffer, one after another, and fences it.
void packHeads(StageFinder& f) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, f.readFramebuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, f.packBuffer);
    // Each head's read lands at its own offset in the bound pack buffer, so the pointer passed to
    // glReadPixels is a byte offset: the centre at 0, the box size at one head's bytes, the box
    // offset at two.
    const size_t bytes = headFloats(f) * sizeof(float);
    for (int h = 0; h < 3; ++h) {
        glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                  f.net.tensorTexture(f.heads[h]), 0, 0);
        glReadPixels(0, 0, f.headWidth, f.headHeight, GL_RGBA, GL_FLOAT,
                     reinterpret_cast<void*>(bytes * size_t(h)));
    }
    glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, 0, 0, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    deleteFence(f.fence);
    // The fence comes after all three reads, so it signals only once the whole buffer has been
    // written.
    f.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Decoding must map boxes through the window of the run that was packed, not through the
    // window of a run that starts after it.
    f.packedWindow = f.runWindow;
}

} // namespace

bool StageFinder::advance(fx::FrameBracket& gl, StageKey& key, uint32_t inputTexture, float maxU,
                          float maxV, float aspect, double work) {
    if (net.draws.empty()) return false;
    // Only a new run takes a picture; later slices continue on the same input, so a run's heads
    // belong to the frame of its first slice.
    if (nextDraw == 0) {
        const float netAspect = float(input.color.width) / float(input.color.height);
        runWindow = letterboxWindow(aspect, netAspect);
        key.drawCropInto(gl, input, inputTexture, maxU, maxV, runWindow);
    }
    // Whole draws up to `work` past where this slice starts; one at least.
    const double until = workBefore[nextDraw] + work;
    // Draw `end` is added only while it finishes within `until`. With workBefore {0, 10, 30, 60},
    // nextDraw 0 and work 25, until is 25 and workBefore[2] is 30, so only draw 0 runs; with work
    // 30, draws 0 and 1 run.
    size_t end = nextDraw + 1;
    while (end < net.draws.size() && workBefore[end + 1] <= until)
        ++end;
    // Runs the draws from nextDraw up to, but not including, end, which becomes the next slice's
    // start.
    net.runDraws(gl, input.color.id, nextDraw, end);
    nextDraw = end;
    if (nextDraw < net.draws.size()) return false;
    nextDraw = 0;
    ++runsFinished;
    // runsFinished still counts a run whose heads are skipped here.
    if (fence == nullptr) packHeads(*this); // a read-back still in flight keeps its place
    return true;
}

int StageFinder::takePeople(FoundPerson* out, int capacity) {
    if (fence == nullptr) return -1;
    // A zero timeout only asks whether the GPU has passed the fence; it never blocks.
    const GLenum state = glClientWaitSync(static_cast<GLsync>(fence), 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return -1;
    // The fence is deleted before mapping, so even a failed map leaves advance free to pack the
    // next finished run.
    deleteFence(fence);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    const size_t bytes = values.size() * sizeof(float);
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT);
    if (mapped != nullptr) {
        std::memcpy(values.data(), mapped, bytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (mapped == nullptr) {
        fx::logItem(fx::LogItem::FinderUnmapped);
        return -1;
    }
    const size_t n = headFloats(*this);
    // The heads are in the order packHeads wrote them, each headWidth × headHeight texels of four
    // floats.
    const FinderHeads h{values.data(), values.data() + n, values.data() + 2 * n,
                        headWidth,     headHeight,        4};
    return findPeople(h, kFinderMinCentre, packedWindow, out, capacity);
}

size_t StageFinder::gpuBytes() const {
    // The pack buffer counts only once it exists; its size equals the values copy.
    return net.textureBytes + net.weightBytes + fx::textureBytes(input.color) +
           (packBuffer != 0 ? values.size() * sizeof(float) : 0);
}

} // namespace blazonet::person
