/*
 * Keeps one table of the GL context state a frame touches. Each row holds a reader and a writer
 * for one piece of state, GL's initial value for it, and two flags: whether the frame needs that
 * initial value and whether the passes change the state. A compile-time check holds the constexpr
 * rows in GlStateRow order, so every caller indexes the table directly by row. readGlState runs
 * each reader into a snapshot, and initialGlState builds the expected starting snapshot.
 * ScopedUnpackState walks only the leading unpack rows: it saves them, writes the wanted values
 * where they differ, and writes the saved values back when it is destroyed.
 */
#include "fx/gl/GlStateItems.h"

#include "fx/gl/Gl.h"

#include <iterator>

namespace fx {

// Every int slot and every float slot is compared. A row that uses fewer slots therefore compares
// equal only because its unused slots stay zero, as the struct defaults and ints() leave them.
bool operator==(const GlStateValue& a, const GlStateValue& b) {
    for (int k = 0; k < 4; ++k)
        if (a.i[k] != b.i[k] || a.f[k] != b.f[k]) return false;
    return true;
}

namespace {

// v starts at 0, so a query that leaves it untouched yields 0.
GLint getInt(GLenum name) {
    GLint v = 0;
    glGetIntegerv(name, &v);
    return v;
}

// The reader stores exactly 1 or 0, so the value compares as a plain flag against an initial of
// ints(0) or ints(1).
template <GLenum Cap> void readEnabled(GlStateValue& v) {
    v.i[0] = glIsEnabled(Cap) == GL_TRUE;
}
template <GLenum Cap> void writeEnabled(const GlStateValue& v) {
    if (v.i[0]) {
        glEnable(Cap);
    } else {
        glDisable(Cap);
    }
}

// The pixel-store rows and several enum-valued rows share this reader. Each of those rows pairs it
// with its own writer.
template <GLenum Name> void readInt(GlStateValue& v) {
    v.i[0] = getInt(Name);
}
template <GLenum Name> void writePixelStore(const GlStateValue& v) {
    glPixelStorei(Name, v.i[0]);
}

// The reader takes the *_BINDING query enum and the writer takes the bind target. Each table row
// pairs them, e.g. GL_PIXEL_UNPACK_BUFFER_BINDING with GL_PIXEL_UNPACK_BUFFER.
template <GLenum Binding> void readBuffer(GlStateValue& v) {
    v.i[0] = getInt(Binding);
}
template <GLenum Target> void writeBuffer(const GlStateValue& v) {
    glBindBuffer(Target, GLuint(v.i[0]));
}

// Draw goes in slot 0 and read in slot 1. Each is bound back on its own target because the two may
// name different framebuffers.
void readFramebuffers(GlStateValue& v) {
    v.i[0] = getInt(GL_DRAW_FRAMEBUFFER_BINDING);
    v.i[1] = getInt(GL_READ_FRAMEBUFFER_BINDING);
}
void writeFramebuffers(const GlStateValue& v) {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(v.i[0]));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(v.i[1]));
}

// One query fills all four slots as x, y, width, height, the order glViewport takes.
void readViewport(GlStateValue& v) {
    glGetIntegerv(GL_VIEWPORT, v.i);
}
void writeViewport(const GlStateValue& v) {
    glViewport(v.i[0], v.i[1], v.i[2], v.i[3]);
}

void readScissorBox(GlStateValue& v) {
    glGetIntegerv(GL_SCISSOR_BOX, v.i);
}
void writeScissorBox(const GlStateValue& v) {
    glScissor(v.i[0], v.i[1], v.i[2], v.i[3]);
}

// The slots follow glBlendFuncSeparate's argument order, so the writer passes them straight
// through.
void readBlendFunc(GlStateValue& v) {
    v.i[0] = getInt(GL_BLEND_SRC_RGB);
    v.i[1] = getInt(GL_BLEND_DST_RGB);
    v.i[2] = getInt(GL_BLEND_SRC_ALPHA);
    v.i[3] = getInt(GL_BLEND_DST_ALPHA);
}
void writeBlendFunc(const GlStateValue& v) {
    glBlendFuncSeparate(GLenum(v.i[0]), GLenum(v.i[1]), GLenum(v.i[2]), GLenum(v.i[3]));
}

