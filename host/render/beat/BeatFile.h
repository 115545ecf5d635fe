#pragma once
// Beat grids as text, the way a DAW or a beat tool exports them: one beat a line, its time in
// seconds, optionally followed by its number in the bar (1 starts a bar) or "*" for a bar start.
// Blank lines and lines starting with '#' are skipped; fields are split by spaces, tabs or a
// comma, and a line with more fields (Audacity's "start end label") takes the last as the label.
#include "host/render/beat/BeatTrack.h"

#include <string>

namespace render {

/// Parses a grid; false with a message naming the line when it is not one. `metre` (3 or 4,
/// 0 when not given) sets the bar length where the file's bar starts do not.
bool parseBeatText(const std::string& text, int metre, BeatTrack& out, std::string& error);

/// Reads and parses a file of beats.
bool readBeatFile(const std::string& path, int metre, BeatTrack& out, std::string& error);

/// The grid in the same text form, each beat numbered in its bar.
std::string beatText(const BeatTrack& track);

} // namespace render
