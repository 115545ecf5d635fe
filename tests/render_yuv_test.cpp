// Y'CbCr frames on the GPU (the real headless context): a clip's decoded planes turned into
// the plug-in's input, and a rendered frame turned into planes for the encoder, each against
// ffmpeg converting the same picture the way the tool converted it before (RGBA through
// ffmpeg's scaler), so a wrong matrix, range, chroma filter or row order shows, at the bars'
// edges as well as on the ramps.
#include "fx/gl/Gl.h"
#include "host/GlStateCheck.h"
#include "host/render/source/FrameSource.h"
#include "host/render/gpu/InputPass.h"
#include "host/render/gpu/OutputPass.h"
#include "host/render/media/ColourPath.h"
#include "render_tool.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace rendertest;

namespace {

constexpr int kW = 256, kH = 32;

// Top half: sixteen bars 16 pixels wide (primaries, secondaries, greys from black to white,
// skin and sky); bottom half: red rising and blue falling across, green falling down, so colour
// changes smoothly there both ways. RGB, top row first, `width` (up to kW) across.
std::vector<uint8_t> barsAndRamps(int width = kW, int height = kH) {
    const uint8_t bars[16][3] = {{255, 0, 0},     {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                 {0, 255, 255},   {255, 0, 255}, {0, 0, 0},       {255, 255, 255},
                                 {128, 128, 128}, {16, 16, 16},  {235, 235, 235}, {200, 60, 30},
                                 {30, 160, 90},   {60, 80, 220}, {250, 200, 150}, {5, 5, 5}};
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (y < height / 2) {
                std::copy_n(bars[x / 16], 3, p);
            } else {
                p[0] = uint8_t(x);
                p[1] = uint8_t(255 - 15 * (y - height / 2));
                p[2] = uint8_t(255 - x);
            }
        }
    return rgb;
}

std::string ffmpegRaw(const TempDir& dir, const std::string& in, const std::string& inFormat,
                      const std::string& filter, int width = kW, int height = kH) {
    const std::string out = dir / "out.raw";
    runShell("ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt " + inFormat + " -video_size " +
             std::to_string(width) + "x" + std::to_string(height) + " -i " + shellQuote(in) +
             " -vf " + shellQuote(filter) + " -f rawvideo " + shellQuote(out));
    return readFile(out);
}

void writeFile(const std::string& path, const void* data, size_t bytes) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), std::streamsize(bytes));
}

std::vector<uint8_t> readInputTexture(const host::HostTexture& texture) {
    std::vector<uint8_t> bottomFirst(size_t(texture.width) * size_t(texture.height) * 4);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<uint8_t> topFirst;
    render::flipRows(bottomFirst.data(), texture.width, texture.height, topFirst);
    return topFirst;
}

struct Difference {
    int max = 0;
    double mean = 0;
    int overOne = 0; // values off by more than 1
};

// RGBA against RGBA, top row first, colour only.
Difference compareRgb(const std::vector<uint8_t>& got, const std::string& want) {
    Difference d;
    for (size_t i = 0; i < got.size(); ++i) {
        if (i % 4 == 3) continue;
        const int e = std::abs(int(got[i]) - int(uint8_t(want[i])));
        d.max = std::max(d.max, e);
        d.mean += e;
        d.overOne += e > 1;
    }
    d.mean /= double(got.size()) * 3 / 4;
    return d;
}

// Planes against planes: the largest difference in luma and in chroma.
std::pair<int, int> comparePlanes(const std::vector<uint8_t>& got, const std::string& want,
                                  size_t lumaBytes) {
    int luma = 0, chroma = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int e = std::abs(int(got[i]) - int(uint8_t(want[i])));
        (i < lumaBytes ? luma : chroma) = std::max(i < lumaBytes ? luma : chroma, e);
    }
    return {luma, chroma};
}

} // namespace

class RenderYuvPass : public testsupport::GlTest {
  protected:
    TempDir dir;
};

