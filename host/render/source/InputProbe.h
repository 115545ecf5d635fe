#pragma once
// What an input is (the demo, a still, a PNG sequence or a video) and its
// size, rate and colour matrix, found out with ffprobe before any rendering.
#include "host/render/media/Rational.h"

#include <string>

namespace render {

enum class InputKind { Demo, Still, Sequence, Video };

struct InputInfo {
    InputKind kind = InputKind::Demo;
    std::string path;            // as given
    bool sequenceFolder = false; // a folder of PNGs rather than a %d pattern
    int32_t width = 0, height = 0;
    Rational fps;              // a video's own rate; invalid for the others
    double duration = 0;       // seconds, when the container says
    bool variableRate = false; // frames are not evenly spaced: resample by time
    std::string alphaDecoder;  // the decoder that keeps the input's alpha, when not the default
    bool hasAlpha = false;     // its pixel format carries alpha (or a palette that may)
    // The YUV matrix ffmpeg converts with: the tagged one, else by picture height.
    std::string colorMatrix = "auto";
    std::string pixelFormat; // ffprobe's pix_fmt of the video stream
    bool fullRange = false;  // tagged (or, for yuvj formats, implied) full-range Y'CbCr
};

/// Classifies and probes `input`; false with a message when it cannot be read.
bool probeInput(const std::string& input, InputInfo& info, std::string& error);

/// The ffmpeg matrix name for an ffprobe color_space, given the picture height.
std::string colorMatrixFor(const std::string& colorSpace, int32_t height);

} // namespace render
