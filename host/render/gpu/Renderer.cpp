/*
 * Drives a plug-in over frames. It opens its library, starts a GL context, and adds lanes that
 * each own an output framebuffer and an instance. All lanes read the one input texture. For each
 * frame, the input is uploaded, then converted, then every lane processes it, and outputs are read
 * back as RGBA or NV12. A callback keeps the first GL-state complaint in stateError_. That value
 * is checked after settings and after each lane's frame, and it is never cleared.
 */
#include "host/render/gpu/Renderer.h"

#include "fx/gl/Gl.h"

namespace render {

Renderer::~Renderer() {
    close();
}

bool Renderer::openPlugin(const std::string& path, std::string& error) {
    if (!library_.open(path, error)) return false;
    // applySettings indexes these by each assignment's index to name a refused parameter.
    parameters_ = library_.parameters();
    return true;
}

bool Renderer::startGl(std::string& error) {
    if (!gl_.create(error)) return false;
    if (!host::loadHostGl()) {
        error = "the GL context lacks entry points the host needs";
        return false;
    }
    return true;
}

bool Renderer::applySettings(host::PluginInstance& instance,
                             const std::vector<ParameterAssignment>& settings, std::string& error) {
    // Stops at the first refusal; values set before it stay set.
    for (const ParameterAssignment& s : settings) {
        const FFUInt32 r = s.isText ? instance.setText(s.index, s.text.c_str())
                                    : instance.setFloat(s.index, s.value);
        if (r != FF_SUCCESS) {
            error = "the plug-in refused a value for \"" + parameters_[s.index].name + "\"";
            return false;
        }
    }
    return true;
}

bool Renderer::addLane(int32_t width, int32_t height,
                       const std::vector<ParameterAssignment>& settings, std::string& error) {
    auto lane = std::make_unique<Lane>();
    if (!lane->output.create(width, height)) {
        error = "cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                " output framebuffer";
        return false;
    }
    // The harness checks the host's GL state after every call; a leak stops the render.
    lane->instance = std::make_unique<host::PluginInstance>(library_, lane->output,
                                                            [this](const std::string& message) {
                                                                if (stateError_.empty())
                                                                    stateError_ = message;
                                                            });
    Lane& l = *lane;
    // The lane is owned by lanes_ before instantiate, so close still deinstantiates it and
    // releases its output if addLane fails below.
    lanes_.push_back(std::move(lane));
    if (!l.instance->instantiate(width, height)) {
        error = "the plug-in refused to instantiate";
        return false;
    }
    if (!applySettings(*l.instance, settings, error)) return false;
    // Settings can trip the state callback too, so it is checked only after they are all applied.
    if (stateError_.empty()) return true;
    error = "the plug-in left the host's GL state changed: " + stateError_;
    return false;
}

bool Renderer::setOnAllLanes(const std::vector<ParameterAssignment>& values, std::string& error) {
    for (auto& lane : lanes_)
        if (!applySettings(*lane->instance, values, error)) return false;
    if (stateError_.empty()) return true;
    error = "the plug-in left the host's GL state changed: " + stateError_;
    return false;
}

bool Renderer::uploadInput(const Image& input, std::string& error) {
    // Flipping and premultiplying happen in a pass on the GPU; the frame goes up as it came.
    if (inputPass_.width != input.width || inputPass_.height != input.height) {
        if (!inputPass_.create(input.width, input.height, input_, error)) return false;
    }
    // NV12 frames travel in the same `rgba` vector.
    const bool ok = input.layout == PixelLayout::Nv12 ? inputPass_.uploadNv12(input.rgba.data())
                                                      : inputPass_.uploadRgba(input.rgba.data());
    if (ok) return true;
    error = "cannot upload the input frame";
    return false;
}

bool Renderer::convertInput(const Image& input, std::string& error) {
    const bool ok = input.layout == PixelLayout::Nv12
                        ? inputPass_.convertNv12(input.colour, input_)
                        : inputPass_.convertRgba(input.premultiplied, input_);
    if (ok) return true;
    error = "cannot upload the input frame";
    return false;
}

bool Renderer::processLanes(int64_t index, const BeatPosition* beat, std::string& error) {
    for (auto& lane : lanes_) {
        // Each lane draws onto transparent black, so nothing from the last frame shows through.
        lane->output.clear(0.0f, 0.0f, 0.0f, 0.0f);
        if (beat) lane->instance->setBeatInfo(float(beat->bpm), beat->barPhase);
        const FFUInt32 r = lane->instance->processFrame(&input_);
        // A state complaint is reported ahead of a failed return code.
        if (!stateError_.empty()) {
            error = "the plug-in left the host's GL state changed: " + stateError_;
            return false;
        }
        if (r != FF_SUCCESS) {
            error = "the plug-in failed frame " + std::to_string(index);
            return false;
        }
    }
    return true;
}

void Renderer::finishGl() {
    glFinish();
}

Image Renderer::laneOutput(size_t lane) const {
    const host::HostFramebuffer& fb = lanes_[lane]->output;
    Image out;
    out.width = fb.width;
    out.height = fb.height;
    out.premultiplied = true;
    // readRgba8 makes a fresh buffer; readOutput below reuses readBack_ instead.
    flipRows(fb.readRgba8().data(), fb.width, fb.height, out.rgba);
    return out;
}

void Renderer::readOutput(size_t lane, Image& out) {
    const host::HostFramebuffer& fb = lanes_[lane]->output;
    // Four bytes per pixel; for 1920x1080, 8,294,400 bytes, kept between frames.
    readBack_.resize(size_t(fb.width) * size_t(fb.height) * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb.framebuffer);
    // Rows are tightly packed; alignment goes back to GL's default of 4 afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, fb.width, fb.height, GL_RGBA, GL_UNSIGNED_BYTE, readBack_.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    out.width = fb.width;
    out.height = fb.height;
    out.premultiplied = true;
    // GL rows come bottom first; flipRows puts them top first.
    flipRows(readBack_.data(), fb.width, fb.height, out.rgba);
}

bool Renderer::convertOutputNv12(size_t lane, std::string& error) {
    const host::HostFramebuffer& fb = lanes_[lane]->output;
    // The pass is rebuilt only on a size change; create refuses sizes not divisible by 4.
    if ((outputPass_.width != fb.width || outputPass_.height != fb.height) &&
        !outputPass_.create(fb.width, fb.height, error))
        return false;
    YuvColour bt709;
    // These are the same colour settings that readOutputNv12 tags the frame with.
    yuvColourFor("bt709", false, bt709);
    const bool ok = outputPass_.draw(fb, bt709);
    if (ok) return true;
    error = "cannot convert the output frame to Y'CbCr";
    return false;
}

// Reads the targets drawn by the last convertOutputNv12, so it must come after that call.
bool Renderer::readOutputNv12(Image& out, std::string& error) {
    out.width = outputPass_.width;
    out.height = outputPass_.height;
    out.premultiplied = true;
    out.layout = PixelLayout::Nv12;
    yuvColourFor("bt709", false, out.colour);
    if (outputPass_.read(out.rgba)) return true;
    error = "cannot read the output frame back";
    return false;
}

void Renderer::close() {
    // GL objects are freed only while the context exists and is current; each instance is
    // deinstantiated before its framebuffer goes.
    if (gl_.valid()) {
        gl_.makeCurrent();
        for (auto& lane : lanes_) {
            if (lane->instance) lane->instance->deinstantiate();
            lane->output.release();
        }
        inputPass_.release();
        outputPass_.release();
        input_.release();
    }
    lanes_.clear();
    // The library is deinitialised only after every instance has been cleared with lanes_.
    if (library_.isOpen()) library_.call(FF_DEINITIALISE, FFMixed{});
    library_.close();
    // The context goes last, after everything that used it.
    gl_.destroy();
}

} // namespace render
