/*
 * Turns a probed input and a decode plan into a stream of frames that are all the plan's size.
 * openSource picks a source by input kind. DemoSource draws frames. FfmpegSource starts an ffmpeg
 * child and reads one whole raw picture per call. StillSource wraps an FfmpegSource, decodes once
 * and then reports Same. decoderArguments builds the ffmpeg command, with scaleFilter adding the
 * scale, crop or pad chain. decodedLayout feeds both the command's pixel format and the byte count
 * that next() reads, so the two always agree. Sources other than the demo must be started before
 * next(), which openSource does.
 */
#include "host/render/source/FrameSource.h"

#include "host/render/source/DemoPerformer.h"
#include "host/render/run/Process.h"

namespace render {
namespace {

// Scales keeping the aspect ratio so the picture covers the plan size ("increase", Cover) or fits
// inside it ("decrease", Contain). Cover then crops the overflow from the centre to exactly w x h.
// For example, 1920x1080 into 1080x1080 stays 1920x1080 and is cropped to its middle 1080x1080.
std::string scaleFilter(const InputInfo& info, const DecodePlan& plan) {
    const std::string w = std::to_string(plan.width), h = std::to_string(plan.height);
    const bool contain = plan.fit == Fit::Contain;
    std::string f = "scale=w=" + w + ":h=" + h +
                    ":force_original_aspect_ratio=" + (contain ? "decrease" : "increase");
    // The Nv12 layout is only chosen for Cover, so a crop is always enough here and no padding is
    // needed. Passing the same range in and out keeps the samples in the clip's range.
    if (decodedLayout(info, plan) == PixelLayout::Nv12) {
        // Planes stay in the clip's own matrix and range; the input pass converts them.
        const std::string range = info.fullRange ? "pc" : "tv";
        return f + ":flags=bicubic+accurate_rnd:in_range=" + range + ":out_range=" + range +
               ",crop=" + w + ":" + h + ",format=nv12";
    }
    // "auto" leaves the matrix choice to ffmpeg; any other name forces the YUV-to-RGB conversion
    // matrix.
    if (info.colorMatrix != "auto") f += ":in_color_matrix=" + info.colorMatrix;
    f += ":flags=bicubic+accurate_rnd+full_chroma_int";
    // Contain: the picture centred on transparency, which the subject keys leave out.
    if (contain)
        return f + ",format=rgba,pad=" + w + ":" + h + ":(ow-iw)/2:(oh-ih)/2:color=0x00000000";
    return f + ",crop=" + w + ":" + h + ",format=rgba";
}

// Exact matches only, so 10-bit or semi-planar formats make decodedLayout fall back to RGBA.
bool isPlanarYuv8(const std::string& pixelFormat) {
    static const char* const kFormats[] = {"yuv420p",  "yuvj420p", "yuv422p",
                                           "yuvj422p", "yuv444p",  "yuvj444p"};
    for (const char* f : kFormats)
        if (pixelFormat == f) return true;
    return false;
}

class FfmpegSource : public FrameSource {
  public:
    FfmpegSource(const InputInfo& info, const DecodePlan& plan)
        : info_(info), plan_(plan), layout_(decodedLayout(info, plan)) {
        // Its result is not checked here, because decodedLayout already requires this call to
        // succeed before it picks Nv12.
        yuvColourFor(info.colorMatrix, info.fullRange, colour_);
    }

    bool start(std::string& error) {
        return decoder_.start(decoderArguments(info_, plan_), ChildProcess::Pipe::ReadItsOutput,
                              error);
    }

    // Each call rewrites the frame header and reads exactly one picture. A short read means the
    // pipe ended: a clean finish() gives End, anything else gives Failed with a message. Once the
    // child has stopped running, every call returns End.
    FrameStatus next(Image& frame, std::string& error) override {
        if (!decoder_.running()) return FrameStatus::End;
        frame.width = plan_.width;
        frame.height = plan_.height;
        frame.premultiplied = plan_.premultiplied;
        frame.layout = layout_;
        frame.colour = colour_;
        // The size comes from the same layout that decoderArguments turns into ffmpeg's -pix_fmt,
        // so each read lines up with one whole frame.
        frame.rgba.resize(pictureBytes(plan_.width, plan_.height, layout_));
        if (decoder_.readExactly(frame.rgba.data(), frame.rgba.size())) return FrameStatus::New;
        if (decoder_.finish()) return FrameStatus::End;
        error = "ffmpeg could not decode '" + info_.path + "'";
        return FrameStatus::Failed;
    }

  private:
    InputInfo info_;
    DecodePlan plan_;
    PixelLayout layout_;
    YuvColour colour_;
    ChildProcess decoder_;
};

// A still is decoded once and shown for every frame.
class StillSource : public FrameSource {
  public:
    // decoderArguments asks ffmpeg for a single frame when the input is a Still.
    StillSource(const InputInfo& info, const DecodePlan& plan) : decoder_(info, plan) {}
    bool start(std::string& error) { return decoder_.start(error); }

