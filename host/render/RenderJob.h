#pragma once
// One render, from the command line to the written file. The only place that knows every
// room: what was asked (cli), frames in (source), the passes around the plug-in (gpu),
// frames out (sink), the song's beat (beat), the lyric's words (words) and the threads (run).
#include "host/render/cli/Options.h"

#include <csignal>
#include <memory>
#include <string>

namespace render {

constexpr int kExitFailed = 1; // failed while rendering
constexpr int kExitUsage = 2;  // bad arguments, input or output

/// Prints "blazonet-render: `message`" on standard error and gives `code` back.
int failWith(int code, const std::string& message);

class RenderJob {
  public:
    explicit RenderJob(const RenderOptions& options);
    ~RenderJob();
    RenderJob(const RenderJob&) = delete;
    RenderJob& operator=(const RenderJob&) = delete;

    /// Loads the plug-in and checks everything the user gave before the plug-in gets any of
    /// it. False with the exit status in `status` (its message printed; 0 when --list printed
    /// the parameter table).
    bool prepare(const std::string& plugin, int& status);
    /// Renders and writes the output, polling `interrupted` between frames; the exit status.
    int run(const volatile std::sig_atomic_t& interrupted);

    struct State;

  private:
    std::unique_ptr<State> state_;
};

} // namespace render
