// The drawing window of an overlay: it draws the user's strokes and shapes
// with the current tool, sends them as whiteboard records, draws the records
// the other participants send, and keeps the whole drawing in an
// off-screen picture that it stretches over itself when it paints.
//
// The picture holds everything merged so far; records drawn or received
// since the last paint wait in the drawing history, and a paint merges them.
// Received records arrive on the relay's receive thread and are drawn
// straight onto the window from there; painting, the history replay and the
// mouse run on the UI thread.
#pragma once

#include <memory>

#include "classlib/window/Dialog.h"
#include "view/DrawPrimitives.h"
#include "view/DrawSync.h"

class CDlgVideo;
class CNMemDC;

class CDlgDraw : public CDialogEx
{
public:
    explicit CDlgDraw(CWnd* parent);
    ~CDlgDraw() override;

    void SetPane(CDlgVideo* pane, int paneIndex);
    CDlgVideo* GetPane() const { return m_pane; }
    int GetPaneIndex() const { return m_paneIndex; }
    CDrawSync& Sync() { return m_sync; }

    // A whiteboard record as received (any thread). A malformed record is
    // dropped; a well-formed one is kept in the history and drawn.
    void OnReceiveDrawData(const void* record, int length);
    // Forgets the drawing and repaints from scratch; shared, the user's
    // eraser, also tells the other participants to clear theirs (a clear-all
    // record), so that both sides keep the same drawing.
    void ClearDrawing(bool shared = false);
    // Draws every waiting history record into the DC and empties the history.
    void ReplayHistory(HDC dc);

    // One record payload each, canvas units converted to client units.
    void DrawPenRecord(HDC dc, const uint8_t* payload, int length);
    void DrawLineRecord(HDC dc, int type, const uint8_t* payload, int length);
    void DrawShapeRecord(HDC dc, int type, const uint8_t* payload, int length);
    void ErasePointRecord(const uint8_t* payload, int length);
    void EraseRectRecord(const uint8_t* payload, int length);

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void OnLButtonDown(WPARAM flags, int x, int y);
    void OnMouseMove(WPARAM flags, int x, int y);
    void OnLButtonUp(WPARAM flags, int x, int y);
    // Ends the stroke, line or shape at the point: drawn, sent, the pan
    // ended. The capture is the caller's.
    void EndStroke(int x, int y);
    void OnLButtonDblClk(WPARAM flags, LPARAM point);
    void OnPaint();
    // Draws one history or received record of the given type.
    void RenderRecord(HDC dc, int type, const uint8_t* payload, int length);
    void ClearAllRecord(HDC dc);
    void SetToolCursor(UINT id);

    CDlgVideo* m_pane;
    int m_paneIndex;
    CDrawPrimitives m_primitives;
    CDrawSync m_sync;
    POINT m_start;
    POINT m_end;
    RECT m_previous;
    RECT m_result;
    BOOL m_mouseDown;
    POINT m_lastPoint;  // where the pointer was last seen while the button was down
    std::unique_ptr<CNMemDC> m_picture;  // UI thread only
    RECT m_pictureRect;
};
