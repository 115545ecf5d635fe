#include "fx/nn/NetModel.h"

// Defined by the sources that models/CMakeLists.txt generates from models/*.bnnet.
namespace fx::nn::modeldata {
extern const unsigned char kPersonLandscape[];
extern const std::size_t kPersonLandscapeSize;
extern const unsigned char kPersonSquare[];
extern const std::size_t kPersonSquareSize;
} // namespace fx::nn::modeldata

namespace fx::nn {

ModelBytes embeddedPersonNet(PersonNet which) {
    using namespace modeldata;
    if (which == PersonNet::Square) return {kPersonSquare, kPersonSquareSize};
    return {kPersonLandscape, kPersonLandscapeSize};
}

} // namespace fx::nn
