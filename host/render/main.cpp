// blazonet-render: puts a clip (or the built-in demo performer) through the
// built Blazonet plug-in, loaded through plugMain like any host loads it, and
// writes an MP4, a folder of PNG frames, one PNG or a contact sheet of looks.
#include "host/render/RenderJob.h"

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) {
    interrupted = 1;
}

// The plug-in beside this program (as the Linux archive ships them), else the one built with it.
std::string defaultPlugin() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        const std::string path(self, size_t(n));
        const std::string beside = path.substr(0, path.find_last_of('/') + 1) + "Blazonet.so";
        if (access(beside.c_str(), R_OK) == 0) return beside;
    }
    return BLAZONET_RENDER_PLUGIN;
}

} // namespace

int main(int argc, char** argv) {
    render::RenderOptions options;
    std::string error;
    if (!render::parseOptions(argc, argv, options, error))
        return render::failWith(render::kExitUsage, error + " (--help shows the options)");
    if (options.help) {
        std::fputs(render::usageText(), stdout);
        return 0;
    }
    render::RenderJob job(options);
    int status = 0;
    if (!job.prepare(options.plugin.empty() ? defaultPlugin() : options.plugin, status))
        return status;
    // Ctrl-C, kill and a closed terminal all end the render with its partial output removed.
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onInterrupt);
    return job.run(interrupted);
}
