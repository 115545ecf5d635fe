#include "ffgl/Dispatcher.h"
namespace ffgl {
FFMixed dispatch(FFUInt32, FFMixed, FFInstanceID) { FFMixed r; r.UIntValue = FF_FAIL; return r; }
void setLogCallback(FFLogCallback) {}
}