void readBlendEquation(GlStateValue& v) {
    v.i[0] = getInt(GL_BLEND_EQUATION_RGB);
    v.i[1] = getInt(GL_BLEND_EQUATION_ALPHA);
}
void writeBlendEquation(const GlStateValue& v) {
    glBlendEquationSeparate(GLenum(v.i[0]), GLenum(v.i[1]));
}

// Only this row uses the float slots; its int slots stay zero.
void readBlendColor(GlStateValue& v) {
    glGetFloatv(GL_BLEND_COLOR, v.f);
}
void writeBlendColor(const GlStateValue& v) {
    glBlendColor(v.f[0], v.f[1], v.f[2], v.f[3]);
}

// Each channel is stored as 1 or 0, so an unchanged mask compares equal to the initial ints(1, 1,
// 1, 1).
void readColorMask(GlStateValue& v) {
    GLboolean mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    for (int k = 0; k < 4; ++k)
        v.i[k] = mask[k] == GL_TRUE;
}
void writeColorMask(const GlStateValue& v) {
    glColorMask(GLboolean(v.i[0]), GLboolean(v.i[1]), GLboolean(v.i[2]), GLboolean(v.i[3]));
}

void writeCullFaceMode(const GlStateValue& v) {
    glCullFace(GLenum(v.i[0]));
}
void writeFrontFace(const GlStateValue& v) {
    glFrontFace(GLenum(v.i[0]));
}

// Only the front mode is kept, and the writer sets it for both faces.
void readPolygonMode(GlStateValue& v) {
    GLint modes[2] = {GL_FILL, GL_FILL}; // core contexts report front and back alike
    glGetIntegerv(GL_POLYGON_MODE, modes);
    v.i[0] = modes[0];
}
void writePolygonMode(const GlStateValue& v) {
    glPolygonMode(GL_FRONT_AND_BACK, GLenum(v.i[0]));
}

void readDepthMask(GlStateValue& v) {
    GLboolean on = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
    v.i[0] = on == GL_TRUE;
}
void writeDepthMask(const GlStateValue& v) {
    glDepthMask(GLboolean(v.i[0]));
}
void writeDepthFunc(const GlStateValue& v) {
    glDepthFunc(GLenum(v.i[0]));
}

// The front mask goes in slot 0 and the back mask in slot 1. Their initial values are read from
// the context, not taken from the table.
void readStencilWriteMask(GlStateValue& v) {
    v.i[0] = getInt(GL_STENCIL_WRITEMASK);
    v.i[1] = getInt(GL_STENCIL_BACK_WRITEMASK);
}
void writeStencilWriteMask(const GlStateValue& v) {
    glStencilMaskSeparate(GL_FRONT, GLuint(v.i[0]));
    glStencilMaskSeparate(GL_BACK, GLuint(v.i[1]));
}

// Eight clip distances, every context's minimum, as bits: a shader that writes none
// leaves an enabled one undefined.
constexpr int kClipDistanceCount = 8;
// Enabled distance k sets bit k of slot 0. For example, distances 0 and 2 enabled give 5; the
// initial ints(0) means all disabled.
void readClipDistances(GlStateValue& v) {
    v.i[0] = 0;
    for (int k = 0; k < kClipDistanceCount; ++k)
        if (glIsEnabled(GL_CLIP_DISTANCE0 + GLenum(k)) == GL_TRUE) v.i[0] |= 1 << k;
}
// All eight are written, so any distance whose bit is clear ends up disabled.
void writeClipDistances(const GlStateValue& v) {
    for (int k = 0; k < kClipDistanceCount; ++k) {
        if (v.i[0] & (1 << k)) {
            glEnable(GL_CLIP_DISTANCE0 + GLenum(k));
        } else {
            glDisable(GL_CLIP_DISTANCE0 + GLenum(k));
        }
    }
}

void writeProvokingVertex(const GlStateValue& v) {
    glProvokingVertex(GLenum(v.i[0]));
}

void writeProgram(const GlStateValue& v) {
    glUseProgram(GLuint(v.i[0]));
}
void writeVertexArray(const GlStateValue& v) {
    glBindVertexArray(GLuint(v.i[0]));
}

