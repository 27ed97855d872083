/*
 * Loads the option record into three child pages and writes it back when the dialog is confirmed.
 * The pages are created up front and then shown or hidden, so edits survive a switch between them.
 * OnOK applies the general, record and conference pages in that order and stops at the first
 * refusal; a page applied before it has already saved its values. The compressor chooser changes
 * only members of the record page, which that page's Apply stores.
 */
#include "conference/DlgSetConfig.h"

#include <vfw.h>

#include "classlib/Handle.h"
#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/ConfigStore.h"
#include "foundation/FileChoosers.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "resources/resource.h"

namespace {

// These two are Windows language identifiers, 0x0412 and 0x0409, and are stored in the option
// record as they are.
const unsigned short kKorean = 1042;
const unsigned short kEnglish = 1033;
const int kGroupChars = 10;          // what the group edit lets the user type
const int kGroupRegistryChars = 99;  // what reaches the registry
const int kPathChars = 259;

// Vertical sliders have their minimum at the top; the pages store the
// range's maximum minus the position, so the top is the highest value.
int StoredFromSlider(const CSliderCtrl& slider)
{
    // On the frame slider with its range of 0 to 4, position 1 is stored as 4 - 1 = 3.
    return slider.GetRangeMax() - slider.GetPos();
}

void SetSliderFromStored(CSliderCtrl& slider, int stored)
{
    // The inverse of StoredFromSlider: a stored 3 goes back to position 1. The slider's range must
    // be set before, because its maximum enters the result.
    slider.SetPos(slider.GetRangeMax() - stored);
}

// Types of the two functions ChooseCompressor looks up by name. Nothing checks them against the
// DLL, so the signature and calling convention must match its exports.
typedef BOOL(VFWAPI* CompressorChooseFn)(HWND, UINT, LPVOID, LPVOID, PCOMPVARS, LPSTR);
typedef void(VFWAPI* CompressorFreeFn)(PCOMPVARS);

}  // namespace

// ---------------------------------------------------------------- general

CDlgSetConfigGeneral::CDlgSetConfigGeneral() : CConfigPage(IDD_CONFIG_GENERAL) {}

BOOL CDlgSetConfigGeneral::OnInitDialog()
{
    CConfigPage::OnInitDialog();
    m_korean.AttachDlgItem(m_hWnd, IDC_GENERAL_KOREAN);
    m_english.AttachDlgItem(m_hWnd, IDC_GENERAL_ENGLISH);
    m_group.AttachDlgItem(m_hWnd, IDC_GENERAL_GROUP);
    // The limit holds for typing only. Load may still put a longer group into the edit, which is
    // why Apply cuts the text for the registry itself.
    m_group.SetLimitText(kGroupChars);
    return TRUE;
}

void CDlgSetConfigGeneral::Load()
{
    unsigned short language = g_pAppConfig->GetOptionConfig()->general_lang_langid;
    // Any other stored language leaves both buttons as they are, and Apply keeps that language as
    // long as neither is checked.
    if (language == kKorean || language == kEnglish) {
        m_korean.SetCheck(language == kKorean ? BST_CHECKED : BST_UNCHECKED);
        m_english.SetCheck(language == kEnglish ? BST_CHECKED : BST_UNCHECKED);
    }
    m_group.SetWindowText(g_strGroup);
}

