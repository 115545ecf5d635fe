/*
 * Classifies an input path and fills InputInfo from ffprobe. probeInput works out the kind from
 * the path: an empty path, a % pattern, a folder of PNGs, a png/jpg/jpeg still, or else a video.
 * It then calls probeStream, which runs ffprobe on the first video stream and reads its key=value
 * lines with field. For sequences and stills, probeInput afterwards resets the colour matrix to
 * "auto" and makes the rate invalid, overriding what probeStream found. An empty path stays the
 * default Demo kind and is not probed.
 */
#include "host/render/source/InputProbe.h"

#include "host/render/run/Process.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

// Compares the text after the last dot, lowercased, so "Take.PNG" matches "png". A path without a
// dot has no extension.
bool hasExtension(const std::string& path, const char* ext) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos) return false;
    std::string e = path.substr(dot + 1);
    for (char& c : e)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return e == ext;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Picks the smallest name by byte order, so "frame10.png" comes before "frame2.png". Returns empty
// when the folder cannot be opened or holds no PNG.
std::string firstPngIn(const std::string& dir) {
    std::string first;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (hasExtension(name, "png") && (first.empty() || name < first)) first = name;
        }
        closedir(d);
    }
    return first;
}

// Returns the rest of the first line that starts with "key=", so "width" does not match
// "coded_width=". Returns empty when the key is absent.
std::string field(const std::string& probe, const std::string& key) {
    std::istringstream lines(probe);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "";
}

std::string firstLine(const std::string& text) {
    const size_t nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}

// Substring matches, so names such as "yuva420p" or "rgba64le" count as having alpha.
bool pixelFormatHasAlpha(const std::string& f) {
    for (const char* alpha :
         {"rgba", "bgra", "argb", "abgr", "ya8", "ya16", "yuva", "gbrap", "pal8"})
        if (f.find(alpha) != std::string::npos) return true;
    return false;
}

// Size, rate and colour space of the first video stream of `file`.
bool probeStream(const std::string& file, bool pattern, InputInfo& info, std::string& error) {
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    // image2 makes ffprobe read a %d pattern as a numbered image sequence.
    if (pattern) args.insert(args.end(), {"-f", "image2"});
    // noprint_wrappers=1 gives bare key=value lines, which field reads; stream tags appear as
    // "TAG:alpha_mode".
    args.insert(args.end(), {"-select_streams", "v:0", "-show_entries",
                             "stream=codec_name,width,height,avg_frame_rate,r_frame_rate,color_"
                             "space,pix_fmt,color_range:"
                             "stream_tags=alpha_mode:stream_side_data=rotation:format=duration",
                             "-of", "default=noprint_wrappers=1", file});
    std::string out, err;
    const bool ran = runCapture(args, out, err);
    // atoi gives 0 for a missing field, so the size check below also catches output with no video
    // stream.
    info.width = std::atoi(field(out, "width").c_str());
    info.height = std::atoi(field(out, "height").c_str());
    if (!ran || info.width <= 0 || info.height <= 0) {
        error = "cannot read input '" + info.path +
                "': " + (err.empty() ? std::string("no video stream in it") : firstLine(err));
        return false;
    }
    // ffmpeg turns rotated footage (phones) upright as it decodes: the picture is that shape.
    if (std::abs(std::atoi(field(out, "rotation").c_str())) % 180 == 90)
        std::swap(info.width, info.height);
    Rational nominal;
    const bool hasNominal = parseRational(field(out, "r_frame_rate"), nominal);
    // The average rate is preferred; the nominal r_frame_rate is used only when the average cannot
    // be parsed.
    if (!parseRational(field(out, "avg_frame_rate"), info.fps)) info.fps = nominal;
    // For example, nominal 30/1 with average 2997/100 gives 30*100 != 2997*1, so the clip is
    // variable and becomes 30/1. max keeps rates below 0.5 from rounding to 0.
    info.variableRate =
        hasNominal && info.fps.valid() && nominal.num * info.fps.den != info.fps.num * nominal.den;
    // Uneven footage (phones) renders at its average rate to the nearest whole frame.
    if (info.variableRate) info.fps = {std::max<int64_t>(1, std::llround(info.fps.value())), 1};
    info.colorMatrix = colorMatrixFor(field(out, "color_space"), info.height);
    info.pixelFormat = field(out, "pix_fmt");
    // A "yuvj" format counts as full range even when it carries no range tag.
    info.fullRange = field(out, "color_range") == "pc" || info.pixelFormat.rfind("yuvj", 0) == 0;
    // WebM keeps alpha beside the picture; only libvpx's decoders hand it back.
    if (field(out, "TAG:alpha_mode") == "1") {
        const std::string codec = field(out, "codec_name");
        // With any other codec, alphaDecoder stays empty and the default decoder is used.
        info.alphaDecoder = codec == "vp9" ? "libvpx-vp9" : codec == "vp8" ? "libvpx" : "";
    }
    // 0 when the container gives no duration.
    info.duration = std::atof(field(out, "duration").c_str());
    info.hasAlpha = !info.alphaDecoder.empty() || pixelFormatHasAlpha(field(out, "pix_fmt"));
    return true;
}

} // namespace

// Recognised tags map to ffmpeg matrix names. Empty or unknown tags fall to the height rule, where
// 720 counts as HD: 1080 gives bt709 and 576 gives bt601.
std::string colorMatrixFor(const std::string& colorSpace, int32_t height) {
    if (colorSpace == "bt709") return "bt709";
    if (colorSpace == "smpte170m" || colorSpace == "bt470bg") return "bt601";
    if (colorSpace == "bt2020nc" || colorSpace == "bt2020c") return "bt2020";
    if (colorSpace == "smpte240m" || colorSpace == "fcc") return colorSpace;
    // Untagged footage: HD is BT.709 in practice, SD BT.601.
    return height >= 720 ? "bt709" : "bt601";
}

bool probeInput(const std::string& input, InputInfo& info, std::string& error) {
    // Resetting first means no field from an earlier probe survives into this one.
    info = InputInfo{};
    info.path = input;
    if (input.empty()) return true;
    // Tested before access(), since a pattern is not a real file. A directory whose name contains
    // % is handled as a folder instead.
    if (input.find('%') != std::string::npos && !isDirectory(input)) {
        info.kind = InputKind::Sequence;
        const bool ok = probeStream(input, true, info, error);
        info.colorMatrix = "auto";
        info.fps = Rational{};
        return ok;
    }
    if (access(input.c_str(), R_OK) != 0) {
        error = "cannot read input '" + input + "': no such file or no permission";
        return false;
    }
    if (isDirectory(input)) {
        const std::string first = firstPngIn(input);
        if (first.empty()) {
            error = "input folder '" + input + "' holds no .png frames";
            return false;
        }
        info.kind = InputKind::Sequence;
        info.sequenceFolder = true;
        const bool ok = probeStream(input + "/" + first, false, info, error);
        info.colorMatrix = "auto";
        info.fps = Rational{};
        return ok;
    }
    // Decided by extension only; any other readable file is probed as a video.
    const bool still =
        hasExtension(input, "png") || hasExtension(input, "jpg") || hasExtension(input, "jpeg");
    info.kind = still ? InputKind::Still : InputKind::Video;
    if (!probeStream(input, false, info, error)) return false;
    if (still) {
        // Stills carry their own matrix (JPEG's is BT.601), which ffmpeg knows; they have no rate.
        info.colorMatrix = "auto";
        info.fps = Rational{};
    }
    return true;
}

} // namespace render
