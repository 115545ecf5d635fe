#pragma once
// Decoding, rendering and encoding in flight at once: a source read ahead on
// a thread of its own and a sink written behind on another, each through a
// small ring of frames allocated once. Only the pipe I/O and CPU work of the
// wrapped source and sink run on those threads; GL stays with the caller.
#include "host/render/sink/FrameSink.h"
#include "host/render/source/FrameSource.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace render {

/// Runs `inner` on a thread, up to `depth` frames ahead of the caller.
class ReadAhead : public FrameSource {
  public:
    ReadAhead(std::unique_ptr<FrameSource> inner, size_t depth);
    ~ReadAhead() override; // stops the thread before the inner source goes
    /// The next frame: its pixels are swapped into `frame`, whose old buffer is reused.
    FrameStatus next(Image& frame, std::string& error) override;

  private:
    struct Slot {
        Image image;
        FrameStatus status = FrameStatus::New;
        std::string error;
    };
    void run();

    std::unique_ptr<FrameSource> inner_;
    std::vector<Slot> slots_;
    size_t head_ = 0, count_ = 0; // filled slots start at head_
    bool stop_ = false, ended_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

/// Hands frames to `inner` on a thread, up to `depth` frames behind the caller.
class WriteBehind : public FrameSink {
  public:
    WriteBehind(std::unique_ptr<FrameSink> inner, size_t depth);
    ~WriteBehind() override;
    /// Copies the frame into the ring; false with the first write error of the thread.
    bool write(const Image& frame, std::string& error) override;
    /// Like write, but swaps the pixels instead of copying: `frame` gets a spare buffer back.
    bool take(Image& frame, std::string& error);
    bool finish(std::string& error) override;
    void discard() override;

  private:
    void run();
    bool waitForRoom(std::unique_lock<std::mutex>& lock, std::string& error);
    void stopThread();

    std::unique_ptr<FrameSink> inner_;
    std::vector<Image> slots_;
    size_t head_ = 0, count_ = 0;
    bool stop_ = false, dropQueued_ = false, failed_ = false;
    std::string error_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

} // namespace render
