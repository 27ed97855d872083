/*
 * Puts pictures and its own mouse handling on a standard track bar, which still keeps the range
 * and position and handles the keys. Mouse messages are answered here and go no further: MoveTo
 * turns the pointer into a position, sets it and posts a scroll message to the parent. Keys go to
 * the default handling, and the position is compared before and after. Painting arrives as
 * custom-draw notifications reflected from the parent, and the pictures replace the control's own
 * drawing. Scroll messages are posted but the release notice is sent, so the notice can reach the
 * parent before scroll messages still in its queue.
 */
#include "devcheck/SliderCtrlEx.h"

#include <windowsx.h>

#include "devcheck/ParentArea.h"
#include "devcheck/WizardModule.h"

namespace {

HIMAGELIST MakeImages(HBITMAP bitmap, int count, BITMAP& info)
{
    // The last test refuses a bitmap narrower than its number of parts, which would give images of
    // width 0. A 30 pixel channel with 3 parts gives images 10 wide.
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmWidth / count == 0)
        return nullptr;
    HIMAGELIST images = ImageList_Create(info.bmWidth / count, info.bmHeight, ILC_COLOR32, count, 0);
    if (images != nullptr)
        ImageList_Add(images, bitmap, nullptr);
    return images;
}

bool IsMoveKey(WPARAM key)
{
    switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        return true;
    }
    return false;
}

}  // namespace

CSliderCtrlEx::CSliderCtrlEx()
    : m_channelImages(nullptr), m_thumbImages(nullptr), m_channelInfo(), m_thumbInfo(),
      m_unused(0), m_dragging(false), m_moved(false), m_keyMoved(false)
{
}

CSliderCtrlEx::~CSliderCtrlEx()
{
    // WM_DESTROY normally frees the lists and nulls them; this covers an object whose window was
    // never created.
    if (m_channelImages != nullptr)
        ImageList_Destroy(m_channelImages);
    if (m_thumbImages != nullptr)
        ImageList_Destroy(m_thumbImages);
}

BOOL CSliderCtrlEx::CreateSkinned(DWORD style, const RECT& rect, int unused, HWND parent, HBITMAP channel,
                                  HBITMAP thumb, UINT id)
{
    // The lists are made before the window so that its first paint finds them. Both fields should
    // be empty on entry, as they are after construction or WM_DESTROY. A picture that fails leaves
    // its list null, and that part of the slider is not drawn.
    m_channelImages = MakeImages(channel, 3, m_channelInfo);
    m_thumbImages = MakeImages(thumb, 1, m_thumbInfo);
    m_unused = unused;
    return CreateEx(0, TRACKBAR_CLASSW, L"", style | WS_CHILD, rect, parent, id);
}

