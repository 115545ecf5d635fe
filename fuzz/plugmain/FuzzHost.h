#pragma once
// The host side of the plugMain fuzzer: one headless GL context for the whole
// run, the host's output framebuffer, input textures of awkward sizes, and
// the instances the fuzz input made. Every call goes through `call`, which
// sets the host's framebuffer and viewport before and aborts when the GL state
// is not back at the host defaults after.
#include "ffgl/FFGL.h"
#include "host/HeadlessGl.h"
#include "host/HostGl.h"

#include <cstdint>
#include <vector>

namespace plugmainfuzz {

/// A host texture and the record a host would describe it with.
struct FuzzInput {
    host::HostTexture texture;
    FFGLTextureStruct record() const;
};

class FuzzHost {
  public:
    /// Context, output, inputs and the parameter table; exits with a message on failure.
    void start();

    /// plugMain's body with the host state set before and checked after; aborts on a leak.
    FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID instance);
    FFMixed callValue(FFUInt32 code, FFUInt32 value, FFInstanceID instance);
    FFMixed callPointer(FFUInt32 code, const void* pointer, FFInstanceID instance);

    /// Makes sure the main instance is alive and back at the defaults and the output size.
    void resetMainInstance();
    /// Deinstantiates every instance but the main one.
    void releaseExtraInstances();
    /// Notes an instance that a fuzzed call made or destroyed.
    void noteInstantiated(FFInstanceID id);
    void noteDeinstantiated(FFInstanceID id);

    FFInstanceID mainInstance() const { return main_; }
    const std::vector<FFInstanceID>& extraInstances() const { return extra_; }
    /// An id that was live once and is not now (or null when there was none).
    FFInstanceID staleInstance() const { return stale_; }
    size_t extraCount() const { return extra_.size(); }

    uint32_t parameterCount() const { return uint32_t(isText_.size()); }
    bool isTextParameter(uint32_t index) const { return index < isText_.size() && isText_[index]; }
    const std::vector<FuzzInput>& inputs() const { return inputs_; }
    uint32_t hostFramebuffer() const { return output_.framebuffer; }
    bool tracing() const { return trace_; }

    static constexpr int32_t kOutputWidth = 64;
    static constexpr int32_t kOutputHeight = 48;
    static constexpr size_t kMaxExtraInstances = 2;

  private:
    void createInputs();
    void readParameterTable();
    FFInstanceID instantiate(int32_t width, int32_t height);
    void resetCall(FFUInt32 code, const void* record);

    host::HeadlessGl gl_;
    host::HostFramebuffer output_;
    std::vector<FuzzInput> inputs_;
    std::vector<bool> isText_;
    std::vector<FFMixed> defaults_;
    FFInstanceID main_ = nullptr;
    std::vector<FFInstanceID> extra_;
    FFInstanceID stale_ = nullptr;
    bool trace_ = false;
};

} // namespace plugmainfuzz
