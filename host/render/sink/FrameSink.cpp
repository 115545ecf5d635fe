/*
 * Implements the frame outputs behind FrameSink: an MP4 made by piping raw frames into an ffmpeg
 * child, and a folder of numbered PNGs. It also holds a single-PNG writer and the path checks run
 * before a render. Files are written under a name carrying the process id and renamed to the real
 * path only when complete. On failure, discard removes the partial output instead of leaving a
 * truncated file. With sound, the frames go to a picture-only file, and a second ffmpeg run joins
 * it with the soundtrack once the frame count is known.
 */
#include "host/render/sink/FrameSink.h"

#include "host/Png.h"
#include "host/render/sink/SoundMux.h"
#include "host/render/run/Process.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace render {
namespace {

// Strips trailing slashes before finding the last slash. "out/frames/" gives "out", "name" gives
// "." and "/x" gives "/".
std::string parentOf(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The process id keeps two processes writing the same output from sharing one temporary name.
std::string temporaryName(const std::string& path) {
    return path + ".partial-" + std::to_string(getpid());
}

// Six-digit zero-padded names such as 000042.png sort in frame order. The name is appended
// directly to folder.
std::string framePath(const std::string& folder, int64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(index));
    return folder + name;
}

// Both PNG outputs: straight alpha, top row first in the file.
bool savePng(const std::string& path, const Image& frame) {
    // Works on a copy, so the caller's frame stays premultiplied.
    Image straight = frame;
    if (straight.premultiplied) unpremultiply(straight.rgba);
    std::vector<uint8_t> bottomFirst;
    flipRows(straight.rgba.data(), straight.width, straight.height, bottomFirst);
    return host::writePng(path, straight.width, straight.height, bottomFirst);
}

// With sound, the picture is encoded first and joined with the soundtrack at the end, when
// the number of frames, and so the length to cut the sound to, is known.
class Mp4Sink : public FrameSink {
  public:
    // With sound, the encoder writes picture_ and the later mux writes partial_. Without sound,
    // both names are the same file, so finish only has to rename it.
    Mp4Sink(const std::string& path, const Soundtrack& sound)
        : path_(path), partial_(temporaryName(path)),
          picture_(sound.present() ? partial_ + "-picture" : partial_), sound_(sound) {}

    // fps is kept for the frame length in addSound, and layout for the check in write.
    bool start(int32_t w, int32_t h, const Rational& fps, PixelLayout layout, std::string& error) {
        fps_ = fps;
        layout_ = layout;
        return encoder_.start(encoderArguments(picture_, w, h, fps, layout),
                              ChildProcess::Pipe::WriteItsInput, error);
    }

    // Premultiplied colour is the frame over black, which is what a video without alpha shows.
    bool write(const Image& frame, std::string& error) override {
        // The encoder was given one raw pixel format at start, and raw frames carry no header, so
        // every frame must match it.
        if (frame.layout != layout_) {
            error = "a frame in the wrong pixel layout for the encoder of '" + path_ + "'";
            return false;
        }
        if (encoder_.writeAll(frame.rgba.data(), frame.rgba.size())) {
            ++frames_;
            return true;
        }
        error = "ffmpeg stopped taking frames for '" + path_ + "'";
        return false;
    }

    bool finish(std::string& error) override {
        // Waiting for ffmpeg comes first: its exit status is the only sign that the encode worked,
        // and the picture file is complete only after it exits.
        bool ok = encoder_.finish();
        if (!ok)
            error = "ffmpeg could not encode '" + path_ + "'";
        else if (sound_.present())
            ok = addSound(error);
        // The rename replaces path_ only after everything else succeeded, so the real path never
        // holds a partial video.
        if (ok && std::rename(partial_.c_str(), path_.c_str()) != 0) {
            error = "cannot write '" + path_ + "': " + std::strerror(errno);
            ok = false;
        }
        // On any failure, both temporary names are removed. The finish inside discard then finds
        // the encoder already closed.
        if (!ok) discard();
        return ok;
    }

    void discard() override {
        encoder_.finish();
        std::remove(partial_.c_str());
        std::remove(picture_.c_str());
    }

  private:
    // frameSeconds = den / num. At 30000/1001 fps, one frame lasts about 0.0334 s, and 300 frames
    // give a length of about 10.01 s.
    bool addSound(std::string& error) {
        const double frameSeconds = double(fps_.den) / double(fps_.num);
        std::string out, err;
        const bool ok = runCapture(
            muxArguments(picture_, sound_, double(frames_) * frameSeconds, frameSeconds, partial_),
            out, err);
        // The picture-only file is removed whether or not the mux worked. Only the first line of
        // ffmpeg's standard error goes into the message.
        std::remove(picture_.c_str());
        if (!ok)
            error = "ffmpeg could not add the sound of '" + sound_.path + "' to '" + path_ +
                    "': " + err.substr(0, err.find('\n'));
        return ok;
    }

    std::string path_, partial_, picture_;
    Soundtrack sound_;
    Rational fps_;
    PixelLayout layout_ = PixelLayout::Rgba;
    int64_t frames_ = 0;
    ChildProcess encoder_;
};

class PngFolderSink : public FrameSink {
  public:
    explicit PngFolderSink(const std::string& folder) : folder_(folder) {}

    // An existing folder is reused. created_ records that this sink made the folder, so discard
    // removes the folder only in that case.
    bool start(std::string& error) {
        if (isDirectory(folder_)) return true;
        if (mkdir(folder_.c_str(), 0777) != 0) {
            error = "cannot create folder '" + folder_ + "': " + std::strerror(errno);
            return false;
        }
        created_ = true;
        return true;
    }