BOOL CSliderCtrlEx::CreateSkinned(DWORD style, const RECT& rect, int unused, HWND parent, UINT channelId,
                                  UINT thumbId, UINT id)
{
    // The image lists keep copies of the pictures.
    CBitmap channel, thumb;
    // LR_CREATEDIBSECTION keeps the resource's own colours instead of mapping them to the display.
    // A failed load ends as a null list in MakeImages.
    channel.Attach(LoadImageW(WizardModule(), MAKEINTRESOURCEW(channelId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    thumb.Attach(LoadImageW(WizardModule(), MAKEINTRESOURCEW(thumbId), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    return CreateSkinned(style, rect, unused, parent, channel, thumb, id);
}

int CSliderCtrlEx::PositionAt(double fraction, int minimum, int maximum)
{
    // This reduces to minimum + fraction * (maximum - minimum) + 0.5, so the cast below rounds to
    // the nearest position when the range starts at 0 or above. For 0..10, a fraction of 0.34
    // gives 3.9 and so 3; 0.36 gives 4.1 and so 4.
    const double position = minimum + fraction * (maximum - minimum + 1) + 0.5 - fraction;
    // A pointer past the channel's ends stands for the end.
    if (position <= minimum)
        return minimum;
    if (position >= maximum)
        return maximum;
    return static_cast<int>(position);
}

bool CSliderCtrlEx::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_LBUTTONDOWN: {
        m_dragging = true;
        SetCapture(m_hWnd);
        // The track bar's own press handling does not run, so the focus that the arrow keys need
        // is taken here.
        SetFocus(m_hWnd);
        MoveTo(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, TB_THUMBTRACK);
        result = 0;
        return true;
    }
    case WM_MOUSEMOVE:
        // Under capture the pointer may lie left of or above the window; the GET_ macros keep such
        // coordinates negative, and PositionAt turns them into the range's end.
        if (m_dragging)
            MoveTo(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, TB_THUMBTRACK);
        result = 0;
        return true;
    case WM_LBUTTONUP:
        if (m_dragging) {
            // Posts TB_ENDTRACK only when the release point changes the position once more;
            // TB_THUMBPOSITION below follows if the drag moved the slider at all.
            MoveTo(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}, TB_ENDTRACK);
            if (m_moved) {
                TellParent(TB_THUMBPOSITION, GetPos());
                m_moved = false;
            }
            m_dragging = false;
            ReleaseCapture();
            // The wizards take a new position when the slider lets the pointer go.
            NotifyReleased();
        }
        result = 0;
        return true;
    // ReleaseCapture in the WM_LBUTTONUP case leads here as well, with the drag already marked as
    // over.
    case WM_CAPTURECHANGED:
        // Another window took the pointer: the drag ends without a release.
        // The track bar's own handling would report an end of tracking it never began.
        m_dragging = false;
        result = 0;
        return true;
    case WM_KEYDOWN:
        if (IsMoveKey(wParam)) {
            const int before = GetPos();
            result = Default(message, wParam, lParam);
            // A key pressed at the end of the range moves nothing and must not count. The flag
            // gathers the repeats of a held key, so they give one notice at key-up.
            m_keyMoved = m_keyMoved || GetPos() != before;
            return true;
        }
        break;
    case WM_KEYUP:
        if (IsMoveKey(wParam)) {
            result = Default(message, wParam, lParam);
            if (m_keyMoved) {
                // Cleared before the notice, because the parent's handler runs inside that call.
                m_keyMoved = false;
                NotifyReleased();
            }
            return true;
        }
        break;
    case WM_DESTROY:
        if (m_channelImages != nullptr)
            ImageList_Destroy(m_channelImages);
        if (m_thumbImages != nullptr)
            ImageList_Destroy(m_thumbImages);
        m_channelImages = m_thumbImages = nullptr;
        break;
    }
    return CWnd::OnMessage(message, wParam, lParam, result);
}

void CSliderCtrlEx::MoveTo(POINT point, int code)
{
    RECT channel = {};
    SendMessage(TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    // A vertical track bar reports its channel rotated: left and right run down it.
    const int along = IsVertical() ? point.y : point.x;
    const int length = channel.right - channel.left;
    // A channel 10..210 with the pointer at 60 gives 0.25, which in a range 0..100 becomes
    // position 25. A channel without length counts as its start and avoids dividing by zero.
    const double fraction = length > 0 ? static_cast<double>(along - channel.left) / length : 0.0;
    const int position = PositionAt(fraction, GetRangeMin(), GetRangeMax());
    if (position == GetPos())
        return;
    // The position is set before the parent is told, so GetPos in its handler gives the new value.
    SetPos(position);
    m_moved = true;
    TellParent(code, position);
}

// The message carries the low 16 bits of the position; a parent with a larger range has to ask
// GetPos.
void CSliderCtrlEx::TellParent(UINT scrollCode, int position)
{
    HWND parent = GetParent(m_hWnd);
    ::PostMessageW(parent, IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(scrollCode, position),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void CSliderCtrlEx::NotifyReleased()
{
    NMHDR header = {};
    header.hwndFrom = m_hWnd;
    header.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(m_hWnd));
    header.code = NM_RELEASEDCAPTURE;
    ::SendMessageW(GetParent(m_hWnd), WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

bool CSliderCtrlEx::OnReflectedMessage(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message == WM_CTLCOLORSTATIC) {
        // With a null brush the control fills no background of its own; DrawChannel paints the
        // parent's instead.
        result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return true;
    }
    if (message != WM_NOTIFY || reinterpret_cast<const NMHDR*>(lParam)->code != NM_CUSTOMDRAW)
        return false;
    NMCUSTOMDRAW& draw = *reinterpret_cast<NMCUSTOMDRAW*>(lParam);
    RECT client;
    GetClientRect(&client);
    switch (draw.dwDrawStage) {
    case CDDS_PREPAINT:
        // The channel has to come first: it repaints the background and would cover the thumb.
        DrawChannel(draw.hdc, client);
        DrawThumb(draw.hdc);
        break;
    case CDDS_POSTPAINT:
        DrawChannel(draw.hdc, client);
        break;
    case CDDS_ITEMPREPAINT:
    case CDDS_ITEMPOSTPAINT:
        if (draw.dwItemSpec == TBCD_THUMB)
            DrawThumb(draw.hdc);
        else
            DrawChannel(draw.hdc, draw.rc);
        break;
    }
    // Keeps the track bar from drawing its standard parts over the pictures.
    result = CDRF_SKIPDEFAULT;
    return true;
}

void CSliderCtrlEx::DrawChannel(HDC dc, const RECT& area)
{
    if (m_channelImages == nullptr)
        return;
    // The background first: what the parent shows there.
    PaintParentBackground(m_hWnd, dc);
    int part = 0, height = 0;
    ImageList_GetIconSize(m_channelImages, &part, &height);
    const bool vertical = IsVertical();
    const int length = vertical ? area.bottom - area.top : area.right - area.left;
    // The parts lie side by side in the bitmap in both directions; a vertical slider stacks them
    // by their height.
    const int step = vertical ? height : part;
    // A step of 0 would keep the loop below at one offset for ever.
    if (step <= 0)
        return;
    auto draw = [&](int index, int offset) {
        if (vertical)
            ImageList_Draw(m_channelImages, index, dc, area.left + ((area.right - area.left) - part) / 2,
                           area.top + offset, ILD_NORMAL);
        else
            ImageList_Draw(m_channelImages, index, dc, area.left + offset,
                           area.top + ((area.bottom - area.top) - height) / 2, ILD_NORMAL);
    };
    draw(0, 0);
    for (int offset = step; offset + 2 * step <= length; offset += step)
        draw(1, offset);
    // Fills the gap that whole steps leave before the end part. With step 10 and length 95, the
    // loop's last middle covers 70..80, this one 75..85 and the end part 85..95.
    draw(1, length - 2 * step);
    draw(2, length - step);
}

void CSliderCtrlEx::DrawThumb(HDC dc)
{
    if (m_thumbImages == nullptr)
        return;
    RECT thumb = {};
    SendMessage(TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    int width = 0, height = 0;
    ImageList_GetIconSize(m_thumbImages, &width, &height);
    // Centres the picture on the track bar's own thumb, and a larger picture overlaps it evenly: a
    // thumb from 100 to 111 with a picture 21 wide starts at 95.
    ImageList_Draw(m_thumbImages, 0, dc, thumb.left + ((thumb.right - thumb.left) - width) / 2,
                   thumb.top + ((thumb.bottom - thumb.top) - height) / 2, ILD_NORMAL);
}
