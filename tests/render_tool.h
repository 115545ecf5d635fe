#pragma once
// Helpers shared by the render tool's tests: running the built tool as a user
// runs it, temporary folders, files, and drum loops made with ffmpeg.
#include "support/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace rendertest {

namespace fs = std::filesystem;

struct RunResult {
    int code = -1;
    std::string out, err;
};

inline std::string shellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string toolCommand(const std::vector<std::string>& args) {
    // Under the sanitizer run, LeakSanitizer's exit-time scan of the tool process now and
    // then crashes its own tracer thread ("Tracer caught signal 11"); the plug-in's leaks are
    // checked in-process by the other suites, so the tool runs without that scan.
    std::string cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                      shellQuote(std::string(testsupport::binaryDir()) + "/blazonet-render");
    for (const std::string& a : args)
        cmd += " " + shellQuote(a);
    return cmd;
}

// Runs the tool with standard input closed and its two output streams captured.
inline RunResult runTool(const std::vector<std::string>& args, const fs::path& dir) {
    const fs::path out = dir / ".stdout", err = dir / ".stderr";
    const std::string cmd =
        toolCommand(args) + " </dev/null >" + shellQuote(out) + " 2>" + shellQuote(err);
    const int status = std::system(cmd.c_str());
    RunResult r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readFile(out);
    r.err = readFile(err);
    fs::remove(out);
    fs::remove(err);
    return r;
}

inline std::vector<std::string> concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string runShell(const std::string& cmd) {
    std::string text;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            text.append(buffer, n);
        pclose(p);
    }
    return text;
}

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/render_test.XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& leaf) const { return (path / leaf).string(); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

/// A drum loop in 4/4: kick on beats 1 (accented) and 3, snare on 2 and 4, hi-hat on the
/// eighths. The tempo moves evenly from `bpm` to `endBpm` over the loop; `swing` delays the
/// off-beat hats by that fraction of a beat; the first downbeat is at `downbeat` seconds,
/// with the last beats of a bar (a pickup) before it.
struct DrumLoop {
    double bpm = 120, endBpm = 0; // endBpm 0: steady
    double downbeat = 0;
    double swing = 0;
    double seconds = 8;

    double rampPerSecond() const { return endBpm > 0 ? (endBpm - bpm) / seconds : 0.0; }
    /// Beats since the first downbeat at time t (negative before it).
    double beatsAt(double t) const {
        const double u = t - downbeat;
        return (bpm * u + rampPerSecond() / 2 * u * u) / 60.0;
    }
    double tempoAt(double t) const { return bpm + rampPerSecond() * (t - downbeat); }
    /// Time of beat k counted from the first downbeat (k = 0).
    double beatTime(int k) const {
        const double a = rampPerSecond() / 120.0, b = bpm / 60.0;
        const double u = a == 0 ? k / b : (-b + std::sqrt(b * b + 4 * a * k)) / (2 * a);
        return downbeat + u;
    }
    /// Every beat inside the loop, as (time, index from the first downbeat).
    std::vector<std::pair<double, int>> beats() const {
        std::vector<std::pair<double, int>> out;
        for (int k = -8; beatTime(k) < seconds; ++k)
            if (beatTime(k) >= 0) out.push_back({beatTime(k), k});
        return out;
    }

    /// ffmpeg's aevalsrc expression for the loop.
    std::string expression() const {
        char text[160];
        std::snprintf(text, sizeof text, "((%.9g*(t-%.9g)+%.9g*(t-%.9g)*(t-%.9g))/60+8)", bpm,
                      downbeat, rampPerSecond() / 2, downbeat, downbeat);
        const std::string p = text; // beats, kept positive: 8 is two whole bars
        std::snprintf(text, sizeof text, "(%.9g+%.9g*(t-%.9g))", bpm, rampPerSecond(), downbeat);
        const std::string tempo = text;
        const std::string f = "(" + p + "-floor(" + p + "))";
        const std::string bar = "mod(floor(" + p + "),4)";
        const std::string tau = "(" + f + "*60/" + tempo + ")";
        const std::string off = "(" + std::to_string(0.5 + swing) + ")";
        const std::string tauHat =
            "(if(gte(" + f + "," + off + ")," + f + "-" + off + "," + f + ")*60/" + tempo + ")";
        const std::string kick = "(eq(" + bar + ",0)+eq(" + bar + ",2)*0.45)*sin(2*PI*(50*" + tau +
                                 "+4*(1-exp(-30*" + tau + "))))*exp(-8*" + tau + ")";
        const std::string snare =
            "(eq(" + bar + ",1)+eq(" + bar + ",3))*0.5*(random(0)*2-1)*exp(-18*" + tau + ")";
        const std::string hat = "0.12*(random(1)*2-1)*exp(-90*" + tauHat + ")";
        return "0.6*(" + kick + "+" + snare + "+" + hat + ")";
    }

    /// Writes the loop as a mono WAV; true when ffmpeg made it.
    bool write(const std::string& path) const {
        const std::string source =
            "aevalsrc='" + expression() + "':s=44100:d=" + std::to_string(seconds);
        runShell("ffmpeg -v error -nostdin -y -f lavfi -i " + shellQuote(source) + " -ac 1 " +
                 shellQuote(path));
        return fs::exists(path) && fs::file_size(path) > 1000;
    }
};

} // namespace rendertest
