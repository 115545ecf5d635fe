#pragma once
// Input frames for a render: decoded by ffmpeg (videos, stills, PNG sequences)
// or drawn by the built-in demo performer. Every frame is the output size.
#include "host/render/source/InputProbe.h"
#include "host/render/media/Fit.h"
#include "host/render/media/Pixels.h"

#include <memory>
#include <string>
#include <vector>

namespace render {

struct DecodePlan {
    int32_t width = 0, height = 0; // output size: the input is scaled to cover it, centred
    Rational fps;                  // output rate
    int64_t frames = 0;            // at most this many
    bool premultiplied = false;    // the input's colour already carries its alpha
    Fit fit = Fit::Cover;          // another shape: cover the output, or fit inside it
    bool allowYuv = false;         // opaque video may come as its Y'CbCr 4:2:0 planes
};

enum class FrameStatus { New, Same, End, Failed };

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    /// The next frame into `frame` (New), or the one already there (Same), or the end.
    virtual FrameStatus next(Image& frame, std::string& error) = 0;
};

/// The layout `info` is decoded into under `plan`: Y'CbCr 4:2:0 for opaque 8-bit Y'CbCr video
/// of a known matrix at an even size when the plan allows it, else RGBA.
PixelLayout decodedLayout(const InputInfo& info, const DecodePlan& plan);

/// The ffmpeg command that decodes `info` as `plan` says into raw frames of
/// decodedLayout(info, plan) on its output.
std::vector<std::string> decoderArguments(const InputInfo& info, const DecodePlan& plan);

/// A source for the input; null with a message when it cannot start.
std::unique_ptr<FrameSource> openSource(const InputInfo& info, const DecodePlan& plan,
                                        std::string& error);

} // namespace render
