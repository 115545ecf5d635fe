#pragma once
// Where rendered frames go: an H.264 MP4 through ffmpeg, a folder of numbered
// PNGs, or one PNG. Frames arrive top row first, premultiplied; nothing
// is left behind when a render fails.
#include "host/render/media/OutputKind.h"
#include "host/render/media/Pixels.h"
#include "host/render/media/Rational.h"
#include "host/render/media/Soundtrack.h"

#include <memory>
#include <string>
#include <vector>

namespace render {

class FrameSink {
  public:
    virtual ~FrameSink() = default;
    /// Takes one frame (premultiplied); false with a message.
    virtual bool write(const Image& frame, std::string& error) = 0;
    /// Completes the output; false with a message (the output is then removed).
    virtual bool finish(std::string& error) = 0;
    /// Removes whatever was written so far.
    virtual void discard() = 0;
};

/// False with a message when `path` cannot be written as an output of `kind`.
bool checkWritable(const std::string& path, OutputKind kind, std::string& error);

/// True when writing `output` would overwrite the input file or the folder of its frames.
bool overwritesInput(const std::string& input, bool inputIsSequence, const std::string& output,
                     OutputKind kind);

/// The ffmpeg command that encodes raw frames of `layout` (RGBA, or BT.709 limited-range
/// Y'CbCr 4:2:0 planes) from its input into `file`.
std::vector<std::string> encoderArguments(const std::string& file, int32_t width, int32_t height,
                                          const Rational& fps,
                                          PixelLayout layout = PixelLayout::Rgba);

/// A sink for a video (with `sound` cut to its length, when present; its frames in
/// `videoLayout`) or a folder of frames (RGBA; a single PNG is written with writePngFile);
/// null with a message when it cannot start.
std::unique_ptr<FrameSink> openSink(const std::string& path, OutputKind kind, int32_t width,
                                    int32_t height, const Rational& fps, const Soundtrack& sound,
                                    std::string& error,
                                    PixelLayout videoLayout = PixelLayout::Rgba);

/// Writes one premultiplied frame as a PNG with straight alpha, by way of a temporary file.
bool writePngFile(const std::string& path, const Image& frame, std::string& error);

} // namespace render
