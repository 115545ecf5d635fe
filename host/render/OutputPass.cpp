/*
 * Turns the plug-in's RGBA framebuffer into NV12 on the GPU and reads it back. create refuses odd
 * sizes, then builds one texture w / 2 texels wide that holds h rows of luma followed by
 * chromaTexelRows rows of chroma pairs. draw runs the same shader over the luma region and over
 * the chroma region, each with its own viewport, with the matrix and offsets taken from the
 * colour. read fetches both regions, closes up any padding in the luma rows and spreads the chroma
 * pairs into NV12's interleaved rows; convert runs draw and then read.
 */
#include "host/render/OutputPass.h"

#include "fx/gl/Gl.h"

#include <algorithm>
#include <cstring>

namespace render {
namespace {

// Full-screen triangle built from gl_VertexID: corners (0,0), (2,0) and (0,2) map to clip
// positions (-1,-1), (3,-1) and (-1,3).
const char* const kVertex = R"(#version 410 core
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Four bytes a texel, rows top first. Rows below `size.y` of the target hold luma, four pixels
// a texel. The rows after them hold chroma, one sample's Cb and Cr on two chroma rows a texel:
// the two rows share six of their eight luma rows. Chroma is brought to half size as ffmpeg's
// scaler does it when it takes RGBA to 4:2:0: the mean of each pair across, then bicubic (its
// coefficient -0.6) down over eight rows, the sample centred on its pair of rows. The frame's
// rows run bottom first.
const char* const kFragment = R"(#version 410 core
uniform sampler2D frame;
uniform mat3 toYuv;
uniform vec3 offset;
out vec4 code;

const float kDown[8] = float[](-0.0140625, -0.0421875, 0.1203125, 0.4359375, 0.4359375,
                               0.1203125, -0.0421875, -0.0140625);

vec3 pixel(ivec2 size, int x, int topRow) {
    ivec2 at = clamp(ivec2(x, size.y - 1 - topRow), ivec2(0), size - 1);
    return texelFetch(frame, at, 0).rgb;
}

void main() {
    ivec2 size = textureSize(frame, 0);
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 value;
    if (at.y < size.y) {
        vec3 weights = vec3(toYuv[0].x, toYuv[1].x, toYuv[2].x);
        for (int k = 0; k < 4; ++k)
            value[k] = dot(weights, pixel(size, 4 * at.x + k, at.y));
        value += offset.x;
    } else {
        // Chroma rows 2r and 2r + 1, centred between luma rows 4r and 4r + 1, 4r + 2 and 4r + 3.
        int x = 2 * at.x, y = 4 * (at.y - size.y);
        vec3 upper = vec3(0.0), lower = vec3(0.0);
        for (int k = 0; k < 10; ++k) {
            vec3 mean = 0.5 * (pixel(size, x, y + k - 3) + pixel(size, x + 1, y + k - 3));
            if (k < 8) upper += kDown[k] * mean;
            if (k >= 2) lower += kDown[k - 2] * mean;
        }
        value = vec4((toYuv * upper).yz, (toYuv * lower).yz) + offset.yzyz;
    }
    code = clamp(floor(value + 0.5), 0.0, 255.0) / 255.0;
}
)";

// Returns the shader name, or 0 with the info log in error after deleting the shader.
uint32_t compile(GLenum stage, const char* source, std::string& error) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string("the output pass does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

// The uniform locations stored here are the ones draw sets each frame; the sampler stays on unit
// 0.
bool link(OutputPass& pass, std::string& error) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertex, error);
    const GLuint fragment = vertex ? compile(GL_FRAGMENT_SHADER, kFragment, error) : 0;
    if (!fragment) {
        if (vertex) glDeleteShader(vertex);
        return false;
    }
    pass.program = glCreateProgram();
    glAttachShader(pass.program, vertex);
    glAttachShader(pass.program, fragment);
    glLinkProgram(pass.program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(pass.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "the output pass does not link";
        return false;
    }
    pass.toYuvLocation = glGetUniformLocation(pass.program, "toYuv");
    pass.offsetLocation = glGetUniformLocation(pass.program, "offset");
    glUseProgram(pass.program);
    glUniform1i(glGetUniformLocation(pass.program, "frame"), 0);
    glUseProgram(0);
    return true;
}

} // namespace

// Worked case for w = 8: samples = 4, so a texel row is 16 bytes. Chroma row 3 reads texel row 1
// (from byte 16), taking bytes 18 and 19, then 22 and 23, and so on, which are the second pair of
// each texel.
void spreadChromaPairs(const uint8_t* pairs, int32_t w, int32_t h, uint8_t* nv12Chroma) {
    // When h / 2 is odd, the second pair in the last texel row is never read. For example, h = 6
    // gives 3 chroma rows from 2 texel rows.
    const size_t samples = size_t(w) / 2, rows = size_t(h) / 2;
    for (size_t row = 0; row < rows; ++row) {
        const uint8_t* from = pairs + (row / 2 * samples) * 4 + (row % 2) * 2;
        uint8_t* to = nv12Chroma + row * size_t(w);
        for (size_t c = 0; c < samples; ++c) {
            to[2 * c] = from[4 * c];
            to[2 * c + 1] = from[4 * c + 1];
        }
    }
}