    bool write(const Image& frame, std::string& error) override {
        const std::string path = framePath(folder_, written_);
        if (!savePng(path, frame)) {
            error = "cannot write '" + path + "'";
            return false;
        }
        ++written_;
        return true;
    }

    bool finish(std::string&) override { return true; }

    // Removes only the frame names this sink wrote. rmdir fails on a folder that is not empty, so
    // a created folder holding other files is kept.
    void discard() override {
        for (int64_t i = 0; i < written_; ++i)
            std::remove(framePath(folder_, i).c_str());
        if (created_) rmdir(folder_.c_str());
        written_ = 0;
    }

  private:
    std::string folder_;
    int64_t written_ = 0;
    bool created_ = false;
};

} // namespace

// The parent folder must exist and allow adding entries, which needs write and search permission.
// For a folder output, an existing path must be a writable folder, and a missing one is created
// later by start. For a file output, an existing path must be a writable file, not a folder.
bool checkWritable(const std::string& path, OutputKind kind, std::string& error) {
    const std::string parent = parentOf(path);
    if (!isDirectory(parent) || access(parent.c_str(), W_OK | X_OK) != 0) {
        error = "cannot write output '" + path + "': folder '" + parent +
                "' does not exist or is not writable";
        return false;
    }
    std::string p = path;
    if (kind == OutputKind::PngFolder) {
        while (p.size() > 1 && p.back() == '/')
            p.pop_back();
        struct stat st;
        if (stat(p.c_str(), &st) == 0 && (!S_ISDIR(st.st_mode) || access(p.c_str(), W_OK) != 0)) {
            error = "cannot write output '" + path + "': it is not a writable folder";
            return false;
        }
        return true;
    }
    if (isDirectory(p) || (access(p.c_str(), F_OK) == 0 && access(p.c_str(), W_OK) != 0)) {
        error = "cannot write output '" + path + "': it is a folder or not writable";
        return false;
    }
    return true;
}

bool overwritesInput(const std::string& input, bool inputIsSequence, const std::string& output,
                     OutputKind kind) {
    // An empty input means there is no input file, so nothing can be overwritten.
    if (input.empty()) return false;
    // A sequence's frames live in its folder (or the pattern's); a folder output writes there.
    const bool folderOutput = kind == OutputKind::PngFolder;
    // A sequence given as a file pattern rather than a folder is compared by the folder that holds
    // it.
    const std::string in = inputIsSequence && !isDirectory(input) ? parentOf(input) : input;
    // Only like is compared with like: a folder output with a folder input, and a file output with
    // a file input.
    if (folderOutput != (inputIsSequence || isDirectory(in))) return false;
    struct stat a, b;
    // The same device and inode mean the same file, even when reached through different spellings
    // or links.
    return stat(in.c_str(), &a) == 0 && stat(output.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

std::vector<std::string> encoderArguments(const std::string& file, int32_t width, int32_t height,
                                          const Rational& fps, PixelLayout layout) {
    // RGBA input is converted by the -vf filter below. Planar layouts arrive already converted, so
    // they skip that filter.
    const bool planes = layout != PixelLayout::Rgba;
    std::vector<std::string> a = {"ffmpeg",
                                  "-v",
                                  "error",
                                  "-nostdin",
                                  "-y",
                                  "-f",
                                  "rawvideo",
                                  "-pix_fmt",
                                  rawPixelFormat(layout),
                                  "-video_size",
                                  std::to_string(width) + "x" + std::to_string(height),
                                  "-framerate",
                                  formatRational(fps),
                                  "-i",
                                  "-"};
    // BT.709 limited range, converted with that matrix (by ffmpeg from RGBA; the planes come
    // converted so) and tagged so, which every player reads the same way; bitexact keeps
    // version strings out so the same frames give the same bytes.
    if (!planes)
        a.insert(a.end(),
                 {"-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic,format=yuv420p"});
    a.insert(a.end(), {"-c:v",
                       "libx264",
                       "-preset",
                       "medium",
                       "-crf",
                       "18",
                       "-color_range",
                       "tv",
                       "-colorspace",
                       "bt709",
                       "-color_primaries",
                       "bt709",
                       "-color_trc",
                       "bt709",
                       "-movflags",
                       "+faststart",
                       "-fflags",
                       "+bitexact",
                       "-flags:v",
                       "+bitexact",
                       "-map_metadata",
                       "-1",
                       "-f",
                       "mp4",
                       file});
    return a;
}

// The PNG goes to a temporary name and is then renamed, so path never holds a half-written file.
// On either failure, the temporary file is removed.
bool writePngFile(const std::string& path, const Image& frame, std::string& error) {
    const std::string partial = temporaryName(path);
    if (!savePng(partial, frame))
        error = "cannot write '" + path + "'";
    else if (std::rename(partial.c_str(), path.c_str()) != 0)
        error = "cannot write '" + path + "': " + std::strerror(errno);
    else
        return true;
    std::remove(partial.c_str());
    return false;
}

// Each sink is started before it is returned, so the caller gets either a running sink or null
// with error set.
std::unique_ptr<FrameSink> openSink(const std::string& path, OutputKind kind, int32_t width,
                                    int32_t height, const Rational& fps, const Soundtrack& sound,
                                    std::string& error, PixelLayout videoLayout) {
    if (kind == OutputKind::PngFolder) {
        auto folder = std::make_unique<PngFolderSink>(path);
        if (!folder->start(error)) return nullptr;
        return folder;
    }
    auto video = std::make_unique<Mp4Sink>(path, sound);
    if (!video->start(width, height, fps, videoLayout, error)) return nullptr;
    return video;
}

} // namespace render
