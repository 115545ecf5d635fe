/*
 * Tests for the glyph vertex batch: addQuad turns one quad into six vertices, clear empties the
 * list without freeing it, upload fits the GL buffer to the list, and draw sends it through
 * fx::kGlyphVertexShader. GlyphDrawTest pairs that vertex stage with a fragment shader that writes
 * the atlas coordinate and the first channels of a and b. It renders into a 32 x 16 float target
 * and reads the pixels back to check which texels the quad covered and with what values.
 */
#include <array>
#include <cstddef>
#include <vector>

#include "fx/gl/GlFunctions.h"
#include "fx/gl/Gl.h"
#include "fx/gl/FrameBracket.h"
#include "fx/gl/FullscreenTriangle.h"
#include "fx/gl/RenderTarget.h"
#include "fx/gl/ShaderProgram.h"
#include "fx/text/GlyphBatch.h"
#include "support/GlTest.h"

namespace {

// Zero extra attributes, for quads whose a and b values no test inspects.
const std::array<float, 4> kNone = {0, 0, 0, 0};

GLint bufferSize(GLuint buffer) {
    auto getParameter = reinterpret_cast<PFNGLGETBUFFERPARAMETERIVPROC>(
        fx::lookupGlFunction("glGetBufferParameteriv"));
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    GLint size = -1;
    // Starts at -1 so a failed query can't pass for a real size.
    getParameter(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return size;
}

void addQuads(fx::GlyphBatch& batch, int count) {
    for (int i = 0; i < count; ++i) {
        batch.addQuad({0, 0}, {1, 0}, {1, 1}, {0, 1}, 0, 0, 1, 1, kNone, kNone);
    }
}

class GlyphBatchTest : public testsupport::GlTest {
  protected:
    // Runs even when a fatal assertion ends a test early, so the GL objects are released either
    // way.
    void TearDown() override { batch.release(); }
    fx::GlyphBatch batch;
};

TEST_F(GlyphBatchTest, AddQuadMakesTwoTrianglesOnTheDiagonal) {
    const std::array<float, 4> a = {7, 0, 0, 0}, b = {0.5f, 0, 0, 0};
    batch.addQuad({1, 2}, {30, 3}, {31, 40}, {2, 41}, 0.1f, 0.2f, 0.3f, 0.4f, a, b);
    ASSERT_EQ(batch.vertices.size(), 6u);
    // Corners 0,1,2 and 0,2,3 share the diagonal from the first corner to the third. Each corner
    // takes the UV corner at its place: corner 1 gets (u1, v0) = (0.3, 0.2), and corner 3 gets
    // (u0, v1) = (0.1, 0.4).
    const float expected[6][4] = {{1, 2, 0.1f, 0.2f}, {30, 3, 0.3f, 0.2f},  {31, 40, 0.3f, 0.4f},
                                  {1, 2, 0.1f, 0.2f}, {31, 40, 0.3f, 0.4f}, {2, 41, 0.1f, 0.4f}};
    for (int v = 0; v < 6; ++v) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(batch.vertices[v].posUV[k], expected[v][k]) << v << "," << k;
            EXPECT_EQ(batch.vertices[v].a[k], a[k]);
            EXPECT_EQ(batch.vertices[v].b[k], b[k]);
        }
    }
    const auto* storage = batch.vertices.data();
    batch.clear();
    EXPECT_TRUE(batch.vertices.empty());
    addQuads(batch, 1);
    EXPECT_EQ(batch.vertices.data(), storage); // storage reused
}

