#pragma once
// How a picture of another shape than the output is fitted into it.

namespace render {

/// How an input of another shape than the output is fitted: scaled to cover it (cropped) or
/// to fit inside it (the rest transparent).
enum class Fit { Cover, Contain };

} // namespace render