// Slot 0 holds the buffer name, slot 1 the offset and slot 2 the size of indexed binding Index.
template <GLuint Index> void readUniformBinding(GlStateValue& v) {
    glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, Index, &v.i[0]);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_START, Index, &v.i[1]);
    glGetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, Index, &v.i[2]);
}
template <GLuint Index> void writeUniformBinding(const GlStateValue& v) {
    // A size of 0 is a whole-buffer binding (or none).
    if (v.i[2] == 0) {
        // Either bind call also replaces the generic GL_UNIFORM_BUFFER binding. The kUniformBuffer
        // row, written after these, then puts the generic binding back.
        glBindBufferBase(GL_UNIFORM_BUFFER, Index, GLuint(v.i[0]));
    } else {
        glBindBufferRange(GL_UNIFORM_BUFFER, Index, GLuint(v.i[0]), v.i[1], v.i[2]);
    }
}

void writeActiveTexture(const GlStateValue& v) {
    glActiveTexture(GLenum(v.i[0]));
}

// The function is constexpr so the table can be a constant array. Unnamed slots stay 0; for
// example, ints(GL_BACK) fills slot 0 only.
constexpr GlStateValue ints(int32_t a, int32_t b = 0, int32_t c = 0, int32_t d = 0) {
    return GlStateValue{{a, b, c, d}, {0.0f, 0.0f, 0.0f, 0.0f}};
}

// These constants fill frameNeedsInitial (kNeeds/kKeeps) and passesChange (kChanged/kLeft), so
// each row reads as words.
constexpr bool kNeeds = true, kKeeps = false;  // whether the frame needs GL's initial value
constexpr bool kChanged = true, kLeft = false; // whether the passes change it