TEST_F(GlyphBatchTest, CapacityGrowsToTheUploadAndOnlyGrows) {
    ASSERT_TRUE(batch.create());
    ASSERT_TRUE(batch.create()); // a second create keeps the objects
    addQuads(batch, 10);
    batch.upload();
    // Ten quads make 60 vertices of 48 bytes, which is 2,880 bytes. That is far below 65,536, so
    // the buffer keeps its starting size.
    EXPECT_EQ(batch.capacity, 65536u);
    EXPECT_EQ(bufferSize(batch.buffer), 65536);

    batch.clear();
    batch.vertices.resize(2000); // 96,000 bytes
    batch.upload();
    // 2,000 vertices need 96,000 bytes, more than 65,536, so the buffer grows to exactly that size
    // and no further.
    EXPECT_EQ(batch.capacity, 96000u);
    EXPECT_EQ(bufferSize(batch.buffer), 96000);

    batch.vertices.resize(100);
    // 100 vertices use 4,800 bytes, which fit, so the buffer is not shrunk.
    batch.upload();
    EXPECT_EQ(batch.capacity, 96000u);
    EXPECT_EQ(bufferSize(batch.buffer), 96000);
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    // Upload leaves GL_ARRAY_BUFFER unbound.
    EXPECT_EQ(bound, 0);

    batch.release();
    EXPECT_EQ(batch.capacity, 0u);
    EXPECT_EQ(batch.buffer, 0u);
    EXPECT_TRUE(batch.vertices.empty());
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

// Draws through the glyph vertex stage into a 32 x 16 target and reads it back.
class GlyphDrawTest : public GlyphBatchTest {
  protected:
    void SetUp() override {
        GlyphBatchTest::SetUp();
        ASSERT_TRUE(target.create(32, 16, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE));
        ASSERT_TRUE(program.build(R"glsl(#version 410 core
in vec2 vAtlas;
in vec2 vScreen;
in vec4 vA;
in vec4 vB;
out vec4 fragColor;
void main() {
    fragColor = vec4(vAtlas, vA.x, vB.x);
}
)glsl",
                                  "bn_glyph_test", fx::kGlyphVertexShader))
            << program.error;
    }
    void TearDown() override {
        program.release();
        target.release();
        GlyphBatchTest::TearDown();
    }
    std::vector<float> drawAndRead() {
        fx::FrameBracket state;
        state.beginFrame(0);
        state.bindTarget(target);
        program.use();
        glUniform2f(program.uniformLocation("uViewport"), 32.0f, 16.0f);
        batch.draw();
        // Filled with -1 so that any texel glReadPixels fails to write shows up as a mismatch.
        std::vector<float> texels(32 * 16 * 4, -1.0f);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, target.framebuffer);
        glReadPixels(0, 0, 32, 16, GL_RGBA, GL_FLOAT, texels.data());
        state.restore();
        return texels;
    }
    const float* texel(const std::vector<float>& t, int x, int y) { return &t[(y * 32 + x) * 4]; }

    fx::RenderTarget target;
    fx::ShaderProgram program;
};

TEST_F(GlyphDrawTest, QuadLandsOnItsPixelsWithItsAttributes) {
    ASSERT_TRUE(batch.create());
    batch.addQuad({8, 4}, {24, 4}, {24, 12}, {8, 12}, 0.0f, 0.0f, 1.0f, 1.0f, {3, 0, 0, 0},
                  {0.75f, 0, 0, 0});
    batch.upload();
    const std::vector<float> t = drawAndRead();
    const float* inside = texel(t, 8, 4); // centre (8.5, 4.5): u = 0.5/16, v = 0.5/8
    EXPECT_NEAR(inside[0], 0.5f / 16, 1e-5f);
    EXPECT_NEAR(inside[1], 0.5f / 8, 1e-5f);
    EXPECT_EQ(inside[2], 3.0f);
    EXPECT_EQ(inside[3], 0.75f);
    // The last covered column has its centre at x = 23.5, so u = (23.5 - 8) / 16 = 15.5 / 16.
    EXPECT_NEAR(texel(t, 23, 11)[0], 15.5f / 16, 1e-5f);
    // These are the pixels just past each edge of the quad, which covers x 8 to 23 and y 4 to 11.
    for (auto [x, y] : {std::pair{7, 4}, {24, 4}, {8, 3}, {8, 12}}) {
        EXPECT_EQ(texel(t, x, y)[3], 0.0f) << x << "," << y; // outside the quad
    }
}

TEST_F(GlyphDrawTest, NothingIsDrawnAfterReleaseOrWithoutVertices) {
    ASSERT_TRUE(batch.create());
    batch.upload(); // empty list
    for (float v : drawAndRead())
        ASSERT_EQ(v, 0.0f);

    batch.addQuad({0, 0}, {32, 0}, {32, 16}, {0, 16}, 0, 0, 1, 1, {1, 1, 1, 1}, {1, 1, 1, 1});
    batch.upload();
    // Release also empties the vertex list, so the quad added next is the only one in it.
    batch.release();
    batch.addQuad({0, 0}, {32, 0}, {32, 16}, {0, 16}, 0, 0, 1, 1, {1, 1, 1, 1}, {1, 1, 1, 1});
    batch.upload(); // no buffer: nothing to do
    for (float v : drawAndRead())
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(testsupport::drainGlErrors(), 0u);
}

} // namespace
