#pragma once
// A headless OpenGL 4.1 core context: EGL on Mesa's surfaceless platform on Linux, a
// never-shown WGL window on Windows (llvmpipe when there is no GPU).
#include <string>

namespace host {

class HeadlessGl {
  public:
    HeadlessGl() = default;
    HeadlessGl(const HeadlessGl&) = delete;
    HeadlessGl& operator=(const HeadlessGl&) = delete;
    ~HeadlessGl();

    /// Creates the context and makes it current on this thread; false with a message.
    bool create(std::string& error, int major = 4, int minor = 1);
    bool makeCurrent();
    void destroy();
    bool valid() const { return context_ != nullptr; }
    /// GL_RENDERER of the context, for logs.
    std::string renderer() const;

  private:
    void* display_ = nullptr;
    void* context_ = nullptr;
};

} // namespace host
