// Test support: registers the test cameras in the test's Wine prefix with
// regsvr32, as an installer would, choosing which instances are listed.
//
//   RegisterTestCameras(L"rgb");                      // "Test Camera" only
//   RegisterTestCameras(L"rgb,zed,skip,unbindable,upper",
//                       L"[skip]\r\nFriendlyName=Some Skipped Name\r\n");
//   RegisterTestCameras(L"qel", L"[qel]\r\nKnobs=pcr,big\r\n");  // the H.264 camera
//   ...
//   UnregisterTestCameras();
//
// The H.264 camera ("qel") is also listed in the capture category; its
// Knobs (late, noidr, big, pcr) choose the faults it shows.
//
// vcam.ax lies beside the test programs (build/bin/tests). Tests that
// register cameras or list the video input category carry the ctest
// property RESOURCE_LOCK dshow_registry, since they share one prefix.
#pragma once

#include <windows.h>

#include <stdio.h>

#include <string>

#include "outside/vcam/VcamInstances.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/TestFolders.h"

inline std::wstring VcamPath()
{
    return testsupport::TestFolder() + L"\\vcam.ax";
}

// Registers exactly the instances listed (keys of kVcamInstances, comma
// separated), replacing any earlier registration. extraIni is appended to the
// configuration file: per-instance sections with FriendlyName, DevicePath,
// Capabilities, Crossbar=1, Pages=0, PinPage=1 or (for "qel") Knobs. Returns regsvr32's exit
// code (0 on success). A program outside bin/tests names the DLL's path.
inline long RegisterTestCameras(const std::wstring& instances, const std::wstring& extraIni = std::wstring(),
                                const std::wstring& vcamPath = VcamPath())
{
    wchar_t folder[MAX_PATH];
    wchar_t file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"vcm", 0, file) == 0)
        return -1;
    std::wstring text = L"\xFEFF[Register]\r\nInstances=" + instances + L"\r\n" + extraIni;
    FILE* out = _wfopen(file, L"wb");
    if (out == nullptr)
        return -1;
    fwrite(text.data(), sizeof(wchar_t), text.size(), out);
    fclose(out);

    // regsvr32 inherits the variable; the previous value comes back afterwards.
    wchar_t previous[MAX_PATH * 2];
    DWORD had = GetEnvironmentVariableW(L"OUTSIDE_VCAM_CONF", previous, MAX_PATH * 2);
    SetEnvironmentVariableW(L"OUTSIDE_VCAM_CONF", file);
    long code = testsupport::RunRegsvr32(vcamPath, false);
    SetEnvironmentVariableW(L"OUTSIDE_VCAM_CONF", had > 0 && had < MAX_PATH * 2 ? previous : nullptr);
    DeleteFileW(file);
    return code;
}

// Removes every instance, whichever were registered.
inline long UnregisterTestCameras(const std::wstring& vcamPath = VcamPath())
{
    return testsupport::RunRegsvr32(vcamPath, true);
}
