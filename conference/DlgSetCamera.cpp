/*
 * Fills three combo boxes from a camera source and writes the choice to the camera record. The
 * selected camera decides what the size and rate lists offer, so both are rebuilt whenever it
 * changes, each starting from the stored value. The size list holds plain text, which OnOK splits
 * again to get the numbers; the two formats must therefore stay alike.
 */
#include "conference/DlgSetCamera.h"

#include "classlib/window/MessageBox.h"
#include "foundation/AppGlobals.h"
#include "foundation/ConfigStore.h"
#include "foundation/LoadResString.h"
#include "foundation/SortString.h"
#include "resources/resource.h"

namespace {

const int kNameChars = 256;
const int kMaxFrameRate = 25;

// Which capture sizes a camera of the maker's kind offers.
bool QelSizeAllowed(int width)
{
    // The custom UI type offers fewer sizes: a width of 640 or 720 passes in the other types but
    // not here.
    if (g_nUiType == UiType::Custom)
        return width == 1280 || width == 1920;
    return width == 640 || width == 720 || width == 1280 || width == 1920;
}

}  // namespace

// The source is kept as a reference, so one handed in must outlive the dialog. Without one the
// video library's cameras are used.
CDlgSetCamera::CDlgSetCamera(CWnd* parent, CCameraSource* cameras, CSettingsDialogOwner* owner)
    : CSettingsDialog(IDD_DLGSETCAMERA, parent, owner), m_cameras(cameras != nullptr ? *cameras : VideoLibraryCameras())
{
}

BOOL CDlgSetCamera::OnInitDialog()
{
    CSettingsDialog::OnInitDialog();

    m_cameraList.AttachDlgItem(m_hWnd, IDC_CAMERA_LIST);
    m_resolutionList.AttachDlgItem(m_hWnd, IDC_RESOLUTION_LIST);
    m_frameList.AttachDlgItem(m_hWnd, IDC_FRAME_LIST);

    // Each entry keeps the library's index: a camera whose name cannot be
    // read is left out, and the following entries must still name their own
    // camera when the choice is stored.
    const CCameraConfig* camera = g_pAppConfig->GetCameraConfig();
    int count = m_cameras.GetCount();
    int storedEntry = -1;
    for (int index = 0; index < count; ++index) {
        wchar_t name[kNameChars] = {};
        if (!m_cameras.GetName(index, name))
            continue;
        // Ends the text even when the source filled the whole buffer.
        name[kNameChars - 1] = L'\0';
        int entry = m_cameraList.AddString(name);
        if (entry < 0)
            continue;
        m_cameraList.SetItemData(entry, static_cast<DWORD_PTR>(index));
        if (index == camera->device)
            storedEntry = entry;
    }
    // A stored camera that is no longer present leaves storedEntry at -1, and the first entry is
    // selected instead.
    if (m_cameraList.GetCount() > 0)
        m_cameraList.SetCurSel(storedEntry >= 0 ? storedEntry : 0);

    if (m_cameraList.GetCurSel() == CB_ERR)
        ShowMessageBox(m_hWnd, LoadResString(IDS_CAMERA_NOT_AVAILABLE), g_strAppTitle, MB_OK);

    FillResolutionList();
    FillFrameList();
    return TRUE;
}

int CDlgSetCamera::SelectedCamera() const
{
    // The entry's position is not the camera's index: if camera 1 had no readable name, entry 1
    // stands for camera 2.
    int entry = m_cameraList.GetCurSel();
    if (entry == CB_ERR)
        return -1;
    return static_cast<int>(m_cameraList.GetItemData(entry));
}