BOOL CDlgSetConfigGeneral::Apply()
{
    COptionConfig* option = g_pAppConfig->GetOptionConfig();
    if (m_korean.GetCheck() == BST_CHECKED)
        option->general_lang_langid = kKorean;
    else if (m_english.GetCheck() == BST_CHECKED)
        option->general_lang_langid = kEnglish;
    // The language is saved before the group is tried, so a failed registry write below keeps the
    // dialog open with the language already stored.
    g_pAppConfig->SaveUserSettings();

    g_strGroup = m_group.GetWindowText();
    CStringW stored = g_strGroup.Left(kGroupRegistryChars);
    DWORD bytes = static_cast<DWORD>(stored.GetLength()) * sizeof(wchar_t);
    if (RegWriteValue(L"SOFTWARE\\Tamsell", L"Group", stored.GetString(), bytes, REG_SZ) != 0) {
        // The group goes into the user's online identity: saying nothing
        // would let the user believe it was kept.
        ShowMessageBox(m_hWnd, LoadResString(IDS_GROUP_NOT_SAVED), g_strAppTitle, MB_OK | MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------- record

CDlgSetConfigRecord::CDlgSetConfigRecord()
    : CConfigPage(IDD_CONFIG_RECORD), m_fccType(0), m_fccHandler(0), m_codecQuality(0)
{
}

BOOL CDlgSetConfigRecord::OnInitDialog()
{
    CConfigPage::OnInitDialog();
    m_autoSave.AttachDlgItem(m_hWnd, IDC_RECORD_AUTO_SAVE);
    m_path.AttachDlgItem(m_hWnd, IDC_RECORD_PATH);
    m_codec.AttachDlgItem(m_hWnd, IDC_RECORD_CODEC);
    m_resolution.AttachDlgItem(m_hWnd, IDC_RECORD_RESOLUTION);
    m_frame.AttachDlgItem(m_hWnd, IDC_RECORD_FRAME);
    m_quality.AttachDlgItem(m_hWnd, IDC_RECORD_QUALITY);
    // The ranges have to be set before Load runs, since it counts the positions from their
    // maximum.
    m_frame.SetRange(0, 4);
    m_resolution.SetRange(0, 3);
    m_quality.SetRange(0, 2);
    return TRUE;
}

void CDlgSetConfigRecord::Load()
{
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    m_autoSave.SetCheck(option->record_auto_save != 0 ? BST_CHECKED : BST_UNCHECKED);
    m_path.SetWindowText(option->record_path);
    m_codec.SetWindowText(option->record_codec_name);
    // Apply writes this member and the two codes below, not the text of the codec edit, so the
    // name and the codes stay together.
    m_codecName = option->record_codec_name;
    m_fccType = option->record_fcctype;
    m_fccHandler = option->record_fcchandle;
    SetSliderFromStored(m_frame, option->record_frame2);
    SetSliderFromStored(m_resolution, option->record_resolution2);
    SetSliderFromStored(m_quality, option->record_quality2);
}

BOOL CDlgSetConfigRecord::Apply()
{
    // Checked from the controls before anything is written: a refused page
    // must leave the option record as it was.
    int autoSave = m_autoSave.GetCheck() == BST_CHECKED ? 1 : 0;
    // The path is cut to 259 characters, which leaves room for the terminator in a buffer of 260.
    CStringW path = m_path.GetWindowText().Left(kPathChars);
    // An empty path or a bare "C:" is refused, while "C:\\" with its three characters passes. With
    // automatic saving off, any path is accepted.
    if (autoSave == 1 && path.GetLength() <= 2) {
        ShowMessageBox(m_hWnd, LoadResString(IDS_SELECT_RECORD_FOLDER), g_strAppTitle,
                       MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
        return FALSE;
    }

    COptionConfig* option = g_pAppConfig->GetOptionConfig();
    option->record_auto_save = autoSave;
    // lstrcpynW counts the terminator in its limit, so the stored path always ends with a null.
    lstrcpynW(option->record_path, path, CONFIG_PATH_CHARS);
    option->record_fcctype = m_fccType;
    option->record_fcchandle = m_fccHandler;
    lstrcpynW(option->record_codec_name, m_codecName, CONFIG_PATH_CHARS);
    option->record_frame2 = StoredFromSlider(m_frame);
    option->record_resolution2 = StoredFromSlider(m_resolution);
    option->record_quality2 = StoredFromSlider(m_quality);
    g_pAppConfig->SaveUserSettings();
    return TRUE;
}

void CDlgSetConfigRecord::ChooseFolder()
{
    CStringW folder;
    // Browsing starts at the stored folder, not at one typed but not yet applied. The choice goes
    // into the edit and reaches the record through Apply.
    if (BrowseForFolder(m_hWnd, g_pAppConfig->GetOptionConfig()->record_path, L"폴더 선택", folder))
        m_path.SetWindowText(folder);
}

void CDlgSetConfigRecord::ChooseCompressor()
{
    // The chooser opens with the stored compressor, so an earlier choice that was not applied is
    // not preselected.
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    COMPVARS choice = {};
    choice.cbSize = sizeof(choice);
    // Tells the chooser that the record was filled in by hand and its values count.
    choice.dwFlags = ICMF_COMPVARS_VALID;
    choice.fccType = static_cast<DWORD>(option->record_fcctype);
    choice.fccHandler = static_cast<DWORD>(option->record_fcchandle);
    choice.lQ = option->record_quality2;

    CModule library;
    if (!library.Load(L"MSVFW32.DLL"))
        return;
    CompressorChooseFn choose = library.GetProc<CompressorChooseFn>("ICCompressorChoose");
    CompressorFreeFn release = library.GetProc<CompressorFreeFn>("ICCompressorFree");
    if (choose == nullptr || release == nullptr)
        return;
    BOOL chosen = choose(m_hWnd, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_PREVIEW | ICMF_CHOOSE_ALLCOMPRESSORS,
                         nullptr, nullptr, &choice, nullptr);
    // The chooser leaves the chosen compressor open in the record.
    DWORD type = choice.fccType;
    DWORD handler = choice.fccHandler;
    LONG quality = choice.lQ;
    // Runs after a cancel too, and must come before the library is freed, because the function
    // pointer leads into that library.
    release(&choice);
    library.Free();
    if (!chosen)
        return;

    // The compressor is opened again, for queries only, to get its readable name. A type of 0 is
    // taken as video here and in the stored value alike.
    HIC codec = ICOpen(type != 0 ? type : ICTYPE_VIDEO, handler, ICMODE_QUERY);
    if (codec == nullptr)
        return;
    ICINFO info = {};
    info.dwSize = sizeof(info);
    // ICGetInfo returns the number of bytes it wrote, so zero means failure. The codec is closed
    // before that is tested, so no path leaves it open.
    LRESULT read = ICGetInfo(codec, &info, sizeof(info));
    ICClose(codec);
    if (read == 0)
        return;

    // The members change only at this point: a cancel or a failure above keeps the previous
    // compressor complete.
    m_codecName = info.szDescription;
    m_fccType = static_cast<int>(type != 0 ? type : ICTYPE_VIDEO);
    m_fccHandler = static_cast<int>(handler);
    m_codecQuality = quality;
    m_codec.SetWindowText(m_codecName);
}

bool CDlgSetConfigRecord::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDC_RECORD_SELECT_FOLDER) {
            ChooseFolder();
            result = 0;
            return true;
        }
        if (LOWORD(wParam) == IDC_RECORD_SELECT_CODEC) {
            ChooseCompressor();
            result = 0;
            return true;
        }
    }
    return CConfigPage::OnMessage(message, wParam, lParam, result);
}

// ---------------------------------------------------------------- conference video

CDlgSetConfigH264::CDlgSetConfigH264() : CConfigPage(IDD_CONFIG_H264) {}

BOOL CDlgSetConfigH264::OnInitDialog()
{
    CConfigPage::OnInitDialog();
    m_resolution.AttachDlgItem(m_hWnd, IDC_H264_RESOLUTION);
    m_quality.AttachDlgItem(m_hWnd, IDC_H264_QUALITY);
    // Both sliders have their minimum at the top. This range starts at 1, so the resolution is
    // mirrored with 4 - value, which maps 1 to 3 and 2 to itself; the quality, from 0, uses 3 -
    // value.
    m_resolution.SetRange(1, 3);
    m_quality.SetRange(0, 3);
    return TRUE;
}

void CDlgSetConfigH264::Load()
{
    const COptionConfig* option = g_pAppConfig->GetOptionConfig();
    m_resolution.SetPos(4 - option->conference_resolution2);
    m_quality.SetPos(3 - option->conference_quality2);
}

BOOL CDlgSetConfigH264::Apply()
{
    COptionConfig* option = g_pAppConfig->GetOptionConfig();
    // Same mirror as in Load: the top position 1 stores resolution 3, and the bottom position 3
    // stores 1.
    option->conference_resolution2 = 4 - m_resolution.GetPos();
    option->conference_quality2 = 3 - m_quality.GetPos();
    g_pAppConfig->SaveUserSettings();
    return TRUE;
}

bool CDlgSetConfigH264::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_NOTIFY) {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        // Letting go of the slider needs no action, as its position is read in Apply; the
        // notification just ends here.
        if (header->idFrom == IDC_H264_RESOLUTION && header->code == NM_RELEASEDCAPTURE) {
            result = 0;
            return true;
        }
    }
    return CConfigPage::OnMessage(message, wParam, lParam, result);
}

