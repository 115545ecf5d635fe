// A photograph under a song: the tool's defaults for an opaque still show the words (the
// person key, the words in front) and keep the whole picture (--fit contain); the user's own
// settings still win, and --fit cover crops as before.
#include "render_tool.h"

#include <gtest/gtest.h>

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

} // namespace
