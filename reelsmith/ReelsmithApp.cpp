#include "reelsmith/ReelsmithApp.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "classlib/Handle.h"
#include "classlib/String.h"
#include "classlib/com/ControlHost.h"
#include "classlib/window/MessageBox.h"
#include "reelsmith/ReelsmithDlg.h"

namespace {

std::wstring Environment(const wchar_t* name)
{
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length = GetEnvironmentVariableW(name, buffer.data(), DWORD(buffer.size()));
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length);
    }
}

// The starters' tests (the main program's recording, the video library's
// H.264 recording) name a transcript in OUTSIDE_REELSMITH_LOG: the program
// then appends the line it was given, as UTF-8, and ends without touching
// a file, so that the starter's files stay for the test to read.
bool AppendToStarterTranscript()
{
    std::wstring path = Environment(L"OUTSIDE_REELSMITH_LOG");
    if (path.empty())
        return false;
    std::string record = CStringW(GetCommandLineW()).ToCodePage(CP_UTF8).Str();
    for (char& c : record) {
        if (c == '\r' || c == '\n')
            c = ' ';  // one start, one line
    }
    record += "\r\n";
    CHandle file;
    for (int attempt = 0; attempt < 50 && !file.IsValid(); ++attempt) {
        file.Attach(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid() && GetLastError() == ERROR_SHARING_VIOLATION)
            Sleep(20);  // another start is writing its line
        else if (!file.IsValid())
            break;
    }
    DWORD written = 0;
    if (file.IsValid())
        WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
    return true;
}

const wchar_t kTitle[] = L"Reelsmith";

}  // namespace

int CReelsmithApp::ParseAviToolArgs()
{
    const char* line = GetCommandLineA();
    return ::ParseAviToolArgs(line != nullptr ? line : "", m_args) ? 1 : 0;
}

BOOL CReelsmithApp::InitInstance()
{
    if (AppendToStarterTranscript())
        return FALSE;
    if (FAILED(OleInitialize(nullptr))) {
        ShowMessageBox(nullptr, L"Cannot initialize COM dll (1-1)", kTitle, MB_OK);
        return FALSE;
    }
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    EnableControlContainer();

    if (ParseAviToolArgs() == 0) {
        ShowMessageBox(nullptr, L"Invalide parameter!!! (1-2)", kTitle, MB_OK);
        OleUninitialize();
        return FALSE;
    }
    if (m_args.language == 1) {
        SetThreadUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
        SetThreadLocale(MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT));
    }
    {
        CReelsmithDlg dialog(m_args);
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    OleUninitialize();
    return FALSE;
}