// ---------------------------------------------------------------- dialog

CDlgSetConfig::CDlgSetConfig(CWnd* parent, CSettingsDialogOwner* owner)
    : CSettingsDialog(IDD_DLGSETCONFIG, parent, owner)
{
}

BOOL CDlgSetConfig::OnInitDialog()
{
    CSettingsDialog::OnInitDialog();

    m_pageFrame.AttachDlgItem(m_hWnd, IDC_CONFIG_PAGE_FRAME);
    // The frame's client rectangle is converted to the dialog's coordinates as two corner points,
    // because the pages are children of the dialog and not of the frame.
    RECT area = {};
    ::GetClientRect(m_pageFrame, &area);
    ::MapWindowPoints(m_pageFrame, m_hWnd, reinterpret_cast<POINT*>(&area), 2);
    area.top += 3;

    CConfigPage* pages[] = {&m_general, &m_record, &m_conference};
    for (CConfigPage* page : pages) {
        // A page that cannot be created does not stop the others. It has no window, so loading and
        // showing skip it, and OnOK will not go through.
        if (!page->Create(page->GetTemplateId(), this)) {
            LogWriteln(0, L"CDlgSetConfig : page %u could not be created", page->GetTemplateId());
            continue;
        }
        page->SetWindowPos(nullptr, area.left, area.top, area.right - area.left, area.bottom - area.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
        page->ShowWindow(page == &m_general ? SW_SHOW : SW_HIDE);
    }
    for (CConfigPage* page : pages) {
        if (page->IsWindow())
            page->Load();
    }
    // The dialog opens on the record page; this hides the general page that the loop above had
    // shown.
    ShowPage(m_record);
    return TRUE;
}

void CDlgSetConfig::ShowPage(CConfigPage& shown)
{
    CConfigPage* pages[] = {&m_general, &m_record, &m_conference};
    for (CConfigPage* page : pages) {
        if (page->IsWindow())
            page->ShowWindow(page == &shown ? SW_SHOW : SW_HIDE);
    }
}

void CDlgSetConfig::OnOK()
{
    // Apply reads the values from the controls, so OK needs the windows of all three pages.
    if (!m_general.IsWindow() || !m_record.IsWindow() || !m_conference.IsWindow())
        return;
    // The && stops at the first page that refuses: with no record folder chosen, the conference
    // page is not applied and the dialog stays open.
    if (m_general.Apply() && m_record.Apply() && m_conference.Apply())
        EndDialog(IDOK);
}

bool CDlgSetConfig::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            // Clicks on a page's own controls go to that page, which is their parent. What arrives
            // here comes from the dialog's own buttons, and other ids go on to the base class.
            switch (LOWORD(wParam)) {
            case IDC_CONFIG_GENERAL:
                ShowPage(m_general);
                result = 0;
                return true;
            case IDC_CONFIG_RECORD:
                ShowPage(m_record);
                result = 0;
                return true;
            case IDC_CONFIG_H264:
                ShowPage(m_conference);
                result = 0;
                return true;
            }
        }
        break;
    }
    return CSettingsDialog::OnMessage(message, wParam, lParam, result);
}