TEST_F(RenderYuvPass, DecodedPlanesBecomeTheRgbFfmpegGaveBefore) {
    struct Case {
        const char* matrix;
        bool fullRange;
        const char* wrongMatrix; // what a mix-up would use instead
    } cases[] = {{"bt709", false, "bt601"},
                 {"bt601", false, "bt709"},
                 {"bt709", true, "bt709"},
                 {"bt601", true, "bt601"},
                 {"bt2020", false, "bt709"}};
    const std::vector<uint8_t> rgb = barsAndRamps();
    writeFile(dir / "rgb.raw", rgb.data(), rgb.size());
    render::InputPass pass;
    host::HostTexture input;
    std::string error;
    ASSERT_TRUE(pass.create(kW, kH, input, error)) << error;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.matrix) + (c.fullRange ? " full" : " limited"));
        const std::string range = c.fullRange ? "pc" : "tv";
        const std::string planes =
            ffmpegRaw(dir, dir / "rgb.raw", "rgb24",
                      "scale=out_color_matrix=" + std::string(c.matrix) + ":out_range=" + range +
                          ":flags=bicubic+accurate_rnd,format=yuv420p");
        ASSERT_EQ(planes.size(), size_t(kW) * kH * 3 / 2);
        writeFile(dir / "planes.raw", planes.data(), planes.size());
        const std::string before =
            ffmpegRaw(dir, dir / "planes.raw", "yuv420p",
                      "scale=in_color_matrix=" + std::string(c.matrix) + ":in_range=" + range +
                          ":flags=bicubic+accurate_rnd+full_chroma_int,format=rgba");
        ASSERT_EQ(before.size(), size_t(kW) * kH * 4);

        render::YuvColour colour, wrong;
        ASSERT_TRUE(render::yuvColourFor(c.matrix, c.fullRange, colour));
        ASSERT_TRUE(render::yuvColourFor(c.wrongMatrix, !c.fullRange, wrong));
        // The same planes as the decoder hands them over: Cb and Cr interleaved.
        const std::string nv12 = ffmpegRaw(dir, dir / "planes.raw", "yuv420p", "format=nv12");
        const auto* bytes = reinterpret_cast<const uint8_t*>(nv12.data());
        ASSERT_TRUE(pass.drawNv12(bytes, colour, input));
        const Difference right = compareRgb(readInputTexture(input), before);
        // Full range: where a saturated bar's chroma overshoot meets the ramps the colour leaves
        // the gamut, and ffmpeg's integer path clips a few of those pixels otherwise (at most
        // one value in a thousand, all on that seam).
        EXPECT_LE(right.overOne, c.fullRange ? kW * kH * 3 / 1000 : 0)
            << "largest difference " << right.max;
        EXPECT_LT(right.mean, 0.1) << "off by one only here and there";
        // The picture tells matrices and ranges apart: a mix-up would not pass.
        ASSERT_TRUE(pass.drawNv12(bytes, wrong, input));
        EXPECT_GT(compareRgb(readInputTexture(input), before).max, 8);
    }
    EXPECT_EQ(host::checkGlState({}), std::vector<std::string>{});
    pass.release();
    input.release();
}

