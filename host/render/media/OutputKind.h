#pragma once
// What a render writes.

namespace render {

enum class OutputKind { Video, Png, PngFolder };

} // namespace render
