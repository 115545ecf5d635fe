#pragma once
// Child programs (ffmpeg, ffprobe) run without a shell, with one end of a pipe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace render {

/// A running child whose standard input or standard output is our pipe end.
class ChildProcess {
  public:
    enum class Pipe { ReadItsOutput, WriteItsInput };

    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // closes the pipe and waits, so no zombie is left

    /// Starts argv[0] (looked up in PATH); false with a message.
    bool start(const std::vector<std::string>& argv, Pipe pipe, std::string& error);
    /// Reads exactly size bytes; false at end of stream or on error.
    bool readExactly(uint8_t* data, size_t size);
    bool writeAll(const uint8_t* data, size_t size);
    /// Closes our end and waits; true when the child exited with status 0.
    bool finish();
    bool running() const { return pid_ > 0; }

  private:
    int pid_ = -1;
    int fd_ = -1;
};

/// Runs a program to completion and collects its standard output; false when
/// it cannot start or exits non-zero (its standard error then goes to `error`).
bool runCapture(const std::vector<std::string>& argv, std::string& output, std::string& error);

} // namespace render
