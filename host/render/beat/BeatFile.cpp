/*
 * Parses beat-grid text into a BeatTrack. Each line's fields become a time plus an optional label,
 * which is kept as a Mark. barLength settles beats per bar from the marks and the given metre. The
 * downbeat index then follows from the first bar start, or else the first numbered beat.
 * readBeatFile reads a whole file and prefixes errors with its path; beatText writes a track back
 * in the same form.
 */
#include "host/render/beat/BeatFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace render {
namespace {

std::vector<std::string> fields(const std::string& line) {
    std::string spaced = line;
    // Commas and tabs become spaces, so "1.5,2" and "1.5\t2" both give two fields; repeated
    // separators leave no empty fields.
    std::replace(spaced.begin(), spaced.end(), ',', ' ');
    std::replace(spaced.begin(), spaced.end(), '\t', ' ');
    std::istringstream in(spaced);
    std::vector<std::string> out;
    for (std::string f; in >> f;)
        out.push_back(f);
    return out;
}

bool number(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole field must be a finite number: "1.5s", "nan" and an empty field are rejected.
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

std::string atLine(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

struct Mark {
    size_t beat;
    int line;
    // beat is the index of the line's beat among all beats.
    long number; // the beat's number in its bar; 1 for "*"
};

// The bar length from the marks: the beats between bar starts, all 3 or all 4, else the metre
// given, else the numbering's largest beat number, else 4.
bool barLength(const std::vector<Mark>& marks, int metre, int& out, std::string& error) {
    std::vector<const Mark*> starts;
    long largest = 0;
    for (const Mark& m : marks) {
        if (m.number == 1) starts.push_back(&m);
        largest = std::max(largest, m.number);
    }
    out = 0;
    // Bar starts at beats 0, 4 and 8 give bars of 4; a gap of 5 beats, or 3 after 4, is an error
    // naming the later start's line.
    for (size_t i = 1; i < starts.size(); ++i) {
        const long bar = long(starts[i]->beat - starts[i - 1]->beat);
        if ((bar != 3 && bar != 4) || (out && bar != out)) {
            error = atLine(starts[i]->line, "a bar of " + std::to_string(bar) +
                                                " beats; bars of 3 or 4 beats, all alike, are "
                                                "followed (--meter 3|4 with unmarked beats)");
            return false;
        }
        out = int(bar);
    }
    if (!out && metre) out = metre;
    // With at most one bar start, a largest beat number of 3 or 4 sets the bar; anything else
    // falls back to 4.
    if (!out && largest >= 3 && largest <= 4) out = int(largest);
    if (!out) out = 4;
    if (metre && out != metre) {
        error = "the file's bars have " + std::to_string(out) + " beats but --meter says " +
                std::to_string(metre);
        return false;
    }
    return true;
}

} // namespace

bool parseBeatText(const std::string& text, int metre, BeatTrack& out, std::string& error) {
    std::istringstream in(text);
    std::vector<double> beats;
    std::vector<Mark> marks;
    int lineNumber = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNumber;
        const std::vector<std::string> f = fields(line);
        // Blank lines and lines whose first field starts with '#' are skipped.
        if (f.empty() || f[0][0] == '#') continue;
        double t = 0;
        if (!number(f[0], t) || t < 0) {
            error = atLine(lineNumber, "'" + f[0] + "' is not a time in seconds");
            return false;
        }
        // Times must be non-negative and strictly increasing.
        if (!beats.empty() && t <= beats.back()) {
            error = atLine(lineNumber, "beat times must increase");
            return false;
        }
        if (f.size() > 1) {
            const std::string& label = f.back();
            double n = 0;
            if (label == "*")
                marks.push_back({beats.size(), lineNumber, 1});
            else if (number(label, n) && n >= 1 && n <= 16 && n == std::floor(n))
                marks.push_back({beats.size(), lineNumber, long(n)});
            else {
                error = atLine(lineNumber, "'" + label +
                                               "' is no beat number: 1 (or *) starts a bar, "
                                               "2, 3, 4 count on");
                return false;
            }
        }
        beats.push_back(t);
    }
    if (beats.size() < 2) {
        error = "fewer than two beats";
        return false;
    }
    BeatTrack track;
    if (!barLength(marks, metre, track.beatsPerBar, error)) return false;
    // A bar start fixes where the bars fall; without one, the first numbered beat does.
    const int64_t m = track.beatsPerBar;
    const auto start =
        std::find_if(marks.begin(), marks.end(), [](const Mark& k) { return k.number == 1; });
    const Mark* fix = start != marks.end() ? &*start : marks.empty() ? nullptr : &marks.front();
    // Beat index 5 labelled 3 puts the bar start at index 3. Beat index 1 labelled 4 gives -2, and
    // the double modulo turns that into 2 for bars of 4, since C++ % can return a negative value.
    // With no marks the downbeat is 0.
    const int64_t first = fix ? int64_t(fix->beat) - (fix->number - 1) : 0;
    track.downbeat = (first % m + m) % m;
    track.beats = std::move(beats);
    out = std::move(track);
    return true;
}

bool readBeatFile(const std::string& path, int metre, BeatTrack& out, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parseBeatText(text.str(), metre, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string beatText(const BeatTrack& track) {
    std::string out;
    for (size_t i = 0; i < track.beats.size(); ++i) {
        char line[64];
        // The beat's offset from the start of the bar that barAround gives for it, plus one, so a
        // bar start prints as 1.
        const long inBar = long(double(i) - barAround(track, double(i)).start);
        std::snprintf(line, sizeof line, "%.4f %ld\n", track.beats[i], inBar + 1);
        out += line;
    }
    return out;
}

} // namespace render
