// The plug-in's two exports; everything else in the library is hidden.
#include "ffgl/Dispatcher.h"
#include "ffgl/Hooks.h"

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed input, FFInstanceID instance) {
    return ffgl::dispatch(functionCode, input, instance);
}

FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) {
    if (const auto forward = ffgl::installedHooks().setLogCallback) forward(callback);
}