TEST_F(RenderYuvPass, RenderedFrameBecomesThePlanesFfmpegEncodedBefore) {
    // Premultiplied output, alpha 128 on the ramps: the encoder shows colour over black and
    // ignores alpha. The pass makes 4 x 4 blocks; 252 x 28 is an odd number of them across
    // and down.
    const std::pair<int, int> sizes[] = {{kW, kH}, {kW - 4, kH - 4}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::vector<uint8_t> rgb = barsAndRamps(width, height);
        const size_t pixels = size_t(width) * size_t(height);
        std::vector<uint8_t> rgba(pixels * 4);
        for (size_t i = 0; i < pixels; ++i) {
            std::copy_n(&rgb[i * 3], 3, &rgba[i * 4]);
            rgba[i * 4 + 3] = i / size_t(width) < size_t(height / 2) ? 255 : 128;
        }
        writeFile(dir / "rgba.raw", rgba.data(), rgba.size());
        // NV12, as the encoder takes it: Y, then Cb and Cr interleaved.
        const std::string before = ffmpegRaw(
            dir, dir / "rgba.raw", "rgba",
            "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic,format=nv12", width, height);
        ASSERT_EQ(before.size(), pixels * 3 / 2);

        host::HostFramebuffer frame;
        ASSERT_TRUE(frame.create(width, height));
        std::vector<uint8_t> bottomFirst;
        render::flipRows(rgba.data(), width, height, bottomFirst);
        glBindTexture(GL_TEXTURE_2D, frame.color);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                        bottomFirst.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        render::OutputPass pass;
        std::string error;
        ASSERT_TRUE(pass.create(width, height, error)) << error;
        render::YuvColour bt709;
        ASSERT_TRUE(render::yuvColourFor("bt709", false, bt709));
        std::vector<uint8_t> planes;
        for (int round = 0; round < 2; ++round) { // the pass is reused frame after frame
            ASSERT_TRUE(pass.convert(frame, bt709, planes));
            ASSERT_EQ(planes.size(), before.size());
            const auto [lumaMax, chromaMax] = comparePlanes(planes, before, pixels);
            EXPECT_LE(lumaMax, 1) << "round " << round;
            EXPECT_LE(chromaMax, 1) << "round " << round;
        }
        EXPECT_EQ(host::checkGlState({}), std::vector<std::string>{});
        pass.release();
        frame.release();
        EXPECT_EQ(pass.program, 0u);
    }
    // Other even sizes go to the encoder as RGBA; the pass says it does not take them.
    render::OutputPass pass;
    std::string error;
    EXPECT_FALSE(render::OutputPass::fits(kW - 2, kH));
    EXPECT_FALSE(pass.create(kW, kH - 2, error));
    EXPECT_NE(error.find("divisible by 4"), std::string::npos) << error;
    pass.release();
}

// Opaque 8-bit Y'CbCr video of a known matrix comes as planes; everything else as RGBA.
TEST(RenderDecodedLayout, PlanesOnlyForOpaqueEightBitVideo) {
    struct Case {
        render::InputKind kind;
        const char* pixelFormat;
        const char* alphaDecoder;
        int width;
        bool allow;
        render::PixelLayout want;
    } cases[] = {
        {render::InputKind::Video, "yuv420p", "", 64, true, render::PixelLayout::Nv12},
        {render::InputKind::Video, "yuvj422p", "", 64, true, render::PixelLayout::Nv12},
        {render::InputKind::Video, "yuv444p", "", 64, true, render::PixelLayout::Nv12},
        {render::InputKind::Video, "yuv420p", "", 64, false, render::PixelLayout::Rgba},
        {render::InputKind::Video, "yuv420p10le", "", 64, true, render::PixelLayout::Rgba},
        {render::InputKind::Video, "yuva420p", "libvpx-vp9", 64, true, render::PixelLayout::Rgba},
        {render::InputKind::Video, "yuv420p", "", 63, true, render::PixelLayout::Rgba},
        {render::InputKind::Video, "rgb24", "", 64, true, render::PixelLayout::Rgba},
        {render::InputKind::Still, "yuvj420p", "", 64, true, render::PixelLayout::Rgba},
        {render::InputKind::Sequence, "rgba", "", 64, true, render::PixelLayout::Rgba},
    };
    for (const Case& c : cases) {
        render::InputInfo info;
        info.kind = c.kind;
        info.pixelFormat = c.pixelFormat;
        info.alphaDecoder = c.alphaDecoder;
        info.colorMatrix = "bt709";
        render::DecodePlan plan;
        plan.width = c.width;
        plan.height = 36;
        plan.allowYuv = c.allow;
        EXPECT_EQ(render::decodedLayout(info, plan), c.want)
            << c.pixelFormat << " " << c.alphaDecoder << " " << c.width << " " << c.allow;
        const std::vector<std::string> args = render::decoderArguments(info, plan);
        const auto format = std::find(args.begin(), args.end(), "-pix_fmt");
        ASSERT_NE(format, args.end());
        EXPECT_EQ(format[1], c.want == render::PixelLayout::Nv12 ? "nv12" : "rgba");
    }
}

