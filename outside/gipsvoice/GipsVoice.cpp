// GIPSSoundWareDLL.dll: the voice engine stand-in's one export.
#include "outside/gipsvoice/GipsVoiceEngine.h"

namespace {

// Constructed when the DLL loads; its construction only makes its lock,
// since callers take the object under the loader lock.
CGipsVoiceEngine g_engine;

}  // namespace

OUTSIDE_API GipsVoiceEngineLib* GetGipsVoiceEngineLib(void)
{
    return &g_engine;
}
