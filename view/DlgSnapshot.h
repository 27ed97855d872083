// The snapshot viewer: a modal dialog that shows a snapshot file through the
// picture viewer engine (in its child pane), fits, zooms, drags and turns
// it, saves what it shows as a bitmap file and hands the snapshot to the fax
// dialog. The snapshot file is temporary: the viewer deletes it on closing.
#pragma once

#include <windows.h>
#include <commdlg.h>

#include "classlib/String.h"
#include "classlib/window/Dialog.h"

namespace Gdiplus {
class Bitmap;
}
class mvImage;

// The pane that hosts the engine (template 150, no controls).
class CDlgSnapshotSub : public CDialogEx
{
public:
    CDlgSnapshotSub(const wchar_t* path, CWnd* parent);
    ~CDlgSnapshotSub() override;

    BOOL OnInitDialog() override;

    void Fit();
    void Zoom(bool in);
    // 1 turns right, 0 turns back left.
    void Rotate(int right);
    // Asks for a bitmap file, in a dialog owned by the viewer, and saves the
    // picture into it at its own size, turned as it shows.
    void Save();

    mvImage* GetEngine() const { return m_engine; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    bool IsReady() const;
    bool SavePicture(const wchar_t* file) const;
    bool HasScrollBars(bool* horizontal, bool* vertical) const;
    void OnMouseMove(POINT point);

    CStringW m_path;
    mvImage* m_engine;
    int m_dragging;
    POINT m_last;
};

// The dialog (template 134). The class name is the system's own spelling.
class CDlgSnpahot : public CDialogEx
{
public:
    CDlgSnpahot(const wchar_t* path, CWnd* parent);
    ~CDlgSnpahot() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}  // Enter does not close

    CDlgSnapshotSub* GetPane() const { return m_pane; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnSize(int width, int height);
    void OnCommand(UINT id);

    CStringW m_path;
    Gdiplus::Bitmap* m_bitmap;
    int m_rotate;
    CDlgSnapshotSub* m_pane;
};

// Opens the viewer modally on a snapshot (the video pane's viewer).
void OpenSnapshotViewer(CWnd* parent, const wchar_t* path);

// The file dialog of Save; tests answer it. Null restores the system's.
typedef BOOL (*SnapshotSaveChooser)(OPENFILENAMEW* request);
SnapshotSaveChooser SetSnapshotSaveChooser(SnapshotSaveChooser chooser);

// The Send Fax button's dialog (the fax dialog with the snapshot path; the
// program installs it at start), owned by the viewer so that it shows in
// front of it. Until one is installed the button only logs.
typedef void (*SnapshotFaxFunction)(const wchar_t* path, CWnd* viewer);
SnapshotFaxFunction SetSnapshotFaxFunction(SnapshotFaxFunction fax);
