// A photograph under a song: the tool's defaults for an opaque still show the words (the
// person key, the words in front) and keep the whole picture (--fit contain); the user's own
// settings still win, and --fit cover crops as before. A still is written as the effect
// settles on it: the person key has found the people of a real photograph by the first
// written frame.
#include "render_tool.h"
#include "support/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace rendertest;

namespace {

constexpr int kWidth = 320, kHeight = 180;

std::vector<uint8_t> pixelsOf(const std::string& png) {
    const std::string raw = runShell("ffmpeg -v error -nostdin -i " + shellQuote(png) +
                                     " -frames:v 1 -f rawvideo -pix_fmt rgba -");
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

const uint8_t* at(const std::vector<uint8_t>& p, int x, int y) {
    return &p[(size_t(y) * kWidth + size_t(x)) * 4];
}

// Pure white pixels: the word (the photo holds none).
int whitePixels(const std::vector<uint8_t>& p) {
    int n = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        n += p[i] > 240 && p[i + 1] > 240 && p[i + 2] > 240;
    return n;
}

// The photo's green top band, at the top centre of the output.
bool topBandShows(const std::vector<uint8_t>& p) {
    const uint8_t* c = at(p, kWidth / 2, 4);
    return c[1] > 100 && c[0] < 80 && c[2] < 80;
}

TEST(RenderStill, APhotoShowsTheWordsAndKeepsItsTop) {
    TempDir dir;
    // A portrait photo (taller than the 16:9 output) without alpha, a green band along its top.
    runShell("ffmpeg -v error -nostdin -y -f lavfi -i "
             "color=c=gray:s=180x320,drawbox=x=0:y=0:w=iw:h=30:color=green:t=fill "
             "-frames:v 1 " +
             shellQuote(dir / "photo.jpg"));
    ASSERT_TRUE(fs::exists(dir / "photo.jpg"));
    const std::vector<std::string> base = {dir / "photo.jpg", "-o",    dir / "out.png",    "--size",
                                           "320x180",         "--set", "Words=HELLO",      "--set",
                                           "Word Gaps=0",     "--set", "Background=Black", "--set",
                                           "Look=Natural"};
    const std::vector<std::string> plainLook = {"--set", "Subject Key=Whole Picture"};
    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int words;   // 1: the word shows, 0: it does not, -1: not checked
        int topBand; // likewise for the photo's top band
    } cases[] = {
        {"the photo's defaults", {}, 1, -1},
        {"the key and layer of other inputs",
         {"--set", "Subject Key=Input Alpha (keyed)", "--set", "Word Layer=Behind Performer",
          "--fit", "cover"},
         0,
         -1},
        {"the whole picture by default", plainLook, -1, 1},
        {"--fit cover crops its top", concat(plainLook, {"--fit", "cover"}), -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path / "out.png");
        const RunResult r = runTool(concat(base, c.extra), dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<uint8_t> p = pixelsOf(dir / "out.png");
        ASSERT_EQ(p.size(), size_t(kWidth) * kHeight * 4);
        if (c.words >= 0) {
            EXPECT_EQ(whitePixels(p) > 200, c.words == 1) << whitePixels(p) << " white pixels";
        }
        if (c.topBand >= 0) {
            EXPECT_EQ(topBandShows(p), c.topBand == 1);
        }
    }
    // What was chosen is said.
    const RunResult r = runTool(base, dir.path);
    EXPECT_NE(r.out.find("a photo: Subject Key Person (AI), Word Layer In Front, --fit contain "),
              std::string::npos)
        << r.out;
}

// Of two RGBA frames, the share of pixels whose colour differs by more than 24
// in a channel.
double changedShare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t changed = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(int(a[i + c]) - int(b[i + c])) > 24) {
                ++changed;
                break;
            }
    return double(changed) / double(a.size() / 4);
}

// The share of pixels brighter than black: the keyed people over a black background.
double litShare(const std::vector<uint8_t>& p) {
    size_t lit = 0;
    for (size_t i = 0; i + 3 < p.size(); i += 4)
        lit += std::max({p[i], p[i + 1], p[i + 2]}) > 24;
    return double(lit) / double(p.size() / 4);
}

// Players on a court (opencv-doc's basketball1.png): until the person key's tracker follows them
// it shows its whole-frame answer, which leaves out a third of what it finds later (13 % of the
// frame against 24 %, after some 60 frames). A still into a PNG, and the first and last frames of
// three seconds of it as a video, all show the key settled; the tracker's own frame-to-frame
// flicker stays under 3 %.
TEST(RenderStill, IsWrittenAsThePersonKeySettlesOnIt) {
    TempDir dir;
    const std::string photo =
        std::string(testsupport::binaryDir()) + "/stage-photos/basketball1.png";
    ASSERT_TRUE(fs::exists(photo)) << photo;
    const std::vector<std::string> look = {"--size", "256x144",         "--fps", "10",
                                           "--set",  "Show Words=0",    "--set", "Look=Natural",
                                           "--set",  "Background=Black"};
    for (const std::vector<std::string>& output :
         {std::vector<std::string>{"-o", dir / "still.png"},
          std::vector<std::string>{"-o", dir / "video/", "--seconds", "3"}}) {
        const RunResult r = runTool(concat(concat({photo}, output), look), dir.path);
        ASSERT_EQ(r.code, 0) << r.err;
    }
    const std::vector<uint8_t> still = pixelsOf(dir / "still.png");
    const std::vector<uint8_t> first = pixelsOf(dir / "video/000000.png");
    const std::vector<uint8_t> last = pixelsOf(dir / "video/000029.png");
    ASSERT_EQ(still.size(), size_t(256) * 144 * 4);
    ASSERT_EQ(last.size(), still.size());
    EXPECT_LT(changedShare(still, last), 0.03) << "the PNG against the video's last frame";
    EXPECT_LT(changedShare(first, last), 0.03) << "the video's first frame against its last";
    EXPECT_GT(litShare(first), 0.19) << "the people followed, not the whole-frame answer";
}

} // namespace
