#pragma once
// The person-segmentation models compiled into the plug-in (from effect/person/models/).
#include <cstddef>
#include <cstdint>

namespace blazonet::person {

enum class PersonNet { Landscape, Square }; ///< 144×256 and 256×256 inputs

/// The embedded model file's bytes.
struct ModelBytes {
    const uint8_t* data;
    size_t size;
};

ModelBytes embeddedPersonNet(PersonNet which);

} // namespace blazonet::person
