/*
 * Converts text through the Windows code page functions into heap buffers that the object owns,
 * one for each direction. A filled buffer blocks further conversions in its direction until
 * clear() frees it, which also ends the life of the pointers handed out. Refusals and failures go
 * to HookMessage and yield null.
 */
#include "capture/vantcamx/CharCode.h"

#include <string.h>

#include "capture/vantcamx/LibraryMessage.h"

namespace {

const wchar_t kOccupied[] = L"CCharCode: you should call clear() before subsequent same conversion";

// The message for a failed conversion, by the system's error.
void ReportFailure()
{
    // Reads the thread's last error, so it has to run directly after the failed call, before
    // cleanup can change the value. Other errors show no message.
    switch (GetLastError()) {
    case ERROR_INVALID_PARAMETER:
        HookMessage(L"CCharCode: Invalid parameter", MB_OK);
        break;
    case ERROR_INSUFFICIENT_BUFFER:
        HookMessage(L"CCharCode: Insufficient Buffer", MB_OK);
        break;
    case ERROR_INVALID_FLAGS:
        HookMessage(L"CCharCode: Invalid flags", MB_OK);
        break;
    default:
        break;
    }
}

}  // namespace

CCharCode::~CCharCode()
{
    clear();
}

void CCharCode::clear()
{
    delete[] m_ansi;
    m_ansi = nullptr;
    delete[] m_wide;
    m_wide = nullptr;
}

const char* CCharCode::ToAnsi(const wchar_t* text)
{
    if (m_ansi != nullptr) {
        HookMessage(kOccupied, MB_OK);
        return nullptr;
    }
    if (text == nullptr)
        text = L"";
    // Length -1 makes the call include the terminator, so size is at least 1 even for an empty
    // text.
    int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        ReportFailure();
        return nullptr;
    }
    m_ansi = new char[static_cast<size_t>(size)];
    if (WideCharToMultiByte(CP_ACP, 0, text, -1, m_ansi, size, nullptr, nullptr) <= 0) {
        ReportFailure();
        // Back to null, so a failed conversion does not block the next one.
        delete[] m_ansi;
        m_ansi = nullptr;
    }
    return m_ansi;
}

const wchar_t* CCharCode::ToWide(const char* text)
{
    if (m_wide != nullptr) {
        HookMessage(kOccupied, MB_OK);
        return nullptr;
    }
    if (text == nullptr)
        text = "";
    int length = static_cast<int>(strlen(text));
    // Counted in wide characters, more than the text needs: "wide" gets 10 elements and uses 5.
    int size = 2 * length + 2;
    m_wide = new wchar_t[static_cast<size_t>(size)]();
    if (MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, m_wide, size) <= 0) {
        ReportFailure();
        delete[] m_wide;
        m_wide = nullptr;
    }
    return m_wide;
}