    // The first New is kept in the caller's frame, and later calls return Same without touching
    // it. Running out before any picture is reported as Failed, not End. decoded_ is only set on
    // New, so after a Failed the next call asks the decoder again.
    FrameStatus next(Image& frame, std::string& error) override {
        if (decoded_) return FrameStatus::Same;
        const FrameStatus s = decoder_.next(frame, error);
        if (s == FrameStatus::End) {
            error = "ffmpeg found no picture in the still image";
            return FrameStatus::Failed;
        }
        decoded_ = s == FrameStatus::New;
        return s;
    }

  private:
    FfmpegSource decoder_;
    bool decoded_ = false;
};

// Needs no start step and never fails, so the error argument is ignored.
class DemoSource : public FrameSource {
  public:
    explicit DemoSource(const DecodePlan& plan) : plan_(plan) {}

    FrameStatus next(Image& frame, std::string&) override {
        // When plan_.frames is 0, the first call already returns End.
        if (index_ >= plan_.frames) return FrameStatus::End;
        // The multiplication is done in integers before dividing. For example, at 30000/1001 fps,
        // frame 30 is 30*1001/30000 = 1.001 s.
        const double t = double(index_ * plan_.fps.den) / double(plan_.fps.num);
        drawDemoPerformer(frame, plan_.width, plan_.height, t);
        ++index_;
        return FrameStatus::New;
    }

  private:
    DecodePlan plan_;
    int64_t index_ = 0;
};

} // namespace

// Every condition must hold to get Nv12. Cover only, because Contain pads with transparency. Video
// only, with no alpha decoder. Planar 8-bit YUV. Even width and height, since 4:2:0 chroma halves
// both: a 1279-wide plan gives RGBA. A matrix that yuvColourFor knows.
PixelLayout decodedLayout(const InputInfo& info, const DecodePlan& plan) {
    // A scratch value: only the bool that yuvColourFor returns is used here.
    YuvColour known;
    // Contain pads with transparency, which only RGBA holds.
    const bool yuv = plan.allowYuv && plan.fit == Fit::Cover && info.kind == InputKind::Video &&
                     info.alphaDecoder.empty() && isPlanarYuv8(info.pixelFormat) &&
                     plan.width % 2 == 0 && plan.height % 2 == 0 &&
                     yuvColourFor(info.colorMatrix, info.fullRange, known);
    return yuv ? PixelLayout::Nv12 : PixelLayout::Rgba;
}

std::vector<std::string> decoderArguments(const InputInfo& info, const DecodePlan& plan) {
    std::vector<std::string> a = {"ffmpeg", "-v", "error", "-nostdin"};
    const std::string rate = formatRational(plan.fps);
    // Images get the plan's rate as -framerate, so each file becomes one output frame in order.
    if (info.kind == InputKind::Sequence) {
        a.insert(a.end(), {"-f", "image2", "-framerate", rate});
        // A folder is read through a glob of its .png files rather than a numbered pattern.
        if (info.sequenceFolder)
            a.insert(a.end(), {"-pattern_type", "glob", "-i", info.path + "/*.png"});
        else
            a.insert(a.end(), {"-i", info.path});
    } else {
        // Placed before -i so the decoder applies to reading this input.
        if (!info.alphaDecoder.empty()) a.insert(a.end(), {"-c:v", info.alphaDecoder});
        a.insert(a.end(), {"-i", info.path});
    }
    std::string filters;
    // A video at another rate, or with uneven frame times, is resampled by time; everything else
    // maps frame to frame.
    if (info.kind == InputKind::Video && info.fps.valid() &&
        (info.variableRate || info.fps.num * plan.fps.den != plan.fps.num * info.fps.den))
        filters = "fps=" + rate + ",";
    filters += scaleFilter(info, plan);
    // passthrough keeps ffmpeg from dropping or duplicating frames after the filter chain; any
    // rate change is done by the fps filter alone.
    a.insert(a.end(), {"-map", "0:v:0", "-vf", filters, "-fps_mode", "passthrough"});
    // A Still asks for 1 frame. A plan of 0 frames adds no limit, so ffmpeg runs to the end of the
    // input.
    const int64_t frames = info.kind == InputKind::Still ? 1 : plan.frames;
    if (frames > 0) a.insert(a.end(), {"-frames:v", std::to_string(frames)});
    a.insert(a.end(),
             {"-f", "rawvideo", "-pix_fmt", rawPixelFormat(decodedLayout(info, plan)), "-"});
    return a;
}

// Returns null with error filled in when ffmpeg cannot be started. The demo source has no start
// step and is never null.
std::unique_ptr<FrameSource> openSource(const InputInfo& info, const DecodePlan& plan,
                                        std::string& error) {
    if (info.kind == InputKind::Demo) return std::make_unique<DemoSource>(plan);
    if (info.kind == InputKind::Still) {
        auto still = std::make_unique<StillSource>(info, plan);
        if (!still->start(error)) return nullptr;
        return still;
    }
    // Sequences and videos both go through a plain FfmpegSource.
    auto video = std::make_unique<FfmpegSource>(info, plan);
    if (!video->start(error)) return nullptr;
    return video;
}

} // namespace render
