// The running wizard's step and test results, one for the process: made
// when a wizard is created, deleted when its window is destroyed.
#pragma once

#include <windows.h>

struct StepState
{
    HWND hwnd = nullptr;
    int step = 1;  // 1 start, 2 speaker, 7 microphone, 12 total audio, 14 video
    RECT client = {};
    int speakerResult = 0;  // 0 untested, 1 passed, 2 failed
    int micResult = 0;
    int voiceResult = 0;
    int videoResult = 0;
};

extern StepState* g_stepState;
