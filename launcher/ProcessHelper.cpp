/*
 * Walks a snapshot of the running processes and answers 1 at the first one whose name matches and
 * that can be opened, otherwise 0, also when the snapshot fails.
 */
#include "launcher/ProcessHelper.h"

#include <windows.h>

#include <tlhelp32.h>

#include "classlib/Handle.h"
#include "foundation/PathUtils.h"

int CProcessHelper::FindProcess(const wchar_t* name)
{
    CStringW wanted = GetFileNameOfPath(name);
    CHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot.IsValid())
        return 0;
    int found = 0;
    PROCESSENTRY32W entry = {};
    // Process32FirstW fails unless the size is set beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, wanted, -1, TRUE) != CSTR_EQUAL)
            continue;
        CHandle process(OpenProcess(PROCESS_ALL_ACCESS, FALSE, entry.th32ProcessID));
        if (process.IsValid())
            found = 1;
    }
    return found;
}
