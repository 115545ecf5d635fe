#pragma once
// The person models compiled into the plug-in (from effect/person/models/).
#include <cstddef>
#include <cstdint>

namespace blazonet::person {

/// The selfie nets (144×256 and 256×256 inputs) and the person finder (MoveNet MultiPose's
/// centre and box heads, 160×256).
enum class PersonNet { Landscape, Square, Finder };

/// The embedded model file's bytes.
struct ModelBytes {
    const uint8_t* data;
    size_t size;
};

ModelBytes embeddedPersonNet(PersonNet which);

} // namespace blazonet::person
