// blazonet-render stopped in the middle: Ctrl-C, kill and a closed terminal (a hangup sent to
// the tool and its ffmpeg children together) end it with a failure and nothing left behind.
#include "render_tool.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

// Starts a long render in its own process group, waits until `started` exists in the folder
// (the output is being written), sends `signal` to the tool or to its whole group, and returns
// the tool's exit status as the shell reports it.
int renderAndSignal(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& started, const std::string& signal, bool group) {
    const std::string script = "set -m\ncd " + shellQuote(dir.path) + "\n" + toolCommand(args) +
                               " </dev/null >/dev/null 2>.log &\npid=$!\n"
                               "i=0\nwhile [ $i -lt 1200 ] && ! ls -A | grep -q " +
                               shellQuote(started) +
                               "; do sleep 0.05; i=$((i+1)); done\n"
                               "sleep 0.5\nkill -" +
                               signal + " " + (group ? "-- -$pid" : "$pid") +
                               "\nwait $pid\necho $?\nrm -f .log\n";
    std::ofstream(dir / "run.sh") << script;
    const std::string status = runShell("bash " + shellQuote(dir / "run.sh"));
    fs::remove(dir.path / "run.sh");
    return std::atoi(status.c_str());
}

TEST(RenderInterrupt, SignalsStopTheRenderAndRemoveItsOutput) {
    struct Case {
        const char* signal;
        bool group; // a terminal hangs up the whole foreground job, ffmpeg included
        const char* output;
        const char* started; // a name that shows the output is being written
    } cases[] = {
        {"TERM", false, "out.mp4", "out.mp4.partial"},
        {"HUP", false, "out.mp4", "out.mp4.partial"},
        {"HUP", true, "out.mp4", "out.mp4.partial"},
        {"INT", false, "out.mp4", "out.mp4.partial"},
        {"HUP", true, "frames/", "frames"},
        {"TERM", false, "frames/", "frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + (c.group ? " to the group, " : ", ") + c.output);
        TempDir dir;
        runShell("ffmpeg -v error -nostdin -y -f lavfi -i sine=frequency=220:duration=60 " +
                 shellQuote(dir / "song.wav"));
        ASSERT_TRUE(fs::exists(dir / "song.wav"));
        const std::vector<std::string> args = {"-o",      c.output, "--audio", "song.wav", "--size",
                                               "320x180", "--fps",  "25",      "--bpm",    "120"};
        const int status = renderAndSignal(dir, args, c.started, c.signal, c.group);
        EXPECT_NE(status, 0) << "the render must fail";
        EXPECT_EQ(dir.files(), std::vector<std::string>{"song.wav"}) << "output left behind";
    }
}

} // namespace
