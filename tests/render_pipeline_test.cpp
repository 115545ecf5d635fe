// The render tool's frame pipeline: the GPU pass that turns decoded frames into the plug-in's
// input (on the real headless context), and the threads that decode ahead and encode behind.
#include "fx/gl/Gl.h"
#include "host/GlStateCheck.h"
#include "host/render/gpu/InputPass.h"
#include "host/render/run/Overlap.h"
#include "support/GlTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Every colour value against every alpha: row y has alpha y, column x colour x (and 255 - x).
render::Image everyPair() {
    render::Image im;
    im.width = 256;
    im.height = 256;
    im.rgba.resize(256 * 256 * 4);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            uint8_t* p = &im.rgba[(size_t(y) * 256 + size_t(x)) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(255 - x);
            p[2] = uint8_t((x * 7) & 255);
            p[3] = uint8_t(y);
        }
    return im;
}

std::vector<uint8_t> readTexture(const host::HostTexture& texture) {
    std::vector<uint8_t> pixels(size_t(texture.width) * size_t(texture.height) * 4);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
}

// Frames numbered in their first byte; fails at `failAt` when that is not -1.
class CountingSource : public render::FrameSource {
  public:
    CountingSource(int frames, int failAt) : frames_(frames), failAt_(failAt) {}
    render::FrameStatus next(render::Image& frame, std::string& error) override {
        if (index_ == failAt_) {
            error = "decoder broke";
            return render::FrameStatus::Failed;
        }
        if (index_ >= frames_) return render::FrameStatus::End;
        frame.width = 4;
        frame.height = 1;
        frame.rgba.assign(16, uint8_t(index_++));
        return render::FrameStatus::New;
    }

  private:
    int frames_, failAt_, index_ = 0;
};

// Keeps the first byte of every frame; refuses frame `failAt`; slow, so frames queue up.
struct Recorded {
    std::vector<int> frames;
    bool finished = false, discarded = false;
};
class RecordingSink : public render::FrameSink {
  public:
    RecordingSink(Recorded& into, int failAt) : into_(into), failAt_(failAt) {}
    bool write(const render::Image& frame, std::string& error) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (frame.rgba[0] == failAt_) {
            error = "encoder broke";
            return false;
        }
        into_.frames.push_back(frame.rgba[0]);
        return true;
    }
    bool finish(std::string&) override { return into_.finished = true; }
    void discard() override { into_.discarded = true; }

  private:
    Recorded& into_;
    int failAt_;
};

} // namespace

class InputPassTest : public testsupport::GlTest {};

// The pass must give exactly what the CPU gave before it (render::premultiply, then the rows
// flipped), for every colour and alpha, and leave the host's GL state as it found it.
TEST_F(InputPassTest, PremultipliesAndFlipsExactlyAsTheCpuDid) {
    const render::Image frame = everyPair();
    std::vector<uint8_t> expected = frame.rgba;
    render::premultiply(expected);
    std::vector<uint8_t> flipped;
    render::flipRows(expected.data(), 256, 256, flipped);
    std::vector<uint8_t> straightFlipped;
    render::flipRows(frame.rgba.data(), 256, 256, straightFlipped);

    render::InputPass pass;
    host::HostTexture input;
    std::string error;
    ASSERT_TRUE(pass.create(256, 256, input, error)) << error;
    for (int round = 0; round < 3; ++round) { // both pixel buffers, and one again
        ASSERT_TRUE(pass.draw(frame.rgba.data(), false, input));
        EXPECT_EQ(readTexture(input), flipped) << "round " << round;
    }
    ASSERT_TRUE(pass.draw(frame.rgba.data(), true, input));
    EXPECT_EQ(readTexture(input), straightFlipped) << "premultiplied input is only flipped";
    EXPECT_EQ(host::checkGlState({}), std::vector<std::string>{});
    pass.release();
    input.release();
    EXPECT_EQ(pass.program, 0u);
}

TEST(Overlap, ReadAheadHandsOverEveryFrameInOrderAndThenTheEnd) {
    struct Case {
        int frames, failAt;
        size_t depth;
    } cases[] = {{50, -1, 3}, {50, -1, 1}, {7, 4, 3}};
    for (const Case& c : cases) {
        render::ReadAhead source(std::make_unique<CountingSource>(c.frames, c.failAt), c.depth);
        render::Image frame;
        std::string error;
        int index = 0;
        render::FrameStatus status;
        while ((status = source.next(frame, error)) == render::FrameStatus::New) {
            ASSERT_EQ(frame.rgba.size(), 16u);
            EXPECT_EQ(frame.rgba[0], index++);
        }
        if (c.failAt >= 0) {
            EXPECT_EQ(status, render::FrameStatus::Failed);
            EXPECT_EQ(error, "decoder broke");
            EXPECT_EQ(index, c.failAt);
        } else {
            EXPECT_EQ(status, render::FrameStatus::End);
            EXPECT_EQ(index, c.frames);
        }
        EXPECT_EQ(source.next(frame, error), render::FrameStatus::End) << "and stays ended";
    }
    // Dropped half-way, with the thread blocked on a full ring: it must stop, not hang.
    render::ReadAhead early(std::make_unique<CountingSource>(1000, -1), 2);
    render::Image frame;
    std::string error;
    EXPECT_EQ(early.next(frame, error), render::FrameStatus::New);
}

TEST(Overlap, WriteBehindWritesEveryFrameInOrderAndReportsAFailure) {
    Recorded ok;
    {
        render::WriteBehind sink(std::make_unique<RecordingSink>(ok, -1), 3);
        render::Image frame;
        std::string error;
        for (int i = 0; i < 40; ++i) {
            frame.width = 4;
            frame.height = 1;
            frame.rgba.assign(16, uint8_t(i));
            ASSERT_TRUE(i % 2 ? sink.take(frame, error) : sink.write(frame, error)) << error;
        }
        ASSERT_TRUE(sink.finish(error)) << error;
    }
    std::vector<int> all(40);
    for (int i = 0; i < 40; ++i)
        all[size_t(i)] = i;
    EXPECT_EQ(ok.frames, all);
    EXPECT_TRUE(ok.finished);

    Recorded broken;
    render::WriteBehind sink(std::make_unique<RecordingSink>(broken, 5), 2);
    render::Image frame;
    std::string error;
    bool refused = false;
    for (int i = 0; i < 40 && !refused; ++i) {
        frame.rgba.assign(16, uint8_t(i));
        refused = !sink.take(frame, error);
    }
    EXPECT_TRUE(refused) << "a failed write shows on a later frame";
    EXPECT_EQ(error, "encoder broke");
    EXPECT_FALSE(sink.finish(error));
    EXPECT_EQ(broken.frames, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(broken.discarded);
    EXPECT_FALSE(broken.finished);
}
