#pragma once
// The host side of a render: a headless GL context, the plug-in loaded
// through plugMain, and one or more instances ("lanes") fed the same input
// frame in lockstep, each with its own output framebuffer and settings.
#include "host/HeadlessGl.h"
#include "host/HostGl.h"
#include "host/PluginInstance.h"
#include "host/PluginLibrary.h"
#include "host/render/gpu/InputPass.h"
#include "host/render/gpu/OutputPass.h"
#include "host/render/media/BeatPosition.h"
#include "host/render/media/ParameterAssignment.h"
#include "host/render/media/Pixels.h"

#include <memory>
#include <string>
#include <vector>

namespace render {

class Renderer {
  public:
    Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
    ~Renderer();

    /// Loads the plug-in and reads its parameter table; needs no GL.
    bool openPlugin(const std::string& path, std::string& error);
    const ParameterTable& parameters() const { return parameters_; }

    /// Creates the GL context; the frame delta must be fixed in the environment before this.
    bool startGl(std::string& error);
    /// GL_RENDERER of the context (empty before startGl).
    std::string glRenderer() const { return gl_.valid() ? gl_.renderer() : std::string(); }
    /// One more instance at width x height with these settings applied after instantiation.
    bool addLane(int32_t width, int32_t height, const std::vector<ParameterAssignment>& settings,
                 std::string& error);
    size_t laneCount() const { return lanes_.size(); }

    /// Sets these values on every lane, between frames (the words the tool feeds).
    bool setOnAllLanes(const std::vector<ParameterAssignment>& values, std::string& error);

    /// Puts `input` into GL as it came (its bytes or planes); false with a message.
    bool uploadInput(const Image& input, std::string& error);
    /// Makes the plug-in's input texture from the uploaded frame (flipped, premultiplied, RGB).
    bool convertInput(const Image& input, std::string& error);
    /// Processes frame `index` on every lane, sending `beat` first when given.
    bool processLanes(int64_t index, const BeatPosition* beat, std::string& error);
    /// Waits until GL has done all it was given, so a stage's time holds its GPU work.
    void finishGl();
    /// The last output of a lane, top row first, premultiplied.
    Image laneOutput(size_t lane) const;
    /// The same into `out`, whose buffer is reused: no allocation once it has the size.
    void readOutput(size_t lane, Image& out);
    /// Converts the last output of a lane to BT.709 limited-range Y'CbCr 4:2:0 (over black) on
    /// the GPU; false with a message.
    bool convertOutputNv12(size_t lane, std::string& error);
    /// The converted frame as NV12 into `out`, whose buffer is reused; false with a message.
    bool readOutputNv12(Image& out, std::string& error);

    /// Deinstantiates everything and releases the GL objects; safe to call twice.
    void close();

  private:
    struct Lane {
        host::HostFramebuffer output;
        std::unique_ptr<host::PluginInstance> instance;
    };

    bool applySettings(host::PluginInstance& instance,
                       const std::vector<ParameterAssignment>& settings, std::string& error);

    host::PluginLibrary library_;
    ParameterTable parameters_;
    host::HeadlessGl gl_;
    host::HostTexture input_;
    InputPass inputPass_;
    OutputPass outputPass_;
    std::vector<uint8_t> readBack_;
    std::vector<std::unique_ptr<Lane>> lanes_;
    std::string stateError_; // first GL state leak the harness reported
};

} // namespace render