void CDlgSetCamera::FillResolutionList()
{
    m_resolutionList.ResetContent();
    int camera = SelectedCamera();
    if (camera < 0)
        return;

    // The zero-padded width in front sorts the sizes by width.
    bool qel = m_cameras.IsQelCamera(camera) != 0;
    CSortString sizes;
    int formats = m_cameras.GetFormatCount(camera);
    for (int format = 0; format < formats; ++format) {
        int width = 0, height = 0;
        if (!m_cameras.GetFormat(camera, format, width, height))
            continue;
        if (qel && !QelSizeAllowed(width))
            continue;
        CStringW text;
        // 640 x 480 becomes "00000640-640 x 480" and 1280 x 720 becomes "00001280-1280 x 720".
        // Without the zeros "1280" would sort before "640".
        text.Format(L"%08d-%d x %d", width, width, height);
        sizes.Add(text);
    }
    sizes.Sort();
    // The dash after the eight digits ends the sort key, so the user sees just "640 x 480".
    for (const CStringW& text : sizes)
        m_resolutionList.AddString(text.Mid(text.Find(L'-') + 1));

    const CCameraConfig* stored = g_pAppConfig->GetCameraConfig();
    CStringW wanted;
    // This must be the same format as the list text, since the stored size is found by comparing
    // strings. A size not offered selects the first entry.
    wanted.Format(L"%d x %d", stored->width, stored->height);
    int selection = 0;
    for (int entry = 0; entry < m_resolutionList.GetCount(); ++entry) {
        if (m_resolutionList.GetLBText(entry).CompareNoCase(wanted) == 0) {
            selection = entry;
            break;
        }
    }
    if (m_resolutionList.GetCount() > 0)
        m_resolutionList.SetCurSel(selection);
}

void CDlgSetCamera::FillFrameList()
{
    m_frameList.ResetContent();
    int camera = SelectedCamera();
    if (camera < 0)
        return;

    CStringW text;
    if (m_cameras.IsQelCamera(camera)) {
        text.Format(L"%d", kMaxFrameRate);
        m_frameList.AddString(text);
        m_frameList.SetCurSel(0);
        return;
    }
    // Rate 1 is entry 0, so a stored rate of 15 selects entry 14, and OnOK adds the 1 back.
    for (int rate = 1; rate <= kMaxFrameRate; ++rate) {
        text.Format(L"%d", rate);
        m_frameList.AddString(text);
    }
    int stored = g_pAppConfig->GetCameraConfig()->frame;
    // A stored rate outside 1 to 25 selects nothing, and OnOK then keeps it unless the user picks
    // another.
    if (stored >= 1 && stored <= kMaxFrameRate)
        m_frameList.SetCurSel(stored - 1);
}

void CDlgSetCamera::OnOK()
{
    int camera = SelectedCamera();
    // With no camera there is nothing to store, so the dialog ends as if cancelled.
    if (camera < 0) {
        EndDialog(IDCANCEL);
        return;
    }

    CCameraConfig* stored = g_pAppConfig->GetCameraConfig();
    // Without a selected rate the stored one stays.
    int frame = stored->frame;
    if (m_cameras.IsQelCamera(camera))
        frame = kMaxFrameRate;
    else if (m_frameList.GetCurSel() != CB_ERR)
        frame = m_frameList.GetCurSel() + 1;

    CStringW size = m_resolutionList.GetLBText(m_resolutionList.GetCurSel());
    if (size.GetLength() <= 2)
        return;
    // In "1280 x 720" the x is at position 5: the left part is "1280 " and the right part " 720",
    // hence the trimming.
    int split = size.Find(L'x');
    if (split < 0)
        return;
    CStringW widthText = size.Left(split);
    CStringW heightText = size.Mid(split + 1);
    widthText.Trim();
    heightText.Trim();

    // The record is touched only after the checks above, so an unusable size leaves it unchanged
    // and the dialog open.
    stored->device = static_cast<unsigned short>(camera);
    stored->frame = static_cast<unsigned short>(frame);
    stored->width = static_cast<unsigned short>(_wtoi(widthText));
    stored->height = static_cast<unsigned short>(_wtoi(heightText));
    g_pAppConfig->SaveUserSettings();
    EndDialog(IDOK);
}

bool CDlgSetCamera::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_COMMAND:
        // A combo box sends CBN_SELCHANGE for the user's choice but not for SetCurSel, which is
        // why OnInitDialog fills the two lists itself.
        if (LOWORD(wParam) == IDC_CAMERA_LIST && HIWORD(wParam) == CBN_SELCHANGE) {
            FillResolutionList();
            FillFrameList();
            result = 0;
            return true;
        }
        break;
    }
    return CSettingsDialog::OnMessage(message, wParam, lParam, result);
}
