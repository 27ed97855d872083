// Runs the system's regsvr32 on a DLL, silently, and waits for it, as an
// installer would register a filter or a server.
#pragma once

#include <windows.h>

#include <string>

namespace testsupport {

// regsvr32's exit code (0 on success), or -1 when it could not be started.
// options come before the DLL, after /s (e.g. L"/u", L"/n /i:user").
long RunRegsvr32With(const std::wstring& options, const std::wstring& dllPath, DWORD timeoutMs = 60000);
long RunRegsvr32(const std::wstring& dllPath, bool unregister, DWORD timeoutMs = 60000);

}  // namespace testsupport
