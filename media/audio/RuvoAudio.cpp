// The exported functions of RuvoAudio.dll.
#include "media/audio/RuvoAudio.h"

RUVOAUDIO_API int RuvoAudio_Init(void)
{
    return 1;
}

RUVOAUDIO_API void RuvoAudio_Release(void)
{
}