bool OutputPass::create(int32_t w, int32_t h, std::string& error) {
    release();
    width = w;
    height = h;
    // 4:2:0 halves both dimensions, so an odd size is refused before any GL object exists.
    if (w % 2 || h % 2) {
        error = "4:2:0 output needs an even width and height";
        return false;
    }
    if (!link(*this, error)) return false;
    glGenVertexArrays(1, &vertexArray);
    GLuint name = 0;
    glGenTextures(1, &name);
    planes = name;
    glBindTexture(GL_TEXTURE_2D, planes);
    // The width of w / 2 texels is what the chroma region needs; luma uses only the first (w + 3)
    // / 4 texels. At 1920x1080 the texture is 960 texels wide and 1080 + 270 rows high.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w / 2, h + chromaTexelRows(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // Nearest filtering is used because the texture is only rendered to and read back whole texels
    // at a time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, planes, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete || glGetError() != GL_NO_ERROR) {
        error = "cannot set up the output pass";
        return false;
    }
    return true;
}

bool OutputPass::draw(const host::HostFramebuffer& frame, const YuvColour& colour) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint drawFramebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    // In the shader, luma uses the first row of the matrix with offset.x. Cb and Cr use its second
    // and third rows with offset.y and offset.z.
    const ColourMap map = rgbToYuv(colour);
    const std::array<float, 3> offset = yuvCodeOffset(colour);
    glUseProgram(program);
    glUniformMatrix3fv(toYuvLocation, 1, GL_FALSE, map.m.data());
    glUniform3fv(offsetLocation, 1, offset.data());
    // The frame's colour texture is bound on the active unit, which the sampler expects to be unit
    // 0.
    glBindTexture(GL_TEXTURE_2D, frame.color);
    glBindVertexArray(vertexArray);
    // Luma and chroma regions are of different widths: one draw each.
    glViewport(0, 0, lumaTexelsAcross(), height);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // The chroma region starts at row height and is w / 2 texels wide, e.g. (0, 1080, 960, 270) at
    // 1920x1080. Each fragment there yields one Cb, Cr sample for two chroma rows.
    glViewport(0, height, width / 2, chromaTexelRows());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    // Only the draw binding was changed, so only that one is restored.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(drawFramebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return glGetError() == GL_NO_ERROR;
}

bool OutputPass::read(std::vector<uint8_t>& out) {
    // Texture row 0 holds the image's top row because the shader flips it, and glReadPixels stores
    // row 0 first. The bytes in out therefore come top row first, as NV12 wants.
    const size_t lumaStride = size_t(lumaTexelsAcross()) * 4, w = size_t(width);
    const size_t lumaBytes = w * size_t(height);
    // Room for the padded luma rows; chroma arrives in `chromaPairs` and is spread out below.
    out.resize(std::max(lumaStride * size_t(height), lumaBytes * 3 / 2));
    chromaPairs.resize(w / 2 * 4 * size_t(chromaTexelRows()));
    GLint readFramebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, lumaTexelsAcross(), height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glReadPixels(0, height, width / 2, chromaTexelRows(), GL_RGBA, GL_UNSIGNED_BYTE,
                 chromaPairs.data());
    // Set to 4, GL's default, not to whatever value was in effect before.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    // A width of 4n + 2 leaves two bytes of padding at the end of every luma row.
    if (lumaStride != w)
        for (int32_t row = 1; row < height; ++row)
            std::memmove(&out[size_t(row) * w], &out[size_t(row) * lumaStride], w);
    // This call has to come after the compaction. The compaction moves each row towards the front,
    // which never overwrites a row not yet moved. Chroma then goes after the first w * h bytes and
    // overwrites the leftover tail of the raw read.
    spreadChromaPairs(chromaPairs.data(), width, height, out.data() + lumaBytes);
    // The vector is trimmed to exactly the NV12 size of w * h * 3 / 2 bytes.
    out.resize(lumaBytes * 3 / 2);
    return glGetError() == GL_NO_ERROR;
}

bool OutputPass::convert(const host::HostFramebuffer& frame, const YuvColour& colour,
                         std::vector<uint8_t>& out) {
    // A failed draw skips the read, and out is left as it was.
    return draw(frame, colour) && read(out);
}

// The reset at the end also drops the chromaPairs buffer.
void OutputPass::release() {
    if (program) glDeleteProgram(program);
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (planes) glDeleteTextures(1, &planes);
    *this = OutputPass{};
}

} // namespace render
