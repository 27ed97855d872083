// The camera settings dialog: camera, capture size and frame rate, stored in
// the camera record of the configuration.
#pragma once

#include "classlib/window/Controls.h"
#include "conference/SettingsDialog.h"

// The cameras the dialog offers. By default the video library's list through
// the conference client's wrapper; a test hands in its own.
class CCameraSource
{
public:
    virtual ~CCameraSource() {}
    virtual int GetCount() = 0;
    // Non-zero with the name written (256 characters at most) when the index is valid.
    virtual int GetName(int camera, wchar_t* name) = 0;
    virtual int GetFormatCount(int camera) = 0;
    virtual int GetFormat(int camera, int format, int& width, int& height) = 0;
    // Non-zero for a camera of the maker's own kind.
    virtual int IsQelCamera(int camera) = 0;
};

CCameraSource& VideoLibraryCameras();

class CDlgSetCamera : public CSettingsDialog
{
public:
    // owner: the window that knows the dialog as its open one, if any.
    explicit CDlgSetCamera(CWnd* parent = nullptr, CCameraSource* cameras = nullptr,
                           CSettingsDialogOwner* owner = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    // The video library's index of the selected camera, -1 without one.
    int SelectedCamera() const;
    void FillResolutionList();
    void FillFrameList();

    CCameraSource& m_cameras;
    CComboBox m_cameraList;
    CComboBox m_resolutionList;
    CComboBox m_frameList;
};
