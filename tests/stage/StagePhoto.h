#pragma once
// The photographs of the outline table as the key sees them: decoded (PNG or JPEG), cut
// and relit as the table says. Top row first. No GL.
#include "stage/StageCases.h"

#include <cstdint>
#include <string>
#include <vector>

namespace stage {

/// 8-bit RGBA, row 0 at the top.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

/// Decodes a PNG or JPEG file; w 0 when it is missing or unreadable.
Picture readPicture(const std::string& path);

/// Frame `index` (from 0) of a video file, decoded by ffmpeg; w 0 when it cannot be had.
Picture readClipFrame(const std::string& path, int index, int w, int h);

/// The rectangle `r` of `p` (which must lie inside it).
Picture cropPicture(const Picture& p, const Rect& r);

/// Stage light on a photograph: every pixel scaled by the tint and by a gain of 1/6 that
/// rises smoothly to 1 inside the spot.
Picture relight(const Picture& p, const Light& light);

/// Gain of the stage light at pixel centre (x + 0.5, y + 0.5) of a w × h picture.
double lightGain(const Light& light, int w, int h, int x, int y);

/// The case's picture from `dir` (cut and relit); w 0 and a message when it cannot be had or
/// is not the size the table gives.
Picture casePicture(const StageCase& c, const std::string& dir, std::string& error);

/// The outlines of a case in the coordinates of its (cut) picture.
std::vector<Polygon> caseOutlines(const StageCase& c);

} // namespace stage
