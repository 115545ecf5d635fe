#pragma once
// Every piece of context state a frame touches or depends on, in one table: how to read
// it, how to set it, and the value GL starts with (the state an FFGL host promises).
// The frame bracket saves the host's values, sets what the frame needs and puts them
// back; uploads outside a frame guard the unpack rows; the host harness reads the same
// rows back after every call. Texture units are tracked per unit by the bracket.
#include <cstddef>
#include <cstdint>

namespace fx {

/// Up to four integers and four floats of one piece of state; unused entries stay zero.
struct GlStateValue {
    int32_t i[4] = {0, 0, 0, 0};
    float f[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

bool operator==(const GlStateValue& a, const GlStateValue& b);
inline bool operator!=(const GlStateValue& a, const GlStateValue& b) {
    return !(a == b);
}

enum GlStateRow : int;

struct GlStateItem {
    GlStateRow row; ///< its position in the table
    const char* name;
    void (*read)(GlStateValue& value);
    void (*write)(const GlStateValue& value);
    bool frameNeedsInitial; ///< the frame draws with `initial`: set on entry when it differs
    bool passesChange;      ///< the passes set it themselves: always put back
    GlStateValue initial;   ///< GL's initial value (framebuffer, viewport, scissor: the host's)
};

/// Rows by position in the table; the unpack rows come first (the upload guard's run).
enum GlStateRow : int {
    kUnpackBuffer,
    kUnpackAlignment,
    kUnpackRowLength,
    kUnpackSkipPixels,
    kUnpackSkipRows,
    kUnpackSkipImages,
    kUnpackImageHeight,
    kUnpackSwapBytes,
    kUnpackLsbFirst,
    kUnpackRowCount, // the rows above are the upload guard's
    kPackBuffer = kUnpackRowCount,
    kPackAlignment,
    kPackRowLength,
    kPackSkipPixels,
    kPackSkipRows,
    kPackSkipImages,
    kPackImageHeight,
    kPackSwapBytes,
    kPackLsbFirst,
    kFramebuffers,
    kViewport,
    kScissorTest,
    kScissorBox,
    kBlend,
    kBlendFunc,
    kBlendEquation,
    kBlendColor,
    kColorMask,
    kCullFace,
    kCullFaceMode,
    kFrontFace,
    kPolygonMode,
    kDepthTest,
    kDepthMask,
    kDepthFunc,
    kStencilTest,
    kStencilWriteMask,
    kFramebufferSrgb,
    kRasterizerDiscard,
    kColorLogicOp,
    kPolygonSmooth,
    kSampleAlphaToCoverage,
    kSampleCoverage,
    kSampleMask,
    kPrimitiveRestart,
    kClipDistances,
    kProvokingVertex,
    kProgram,
    kVertexArray,
    kArrayBuffer,
    kUniformBinding0, // indexed bindings before the generic one: binding a range sets both
    kUniformBinding1,
    kUniformBuffer,
    kActiveTexture, // last: putting units back changes it
    kGlStateRowCount
};

/// The table, kGlStateRowCount rows in GlStateRow order.
const GlStateItem* glStateItems();

/// One value per row.
struct GlStateSnapshot {
    GlStateValue values[kGlStateRowCount];
};

/// Reads every row.
void readGlState(GlStateSnapshot& into);
/// The state GL starts in, with the host's framebuffer (draw and read) and viewport; the
/// scissor box (the drawable's size) and the stencil write masks (all the stencil bits)
/// start at what only the context knows, so they are taken as they read now.
GlStateSnapshot initialGlState(uint32_t framebuffer, const int32_t viewport[4]);

/// Uploads outside a frame: the unpack buffer and pixel-store rows at GL's initial values
/// (alignment as asked) while the guard lives, the host's put back when it goes.
class ScopedUnpackState {
  public:
    explicit ScopedUnpackState(int alignment = 4);
    ~ScopedUnpackState();
    ScopedUnpackState(const ScopedUnpackState&) = delete;
    ScopedUnpackState& operator=(const ScopedUnpackState&) = delete;

  private:
    GlStateValue saved_[kUnpackRowCount];
    bool changed_[kUnpackRowCount] = {};
};

} // namespace fx
