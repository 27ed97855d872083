// Test driver of the device wizards (tests only): from a thread of its own
// it finds the wizard that a call runs modally on the test's thread, clicks
// its controls, chooses list entries, releases sliders, reads texts and
// visibility, and saves screenshots. Every action is a message sent to the
// wizard's thread and returns once the wizard handled it; a wizard stuck in
// a message box fails the wait instead of hanging the test.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/SkinTestSupport.h"
#include "testsupport/TestFolders.h"

namespace wizardtest {

const DWORD kSendLimitMs = 20000;

struct WizardSearch
{
    DWORD process;
    HWND found;
};

// The wizard's caption in English or Korean.
inline bool IsWizardTitle(const wchar_t* title)
{
    return wcscmp(title, L"Device Check") == 0 || wcscmp(title, L"\uC7A5\uCE58\uC810\uAC80") == 0;
}

inline BOOL CALLBACK FindWizardWindow(HWND window, LPARAM data)
{
    WizardSearch& search = *reinterpret_cast<WizardSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (process == search.process && IsWindowVisible(window) && IsWizardTitle(title)) {
        search.found = window;
        return FALSE;
    }
    return TRUE;
}

// The wizard window of this process, once shown.
inline HWND FindWizard()
{
    WizardSearch search = {GetCurrentProcessId(), nullptr};
    EnumWindows(&FindWizardWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline BOOL CALLBACK CloseOtherDialog(HWND window, LPARAM)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t title[64] = {}, name[16] = {};
    GetWindowTextW(window, title, 64);
    GetClassNameW(window, name, 16);
    if (process == GetCurrentProcessId() && wcscmp(name, L"#32770") == 0 && !IsWizardTitle(title)) {
        ADD_FAILURE() << "a box was open";
        PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    return TRUE;
}

// Answers every other dialog of this process (message boxes) with OK.
inline void CloseOtherDialogs()
{
    EnumWindows(&CloseOtherDialog, 0);
}

// The volume control of a mixer line; false without one.
inline bool LineVolumeControl(HMIXEROBJ mixer, DWORD lineId, DWORD& controlId)
{
    MIXERCONTROLW control = {};
    control.cbStruct = sizeof(control);
    MIXERLINECONTROLSW request = {};
    request.cbStruct = sizeof(request);
    request.dwLineID = lineId;
    request.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    request.cControls = 1;
    request.cbmxctrl = sizeof(control);
    request.pamxctrl = &control;
    if (mixerGetLineControlsW(mixer, &request, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) !=
        MMSYSERR_NOERROR)
        return false;
    controlId = control.dwControlID;
    return true;
}

// The volume control a wizard's volume slider drives: of a wave-out
// device's speaker line; of a wave-in device's first microphone (or
// undefined) source line, or of its recording line when that source has
// none. -1 without one.
inline DWORD MixerVolumeControlId(bool input, UINT device)
{
    UINT mixerId = 0;
    HMIXER mixer = nullptr;
    if (mixerGetID(reinterpret_cast<HMIXEROBJ>(UINT_PTR(device)), &mixerId,
                   input ? MIXER_OBJECTF_WAVEIN : MIXER_OBJECTF_WAVEOUT) != MMSYSERR_NOERROR ||
        mixerOpen(&mixer, mixerId, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        return DWORD(-1);
    const HMIXEROBJ object = reinterpret_cast<HMIXEROBJ>(mixer);
    DWORD controlId = DWORD(-1);
    MIXERLINEW destination = {};
    destination.cbStruct = sizeof(destination);
    destination.dwComponentType = input ? MIXERLINE_COMPONENTTYPE_DST_WAVEIN : MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (mixerGetLineInfoW(object, &destination, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) ==
        MMSYSERR_NOERROR) {
        bool found = false;
        for (DWORD source = 0; input && source < destination.cConnections; ++source) {
            MIXERLINEW line = {};
            line.cbStruct = sizeof(line);
            line.dwDestination = destination.dwDestination;
            line.dwSource = source;
            if (mixerGetLineInfoW(object, &line, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) ==
                    MMSYSERR_NOERROR &&
                (line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE ||
                 line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_UNDEFINED)) {
                found = LineVolumeControl(object, line.dwLineID, controlId);
                break;
            }
        }
        if (!found)
            LineVolumeControl(object, destination.dwLineID, controlId);
    }
    mixerClose(mixer);
    return controlId;
}

class WizardDriver
{
public:
    explicit WizardDriver(std::string name) : m_name(std::move(name)), m_dialog(nullptr), m_shots(0) {}

    HWND Dialog() const { return m_dialog; }

    bool WaitForWizard(DWORD limitMs = 30000)
    {
        const DWORD start = GetTickCount();
        while ((m_dialog = FindWizard()) == nullptr) {
            if (GetTickCount() - start > limitMs)
                return false;
            Sleep(20);
        }
        Send(WM_NULL, 0, 0);  // the wizard's thread is idle in its modal loop
        return true;
    }

    HWND Item(int id) const { return GetDlgItem(m_dialog, id); }
    bool Exists(int id) const { return Item(id) != nullptr; }
    bool Visible(int id) const { return Item(id) != nullptr && IsWindowVisible(Item(id)); }
    bool Enabled(int id) const { return Item(id) != nullptr && IsWindowEnabled(Item(id)); }

    std::wstring Text(int id) const
    {
        wchar_t text[2048] = {};
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(Item(id), WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, kSendLimitMs,
                            &ignored);
        return text;
    }

    // A command of a visible, enabled button, as its click sends it.
    void Click(int id)
    {
        SCOPED_TRACE("click " + std::to_string(id));
        ASSERT_TRUE(Visible(id)) << id << " is hidden";
        ASSERT_TRUE(Enabled(id)) << id << " is disabled";
        Send(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    void Check(int id, bool on)
    {
        SendItem(id, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        Click(id);
    }
    void Escape() { Send(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); }
    void Enter() { Send(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

    // The entries of a drop-down list: texts and values.
    std::vector<std::wstring> ListTexts(int id)
    {
        std::vector<std::wstring> texts;
        const int count = static_cast<int>(SendItem(id, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t text[512] = {};
            SendItem(id, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    std::vector<int> ListValues(int id)
    {
        std::vector<int> values;
        const int count = static_cast<int>(SendItem(id, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            values.push_back(static_cast<int>(SendItem(id, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
        return values;
    }
    int SelectedValue(int id)
    {
        const int selected = static_cast<int>(SendItem(id, CB_GETCURSEL, 0, 0));
        return selected < 0 ? -100 : static_cast<int>(SendItem(id, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
    }
    // Chooses the entry with this value as the user would.
    void Choose(int id, int value)
    {
        SCOPED_TRACE("choose " + std::to_string(value) + " in " + std::to_string(id));
        const std::vector<int> values = ListValues(id);
        int index = -1;
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i] == value)
                index = static_cast<int>(i);
        ASSERT_GE(index, 0) << "no entry with the value";
        SendItem(id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Send(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(Item(id)));
    }
    // Moves a slider and releases it, as the pointer would.
    void Release(int id, int position)
    {
        SendItem(id, TBM_SETPOS, TRUE, position);
        NMHDR header = {Item(id), static_cast<UINT_PTR>(id), static_cast<UINT>(NM_RELEASEDCAPTURE)};
        Send(WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&header));
    }
    int SliderPosition(int id) { return static_cast<int>(SendItem(id, TBM_GETPOS, 0, 0)); }

    // Tells the wizard's speaker or microphone volume control that its mixer
    // control changed, as a mixer that reports changes would (Wine's never
    // does). False when the wizard has no such control open.
    bool ReportMixerChange(bool input, DWORD controlId)
    {
        HWND notices = FindWindowW(input ? L"Input Volume Msg Wnd Class" : L"Master Output Volume Msg Wnd Class",
                                   nullptr);
        DWORD_PTR ignored = 0;
        return notices != nullptr && controlId != DWORD(-1) &&
               SendMessageTimeoutW(notices, MM_MIXM_CONTROL_CHANGE, 0, LPARAM(controlId), SMTO_NORMAL, kSendLimitMs,
                                   &ignored) != 0;
    }

    // Waits on the driver's thread until done() holds (the wizard's thread
    // keeps running its messages).
    bool WaitUntil(const std::function<bool()>& done, DWORD limitMs)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            if (GetTickCount() - start > limitMs)
                return false;
            Send(WM_NULL, 0, 0);
            Sleep(20);
        }
        return true;
    }

    // Saves what the wizard shows as <test folder>\wizard_screens\<name>_<n>_<page>.bmp.
    void Shot(const std::string& page)
    {
        RedrawWindow(m_dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Send(WM_NULL, 0, 0);
        skintest::CCapture capture(m_dialog);
        const std::wstring folder = testsupport::TestFolder() + L"\\wizard_screens";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::string file = m_name + "_" + std::to_string(++m_shots) + "_" + page + ".bmp";
        EXPECT_TRUE(skintest::WriteBmp(folder + L"\\" + std::wstring(file.begin(), file.end()), capture.Width(),
                                       capture.Height(), [&](int x, int y) { return capture.At(x, y); }));
    }

    bool IsOpen() const { return m_dialog != nullptr && IsWindow(m_dialog); }

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam)
    {
        DWORD_PTR result = 0;
        EXPECT_NE(0, SendMessageTimeoutW(m_dialog, message, wParam, lParam, SMTO_NORMAL, kSendLimitMs, &result))
            << "the wizard did not answer message " << message;
        return static_cast<LRESULT>(result);
    }
    LRESULT SendItem(int id, UINT message, WPARAM wParam, LPARAM lParam)
    {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(Item(id), message, wParam, lParam, SMTO_NORMAL, kSendLimitMs, &result);
        return static_cast<LRESULT>(result);
    }

    std::string m_name;
    HWND m_dialog;
    int m_shots;
};

// Runs call() on this thread (it shows the wizard modally) while script
// drives the wizard from another thread. A script that leaves the wizard
// open (a failed step) has it cancelled, so the call always returns.
template <class Call>
void DriveWizard(const std::string& name, const std::function<void(WizardDriver&)>& script, Call call)
{
    std::thread driver([&]() {
        WizardDriver wizard(name);
        if (!wizard.WaitForWizard()) {
            ADD_FAILURE() << "the wizard did not show";
            return;
        }
        script(wizard);
        // A wizard the script closed goes once its thread has ended the
        // pages' devices, which a loaded machine can take seconds to do; one
        // still open after as long as any answer may take is cancelled.
        for (DWORD start = GetTickCount(); wizard.IsOpen() && GetTickCount() - start < kSendLimitMs;)
            Sleep(20);
        if (wizard.IsOpen()) {
            ADD_FAILURE() << "the script left the wizard open";
            // A message box in front of it is answered first.
            for (int i = 0; i < 50 && wizard.IsOpen(); ++i) {
                CloseOtherDialogs();
                PostMessageW(wizard.Dialog(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                Sleep(200);
            }
        }
    });
    call();
    driver.join();
}

}  // namespace wizardtest
