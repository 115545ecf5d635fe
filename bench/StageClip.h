#pragma once
// A clip of performers for the stage rows of the effect benchmark: one, two or three people
// cut by their hand-drawn outlines from the real photographs of tests/stage (the man with the
// ball, the cameraman, the footballer), 0.42 of the frame tall, walking to and fro in step
// over a dim backdrop. No GL.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

/// A person cut out of a photograph: straight RGBA, alpha 255 inside the outline.
struct Cutout {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba; // top row first
};

class StageClip {
  public:
    /// Cuts the first `people` (1 to 3) performers out of the photographs in `photoDir`
    /// (scripts/fetch-stage-photos.sh) for a width × height clip; false and a message when
    /// a photograph or its outline cannot be had.
    bool load(const std::string& photoDir, int people, int width, int height, std::string& error);
    /// Frame `index` of the clip (people walking, a period of 48 frames), bottom row first.
    void frame(int index, std::vector<uint8_t>& rgba) const;

  private:
    int width_ = 0, height_ = 0;
    std::vector<Cutout> people_;
};

} // namespace bench