// The tool end to end: a clip's own matrix (tagged, or by size when untagged) and range decide
// how its planes become colour.
TEST(RenderColourPath, GpuUnlessGlRunsInSoftwareOrTheUserSays) {
    using render::ColourPath;
    const struct {
        ColourPath path;
        const char* renderer;
        bool gpu;
    } cases[] = {
        {ColourPath::Auto, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {ColourPath::Auto, "softpipe", false},
        {ColourPath::Auto, "GDI Generic", false},
        {ColourPath::Auto, "Microsoft Basic Render Driver", false},
        {ColourPath::Auto, "", false}, // no context: nothing to convert on
        {ColourPath::Auto, "NVIDIA GeForce RTX 3060/PCIe/SSE2", true},
        {ColourPath::Auto, "AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)", true},
        {ColourPath::Auto, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true},
        {ColourPath::Gpu, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {ColourPath::Ffmpeg, "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(render::colourOnGpu(c.path, c.renderer), c.gpu) << c.renderer;
}

TEST(RenderYuvTool, ClipsArriveInTheirOwnMatrixAndRange) {
    struct Case {
        const char* name;
        const char* size;
        const char* matrix; // as encoded
        const char* range;
        const char* tags; // as written into the clip
    } cases[] = {
        {"sd-untagged.mp4", "640x360", "bt601", "tv", ""},
        {"sd-bt709.mp4", "640x360", "bt709", "tv", "-colorspace bt709 -color_range tv"},
        {"hd-full.mp4", "1280x720", "bt709", "pc", "-colorspace bt709 -color_range pc"},
        {"sd-full.mp4", "640x360", "bt601", "pc", "-colorspace smpte170m -color_range pc"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runShell(std::string("ffmpeg -v error -nostdin -f lavfi -i color=c=0xd02040:s=") + c.size +
                 ":r=25 -frames:v 1 -vf format=rgb24,scale=out_color_matrix=" + c.matrix +
                 ":out_range=" + c.range + ",format=yuv420p " + c.tags + " " +
                 shellQuote(dir / c.name));
        // Converted by ffmpeg (the default) and in GL, into a PNG and into an MP4.
        for (const char* output : {"out.png", "out.mp4"})
            for (const bool gl : {false, true}) {
                SCOPED_TRACE(std::string(output) + (gl ? " in GL" : " in ffmpeg"));
                std::vector<std::string> args = {dir / c.name, "-o",       dir / output,
                                                 "--set",      "Mix=0",    "--size",
                                                 "64x36",      "--frames", "1"};
                if (gl) args.push_back("--colour-in-gl");
                ASSERT_EQ(runTool(args, dir.path).code, 0);
                const std::string rgb = runShell("ffmpeg -v error -i " + shellQuote(dir / output) +
                                                 " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
                ASSERT_EQ(rgb.size(), 64u * 36u * 3u);
                const uint8_t* centre = reinterpret_cast<const uint8_t*>(&rgb[(18 * 64 + 32) * 3]);
                // An MP4 converts once more and is encoded: a little further off.
                const int tolerance = std::string(output) == "out.mp4" ? 5 : 3;
                EXPECT_NEAR(centre[0], 0xd0, tolerance);
                EXPECT_NEAR(centre[1], 0x20, tolerance);
                EXPECT_NEAR(centre[2], 0x40, tolerance);
            }
    }
}
