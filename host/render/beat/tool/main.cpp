// blazonet-beats: prints the beat grid blazonet-render finds in a soundtrack, in the text form
// --beats reads back, so a grid can be checked, corrected in an editor and given to a render.
#include "host/render/beat/BeatDetector.h"
#include "host/render/beat/BeatFile.h"
#include "host/render/source/SoundProbe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string path;
    int metre = 0, stream = 0;
    // An argument that is neither a known flag with its value nor the first bare path clears the
    // path and ends the loop, so the check below prints the usage.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--meter" && i + 1 < argc)
            metre = std::atoi(argv[++i]);
        else if (a == "--audio-stream" && i + 1 < argc)
            stream = std::atoi(argv[++i]);
        else if (path.empty() && a[0] != '-')
            path = a;
        else
            path.clear(), i = argc;
    }
    // atoi turns a non-numeric value into 0, which for --meter means the metre is found.
    if (path.empty() || (metre != 0 && metre != 3 && metre != 4) || stream < 0) {
        std::fprintf(stderr,
                     "usage: blazonet-beats SOUND [--meter 3|4] [--audio-stream N] > beats.txt\n");
        return 2;
    }
    render::Soundtrack sound;
    std::string error;
    // A probe that succeeds without finding sound fails here too, with a message naming the path
    // when the probe left no error.
    if (!render::probeSoundtrack(path, false, sound, error, stream) || !sound.present()) {
        std::fprintf(stderr, "blazonet-beats: %s\n",
                     error.empty() ? ("no audio in '" + path + "'").c_str() : error.c_str());
        return 2;
    }
    render::BeatAnalysis found;
    // Exit 1 when detection itself fails; a soundtrack without a steady beat exits 2, like bad
    // input.
    if (!render::detectBeats(sound, found, error, metre)) {
        std::fprintf(stderr, "blazonet-beats: %s\n", error.c_str());
        return 1;
    }
    if (!found.steady) {
        std::fprintf(stderr, "blazonet-beats: no steady beat in '%s': %s\n", path.c_str(),
                     found.problem.c_str());
        return 2;
    }
    // The summary goes to stderr and only the grid text to stdout, so redirecting stdout captures
    // a file --beats can read.
    std::fprintf(stderr, "%s\n", render::describeBeats(found).c_str());
    std::fputs(render::beatText(found.track).c_str(), stdout);
    return 0;
}
