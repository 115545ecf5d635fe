#pragma once
// plugMain's body: routes a host call to the plug-in information, the
// prototype instance or an instance, and never lets an exception out.
#include "ffgl/FFGL.h"

namespace ffgl {

FFMixed dispatch(FFUInt32 functionCode, FFMixed input, FFInstanceID instance);

/// Tests only: forget that the GL entry points were loaded, so the next instantiation loads.
void resetGlLoadingForTesting();

} // namespace ffgl
