/*
 * Hands out the model bytes linked into the binary for the requested person net.
 */
#include "effect/person/EmbeddedPersonNet.h"

// Defined by the sources that effect/person/models/CMakeLists.txt generates from *.bnnet.
namespace blazonet::person::modeldata {
extern const unsigned char kPersonLandscape[];
extern const std::size_t kPersonLandscapeSize;
extern const unsigned char kPersonSquare[];
extern const std::size_t kPersonSquareSize;
extern const unsigned char kPersonFinder[];
extern const std::size_t kPersonFinderSize;
} // namespace blazonet::person::modeldata

namespace blazonet::person {

ModelBytes embeddedPersonNet(PersonNet which) {
    using namespace modeldata;
    if (which == PersonNet::Square) return {kPersonSquare, kPersonSquareSize};
    if (which == PersonNet::Finder) return {kPersonFinder, kPersonFinderSize};
    // Landscape, and any value other than Square or Finder, falls through to the landscape model.
    return {kPersonLandscape, kPersonLandscapeSize};
}

} // namespace blazonet::person
