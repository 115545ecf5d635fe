/*
 * Finds an audio stream and where its sound lies relative to the picture, using ffprobe's compact
 * output, where each stream and the format are one "section|key=value|..." line. sectionLines and
 * sectionLine pick lines by section and content, field takes one value from a line, and number
 * parses it with a fallback. Missing or non-numeric values such as "N/A" therefore take defaults
 * instead of failing.
 */
#include "host/render/source/SoundProbe.h"

#include "host/render/run/Process.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace render {
namespace {

// The value of `key` in one of ffprobe's "section|key=value|..." lines.
std::string field(const std::string& line, const std::string& key) {
    // The leading "|" makes the key match whole. The value runs to the next "|" or to the end of
    // the line. For example, "stream|codec_name=aac|start_time=0.02" with "start_time" gives
    // "0.02".
    const size_t at = line.find("|" + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find('|', from) - from);
}

// The lines of a section ("stream", "format") whose text contains `has`.
std::vector<std::string> sectionLines(const std::string& probe, const std::string& section,
                                      const std::string& has) {
    std::istringstream lines(probe);
    std::vector<std::string> out;
    std::string line;
    // An empty `has` matches every line of the section.
    while (std::getline(lines, line))
        if (line.rfind(section + "|", 0) == 0 && line.find(has) != std::string::npos)
            out.push_back(line);
    return out;
}

std::string sectionLine(const std::string& probe, const std::string& section,
                        const std::string& has) {
    const std::vector<std::string> lines = sectionLines(probe, section, has);
    return lines.empty() ? "" : lines.front();
}

// The whole text must parse and be finite; otherwise the fallback is returned.
double number(const std::string& text, double fallback) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(v) ? v : fallback;
}

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

} // namespace

bool probeSoundtrack(const std::string& path, bool alignWithVideo, Soundtrack& out,
                     std::string& error, int stream) {
    out = Soundtrack{};
    std::string probe, err;
    const bool ran = runCapture({"ffprobe", "-v", "error", "-show_entries",
                                 "stream=codec_type,codec_name,start_time,duration:format="
                                 "start_time,duration",
                                 "-of", "compact", path},
                                probe, err);
    if (!ran) {
        error = "cannot read '" + path + "': " + (err.empty() ? "ffprobe failed" : firstLine(err));
        return false;
    }
    const std::vector<std::string> audio = sectionLines(probe, "stream", "|codec_type=audio");
    // No audio is not an error: out stays empty.
    if (audio.empty()) return true;
    if (stream < 0 || size_t(stream) >= audio.size()) {
        error = "'" + path + "' has " + std::to_string(audio.size()) +
                " audio stream(s); --audio-stream counts them from 0";
        return false;
    }
    const std::string& line = audio[size_t(stream)];
    const std::string format = sectionLine(probe, "format", "");
    out.path = path;
    out.stream = stream;
    out.streams = int(audio.size());
    out.codec = field(line, "codec_name");
    const double fileStart = number(field(format, "start_time"), 0);
    // Audio with no start time of its own starts with the file.
    const double audioStart = number(field(line, "start_time"), fileStart);
    double length = number(field(line, "duration"), -1);
    // Without a stream duration, the file's duration less the audio's delay into it is used. A 10
    // s file starting at 1 with audio at 1.5 gives 9.5.
    if (length < 0) length = number(field(format, "duration"), 0) - (audioStart - fileStart);
    double pictureStart = fileStart;
    // Without alignment, the picture is taken to start with the file.
    if (alignWithVideo)
        pictureStart = number(
            field(sectionLine(probe, "stream", "|codec_type=video"), "start_time"), fileStart);
    // Sound before the first frame is cut; sound that starts later is padded at the start.
    out.start = std::max(0.0, pictureStart - fileStart);
    out.duration = std::max(0.0, audioStart + length - std::max(pictureStart, fileStart));
    return true;
}

} // namespace render