// Two common row shapes. Capability rows start disabled and are left by the passes; pixel-store
// rows take a given initial value. Stringizing the enum fills the name field.
#define FX_ENABLE_ROW(row, cap)                                                                    \
    { row, #cap, readEnabled < cap>, writeEnabled < cap>, kNeeds, kLeft, ints(0) }
#define FX_STORE_ROW(row, name, initial)                                                           \
    { row, #name, readInt < name>, writePixelStore < name>, kNeeds, kLeft, ints(initial) }

// clang-format off
constexpr GlStateItem kItems[] = {
    {kUnpackBuffer, "GL_PIXEL_UNPACK_BUFFER_BINDING", readBuffer<GL_PIXEL_UNPACK_BUFFER_BINDING>,
     writeBuffer<GL_PIXEL_UNPACK_BUFFER>, kNeeds, kLeft, ints(0)},
    FX_STORE_ROW(kUnpackAlignment, GL_UNPACK_ALIGNMENT, 4),
    FX_STORE_ROW(kUnpackRowLength, GL_UNPACK_ROW_LENGTH, 0),
    FX_STORE_ROW(kUnpackSkipPixels, GL_UNPACK_SKIP_PIXELS, 0),
    FX_STORE_ROW(kUnpackSkipRows, GL_UNPACK_SKIP_ROWS, 0),
    FX_STORE_ROW(kUnpackSkipImages, GL_UNPACK_SKIP_IMAGES, 0),
    FX_STORE_ROW(kUnpackImageHeight, GL_UNPACK_IMAGE_HEIGHT, 0),
    FX_STORE_ROW(kUnpackSwapBytes, GL_UNPACK_SWAP_BYTES, 0),
    FX_STORE_ROW(kUnpackLsbFirst, GL_UNPACK_LSB_FIRST, 0),
    {kPackBuffer, "GL_PIXEL_PACK_BUFFER_BINDING", readBuffer<GL_PIXEL_PACK_BUFFER_BINDING>,
     writeBuffer<GL_PIXEL_PACK_BUFFER>, kNeeds, kChanged, ints(0)},
    FX_STORE_ROW(kPackAlignment, GL_PACK_ALIGNMENT, 4),
    FX_STORE_ROW(kPackRowLength, GL_PACK_ROW_LENGTH, 0),
    FX_STORE_ROW(kPackSkipPixels, GL_PACK_SKIP_PIXELS, 0),
    FX_STORE_ROW(kPackSkipRows, GL_PACK_SKIP_ROWS, 0),
    FX_STORE_ROW(kPackSkipImages, GL_PACK_SKIP_IMAGES, 0),
    FX_STORE_ROW(kPackImageHeight, GL_PACK_IMAGE_HEIGHT, 0),
    FX_STORE_ROW(kPackSwapBytes, GL_PACK_SWAP_BYTES, 0),
    FX_STORE_ROW(kPackLsbFirst, GL_PACK_LSB_FIRST, 0),
    {kFramebuffers, "GL_DRAW_FRAMEBUFFER_BINDING/GL_READ_FRAMEBUFFER_BINDING", readFramebuffers,
     writeFramebuffers, kKeeps, kChanged, ints(0)},
    {kViewport, "GL_VIEWPORT", readViewport, writeViewport, kKeeps, kChanged, ints(0)},
    {kScissorTest, "GL_SCISSOR_TEST", readEnabled<GL_SCISSOR_TEST>, writeEnabled<GL_SCISSOR_TEST>, kNeeds,
     kChanged, ints(0)},
    {kScissorBox, "GL_SCISSOR_BOX", readScissorBox, writeScissorBox, kKeeps, kChanged, ints(0)},
    {kBlend, "GL_BLEND", readEnabled<GL_BLEND>, writeEnabled<GL_BLEND>, kNeeds, kChanged, ints(0)},
    {kBlendFunc, "GL_BLEND_SRC_RGB/GL_BLEND_DST_RGB/GL_BLEND_SRC_ALPHA/GL_BLEND_DST_ALPHA", readBlendFunc, writeBlendFunc, kNeeds,
     kChanged, ints(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO)},
    {kBlendEquation, "GL_BLEND_EQUATION_RGB/GL_BLEND_EQUATION_ALPHA", readBlendEquation, writeBlendEquation, kNeeds, kChanged,
     ints(GL_FUNC_ADD, GL_FUNC_ADD)},
    {kBlendColor, "GL_BLEND_COLOR", readBlendColor, writeBlendColor, kNeeds, kChanged, ints(0)},
    {kColorMask, "GL_COLOR_WRITEMASK", readColorMask, writeColorMask, kNeeds, kLeft, ints(1, 1, 1, 1)},
    FX_ENABLE_ROW(kCullFace, GL_CULL_FACE),
    {kCullFaceMode, "GL_CULL_FACE_MODE", readInt<GL_CULL_FACE_MODE>, writeCullFaceMode, kNeeds, kLeft,
     ints(GL_BACK)},
    {kFrontFace, "GL_FRONT_FACE", readInt<GL_FRONT_FACE>, writeFrontFace, kNeeds, kLeft, ints(GL_CCW)},
    {kPolygonMode, "GL_POLYGON_MODE", readPolygonMode, writePolygonMode, kNeeds, kLeft, ints(GL_FILL)},
    FX_ENABLE_ROW(kDepthTest, GL_DEPTH_TEST),
    {kDepthMask, "GL_DEPTH_WRITEMASK", readDepthMask, writeDepthMask, kNeeds, kLeft, ints(1)},
    {kDepthFunc, "GL_DEPTH_FUNC", readInt<GL_DEPTH_FUNC>, writeDepthFunc, kNeeds, kLeft, ints(GL_LESS)},
    FX_ENABLE_ROW(kStencilTest, GL_STENCIL_TEST),
    {kStencilWriteMask, "GL_STENCIL_WRITEMASK/GL_STENCIL_BACK_WRITEMASK", readStencilWriteMask,
     writeStencilWriteMask, kKeeps, kLeft, ints(-1, -1)},
    FX_ENABLE_ROW(kFramebufferSrgb, GL_FRAMEBUFFER_SRGB),
    FX_ENABLE_ROW(kRasterizerDiscard, GL_RASTERIZER_DISCARD),
    FX_ENABLE_ROW(kColorLogicOp, GL_COLOR_LOGIC_OP),
    FX_ENABLE_ROW(kPolygonSmooth, GL_POLYGON_SMOOTH),
    FX_ENABLE_ROW(kSampleAlphaToCoverage, GL_SAMPLE_ALPHA_TO_COVERAGE),
    FX_ENABLE_ROW(kSampleCoverage, GL_SAMPLE_COVERAGE),
    FX_ENABLE_ROW(kSampleMask, GL_SAMPLE_MASK),
    FX_ENABLE_ROW(kPrimitiveRestart, GL_PRIMITIVE_RESTART),
    {kClipDistances, "GL_CLIP_DISTANCE0-7", readClipDistances, writeClipDistances, kNeeds, kLeft, ints(0)},
    {kProvokingVertex, "GL_PROVOKING_VERTEX", readInt<GL_PROVOKING_VERTEX>, writeProvokingVertex, kNeeds, kLeft,
     ints(GL_LAST_VERTEX_CONVENTION)},
    {kProgram, "GL_CURRENT_PROGRAM", readInt<GL_CURRENT_PROGRAM>, writeProgram, kKeeps, kChanged, ints(0)},
    {kVertexArray, "GL_VERTEX_ARRAY_BINDING", readInt<GL_VERTEX_ARRAY_BINDING>, writeVertexArray, kKeeps,
     kChanged, ints(0)},
    {kArrayBuffer, "GL_ARRAY_BUFFER_BINDING", readBuffer<GL_ARRAY_BUFFER_BINDING>, writeBuffer<GL_ARRAY_BUFFER>,
     kKeeps, kChanged, ints(0)},
    {kUniformBinding0, "GL_UNIFORM_BUFFER_BINDING 0", readUniformBinding<0>, writeUniformBinding<0>, kKeeps,
     kChanged, ints(0)},
    {kUniformBinding1, "GL_UNIFORM_BUFFER_BINDING 1", readUniformBinding<1>, writeUniformBinding<1>, kKeeps,
     kChanged, ints(0)},
    {kUniformBuffer, "GL_UNIFORM_BUFFER_BINDING", readBuffer<GL_UNIFORM_BUFFER_BINDING>,
     writeBuffer<GL_UNIFORM_BUFFER>, kKeeps, kChanged, ints(0)},
    {kActiveTexture, "GL_ACTIVE_TEXTURE", readInt<GL_ACTIVE_TEXTURE>, writeActiveTexture, kKeeps, kChanged,
     ints(GL_TEXTURE0)},
};
// clang-format on

#undef FX_ENABLE_ROW
#undef FX_STORE_ROW

// Callers index the table by GlStateRow: row i must be the item of value i, each once.
constexpr bool rowsInEnumOrder() {
    // The count is checked first, so a missing or extra row fails even when every present row is
    // in place.
    if (int(std::size(kItems)) != kGlStateRowCount) return false;
    // Each row's own row field must equal its index, so reordering either the table or the enum
    // alone stops the build.
    for (int row = 0; row < kGlStateRowCount; ++row)
        if (kItems[row].row != row) return false;
    return true;
}
static_assert(rowsInEnumOrder(), "one item per GlStateRow, in enum order");

} // namespace

// The array has no separate size; callers rely on kGlStateRowCount rows.
const GlStateItem* glStateItems() {
    return kItems;
}

// Readers only query and never bind anything, so reading in table order gives the same values as
// any other order.
void readGlState(GlStateSnapshot& into) {
    for (int row = 0; row < kGlStateRowCount; ++row)
        kItems[row].read(into.values[row]);
}

// The snapshot starts from each row's initial value, then overrides the rows that depend on the
// host or the context.
GlStateSnapshot initialGlState(uint32_t framebuffer, const int32_t viewport[4]) {
    GlStateSnapshot s;
    for (int row = 0; row < kGlStateRowCount; ++row)
        s.values[row] = kItems[row].initial;
    // Draw and read both take the host framebuffer; e.g. framebuffer 3 gives ints(3, 3).
    s.values[kFramebuffers] = ints(int32_t(framebuffer), int32_t(framebuffer));
    // The caller must pass four ints in x, y, width, height order.
    s.values[kViewport] = ints(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Both start from what only the context knows: the drawable's size, the stencil bits.
    kItems[kScissorBox].read(s.values[kScissorBox]);
    // These two reads query whichever context is current, so the result belongs to that context.
    kItems[kStencilWriteMask].read(s.values[kStencilWriteMask]);
    return s;
}

// The guard relies on the unpack rows being table rows 0 to kUnpackRowCount - 1. For example, if
// the host left alignment 4 and the guard asks for 1, the guard writes 1 and records the change; a
// row length already at 0 gets no GL call.
ScopedUnpackState::ScopedUnpackState(int alignment) {
    for (int row = 0; row < kUnpackRowCount; ++row) {
        kItems[row].read(saved_[row]);
        const GlStateValue wanted = row == kUnpackAlignment ? ints(alignment) : kItems[row].initial;
        // Recording which rows differed limits the destructor to undoing only its own writes.
        changed_[row] = saved_[row] != wanted;
        if (changed_[row]) kItems[row].write(wanted);
    }
}

// Only the rows the constructor changed are written back, with the host values saved then. A row
// left alone stays as it is now, even if something changed it while the guard lived.
ScopedUnpackState::~ScopedUnpackState() {
    for (int row = 0; row < kUnpackRowCount; ++row)
        if (changed_[row]) kItems[row].write(saved_[row]);
}

} // namespace fx
