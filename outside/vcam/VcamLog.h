// The test camera's transcript: one line per registration, format change and
// stream start or stop, appended to the file named by OUTSIDE_VCAM_LOG.
#pragma once

#include <stdarg.h>

#include "outside/include/transcript.h"

inline void VcamLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AppendTranscriptLineToEnvV(L"OUTSIDE_VCAM_LOG", format, args);
    va_end(args);
}
