// The plug-in's two exports; everything else in the library is hidden.
#include "ffgl/Dispatcher.h"
#include "fx/Log.h"

FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed input, FFInstanceID instance) {
    return ffgl::dispatch(functionCode, input, instance);
}

FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) {
    fx::setLogCallback(callback);
}
