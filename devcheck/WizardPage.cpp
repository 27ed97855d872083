/*
 * Builds a wizard page's controls from a table of definitions, places them by the skin layout and
 * keeps each in m_controls under its id. CreateControls comes first, as it sets the dialog whose
 * coordinates the later measuring uses. Reset hides everything and returns it to its layout place;
 * the page then shows, moves and fills the controls it needs. A new label text or a move ends in
 * FitLabels, which starts again from the skin's fonts and finds room for texts too long for their
 * labels, using FitTextBox for those of several lines.
 */
#include "devcheck/WizardPage.h"

#include <commctrl.h>

#include "devcheck/GdipButtonStyle.h"
#include "devcheck/ParentArea.h"
#include "devcheck/ProgressSkin.h"
#include "devcheck/SliderCtrlEx.h"
#include "devcheck/StaticColorEx.h"
#include "devcheck/WizardModule.h"
#include "devcheck/resource.h"

namespace {

const COLORREF kMeterColour = RGB(104, 155, 244);

// The plain windows of a page: lists, the preview frame and the check box.
class CPlainControl : public CWnd
{
};

HFONT SkinFontOf(int slot)
{
    return g_skinLayout.Font(slot).font;
}

// The room a text box leaves around its text where it has it.
const int kTextBoxMargin = 4;

// A list given up to a label's text keeps at least this width.
const int kListMinWidth = 100;

// GetWindowRect answers in screen coordinates; mapping both corners into the dialog gives the
// coordinates SetWindowPos expects for its child windows.
RECT RectIn(HWND window, HWND dialog)
{
    RECT rect = {};
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The width of the window's text in its font.
int TextWidth(HWND window)
{
    wchar_t text[256] = {};
    const int length = ::GetWindowTextW(window, text, 256);
    HDC dc = ::GetDC(window);
    // A fresh device context holds the system font, so without this the width would be measured in
    // the wrong face. Texts are measured up to 255 characters.
    HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size = {};
    ::GetTextExtentPoint32W(dc, text, length, &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(window, dc);
    return size.cx;
}

}  // namespace

RECT WizardClientRect()
{
    // The layout's first item carries the size of the whole window. Without it the rectangle is
    // empty.
    const SkinLayoutItem* window = g_skinLayout.GetLayoutItem(kSkinFirstItem);
    return RECT{0, 0, window != nullptr ? window->width : 0, window != nullptr ? window->height : 0};
}

CStringW CameraFailedText()
{
    CStringW text = LoadWizardString(151);
    // Three line breaks leave two blank lines between the two texts.
    text += L"\n\n\n";
    text += LoadWizardString(153);
    return text;
}

// Turns a layout entry into a rectangle for the dialog's present client area. Before the dialog is
// known, or while its client area is empty, the layout's own window size stands in. An id without
// an entry gives an empty rectangle at 0, 0.
RECT CWizardPage::ItemRect(int layoutId) const
{
    const SkinLayoutItem* item = g_skinLayout.GetLayoutItem(layoutId);
    if (item == nullptr)
        return RECT{0, 0, 0, 0};
    RECT client = {};
    if (m_dialog != nullptr)
        ::GetClientRect(m_dialog, &client);
    if (client.right <= 0 || client.bottom <= 0)
        client = WizardClientRect();
    return SkinLayoutTable::ItemRect(*item, client);
}

void CWizardPage::CreateControls(HWND dialog, const PageControlDef* controls, int count)
{
    // Set before the loop, because ItemRect measures this dialog's client area.
    m_dialog = dialog;
    for (int i = 0; i < count; ++i) {
        const PageControlDef& def = controls[i];
        const RECT rect = ItemRect(def.id);
        const CStringW text = def.text != 0 ? LoadWizardString(def.text) : CStringW();
        const SkinLayoutItem* item = g_skinLayout.GetLayoutItem(def.id);
        std::unique_ptr<CWnd> control;
        int font = kSkinNormalFont;
        switch (def.kind) {
        case PageControlKind::Picture:
        case PageControlKind::Button: {
            auto button = std::make_unique<CGdipButtonStyle>();
            button->Create(text, WS_TABSTOP, rect, dialog, def.id);
            if (item != nullptr && item->picture.bitmap != nullptr) {
                button->SetImage(item->picture.bitmap, item->picture.stateCount);
                // A Picture takes the size of its image, while a Button keeps the layout's
                // rectangle. Reset moves both without resizing them, so this size lasts.
                if (def.kind == PageControlKind::Picture)
                    button->SizeToImage();
            }
            control = std::move(button);
            break;
        }
        case PageControlKind::Label:
        case PageControlKind::Heading:
        case PageControlKind::TextBox: {
            auto label = std::make_unique<CStaticColorEx>();
            label->Create(text, 0, rect, dialog, def.id);
            if (def.kind == PageControlKind::Heading)
                font = kSkinBoldFont;
            if (def.kind == PageControlKind::TextBox) {
                label->SetMultiline(true);
                label->SetAlignment(0);
                // Without DT_VCENTER the lines start at the top of the box. TextHeight drops the
                // same flag when it measures.
                label->m_textFormat &= ~static_cast<UINT>(DT_VCENTER);
                label->m_margins = CRect(kTextBoxMargin, kTextBoxMargin, kTextBoxMargin, kTextBoxMargin);
            }
            control = std::move(label);
            break;
        }
        case PageControlKind::Slider: {
            auto slider = std::make_unique<CSliderCtrlEx>();
            slider->CreateSkinned(TBS_HORZ | TBS_NOTICKS | TBS_FIXEDLENGTH | WS_TABSTOP, rect, 0, dialog,
                                  UINT(IDB_SLIDER_CHANNEL), UINT(IDB_SLIDER_THUMB), def.id);
            // The dialog passes a released volume slider's position on unscaled, so this range is
            // also that of the volumes it sends unless a page sets another.
            slider->SetRange(0, 65535);
            slider->SendMessage(TBM_SETPAGESIZE, 0, 5);
            slider->SendMessage(TBM_SETTHUMBLENGTH, 13);
            control = std::move(slider);
            break;
        }
        case PageControlKind::Meter: {
            auto meter = std::make_unique<CProgressSkin>();
            meter->Create(0, rect, dialog, def.id);
            meter->m_frameBitmap = item != nullptr ? item->picture.bitmap : nullptr;
            meter->m_barMargins = CRect(4, 3, 4, 3);
            meter->m_barColour = kMeterColour;
            meter->SetRange(0, 100);
            control = std::move(meter);
            break;
        }
        case PageControlKind::List: {
            auto list = std::make_unique<CPlainControl>();
            list->CreateEx(0, L"ComboBox", L"", WS_CHILD | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, rect, dialog,
                           def.id);
            control = std::move(list);
            break;
        }
        case PageControlKind::Preview: {
            auto frame = std::make_unique<CPlainControl>();
            frame->CreateEx(0, L"Static", L"", WS_CHILD | WS_BORDER | SS_OWNERDRAW, rect, dialog, def.id);
            control = std::move(frame);
            break;
        }
        case PageControlKind::CheckBox: {
            auto box = std::make_unique<CPlainControl>();
            box->CreateEx(0, L"Button", text, WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX | BS_LEFT, rect, dialog,
                          def.id);
            control = std::move(box);
            break;
        }
        }
        control->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(SkinFontOf(font)), FALSE);
        if (def.kind == PageControlKind::Label || def.kind == PageControlKind::Heading ||
            def.kind == PageControlKind::TextBox) {
            // Remembered for FitLabels: the font slot to return to, and whether the text belongs
            // on one line or may fill a box.
            m_textFonts[def.id] = font;
            m_oneLine[def.id] = def.kind != PageControlKind::TextBox;
        }
        m_controls[def.id] = std::move(control);
    }
    // Runs only after the loop, since fitting a label depends on the controls beside and below it.
    FitLabels();
}

// Puts the labels back into their skin fonts, then fits each anew. A text box goes to FitTextBox.
// A one-line label that is too narrow takes width from the list on its right, or wraps its text if
// there is no such list or it would get too narrow. Call it after any change of a label's text or
// place.
void CWizardPage::FitLabels()
{
    // A face made smaller for an earlier text or place is not kept: the
    // question of the speaker test stayed small in the place that has room.
    for (const auto& font : m_textFonts) {
        CWnd* label = Control(font.first);
        const HFONT skinFont = SkinFontOf(font.second);
        if (label != nullptr && label->m_hWnd != nullptr &&
            reinterpret_cast<HFONT>(label->SendMessage(WM_GETFONT)) != skinFont)
            label->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(skinFont), TRUE);
    }
    // The smaller fonts may be deleted only now that the labels have their skin fonts back;
    // earlier, a label would still be using a deleted font.
    m_fittedFonts.clear();
    for (auto& entry : m_controls) {
        auto* label = dynamic_cast<CStaticColorEx*>(entry.second.get());
        if (label == nullptr || label->m_hWnd == nullptr)
            continue;
        if (!m_oneLine[entry.first]) {
            // FitTextBox may have set the upper and lower margins to 0 for an earlier text.
            label->m_margins = CRect(kTextBoxMargin, kTextBoxMargin, kTextBoxMargin, kTextBoxMargin);
            FitTextBox(*label);
            continue;
        }
        // Undoes the wrapping an earlier, longer text may have needed.
        label->SetMultiline(false);
        const RECT place = RectIn(label->m_hWnd, m_dialog);
        const int needed = TextWidth(label->m_hWnd) + 2;
        if (needed <= place.right - place.left)
            continue;
        // The list that begins just right of the label on its row.
        CWnd* list = nullptr;
        RECT listPlace = {};
        for (auto& other : m_controls) {
            wchar_t name[16] = {};
            ::GetClassNameW(other.second->m_hWnd, name, 16);
            const RECT r = RectIn(other.second->m_hWnd, m_dialog);
            // The list must share some height with the label and begin between 2 pixels inside its
            // right edge and 12 pixels beyond it.
            if (lstrcmpiW(name, L"ComboBox") == 0 && r.top < place.bottom && r.bottom > place.top &&
                r.left >= place.right - 2 && r.left - place.right <= 12) {
                list = other.second.get();
                listPlace = r;
            }
        }
        // With a label from 10 to 90, a text needing 100 and a list from 96 to 300, the gap is 6
        // and the list would start at 10 + 100 + 6 = 116. The 184 pixels left are enough, so the
        // label widens and the list moves. A list ending at 210 would keep only 94, less than
        // kListMinWidth, so the label wraps instead.
        const int gap = listPlace.left - place.right;
        const int listLeft = place.left + needed + gap;
        if (list == nullptr || listPlace.right - listLeft < kListMinWidth) {
            label->SetMultiline(true);
            FitTextBox(*label);
            continue;
        }
        // The width taken from the list is not given back when a shorter text follows; Reset
        // restores both places.
        label->SetWindowPos(nullptr, place.left, place.top, needed, place.bottom - place.top,
                            SWP_NOZORDER | SWP_NOACTIVATE);
        RECT dropped = {};
        ::SendMessageW(list->m_hWnd, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
        // A drop-down list is placed with the height of its open list; only its left edge moves.
        list->SetWindowPos(nullptr, listLeft, listPlace.top, listPlace.right - listLeft, dropped.bottom - dropped.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

namespace {

// The height the text needs in the font at the width, margins included.
int TextHeight(const CStaticColorEx& box, HFONT font, int width, const wchar_t* text, int length)
{
    HDC dc = ::GetDC(box.m_hWnd);
    HGDIOBJ old = ::SelectObject(dc, font);
    // DT_CALCRECT draws nothing: it breaks the lines at this width and moves the bottom down to
    // the end of the last one.
    RECT needed = {0, 0, width, 0};
    // As the box draws it.
    ::DrawTextW(dc, text, length, &needed,
                (box.m_textFormat & ~static_cast<UINT>(DT_VCENTER)) | DT_WORDBREAK | DT_EXTERNALLEADING |
                    DT_EDITCONTROL | DT_CALCRECT);
    ::SelectObject(dc, old);
    ::ReleaseDC(box.m_hWnd, dc);
    return needed.bottom + box.m_margins.top + box.m_margins.bottom;
}

}  // namespace

void CWizardPage::FitTextBox(CStaticColorEx& box)
{
    // A text of more lines than its box shows grows the box down, up to the
    // control below it; where that is not enough, its face gets smaller, a
    // point at a time, down to three points less.
    const RECT place = RectIn(box.m_hWnd, m_dialog);
    // Only the side margins count here; TextHeight adds the upper and lower ones to its result.
    const int width = place.right - place.left - box.m_margins.left - box.m_margins.right;
    wchar_t text[1024] = {};
    const int length = ::GetWindowTextW(box.m_hWnd, text, 1024);
    if (width <= 0 || length == 0)
        return;
    HFONT font = reinterpret_cast<HFONT>(::SendMessageW(box.m_hWnd, WM_GETFONT, 0, 0));
    const int height = TextHeight(box, font, width, text, length);
    if (height <= place.bottom - place.top)
        return;
    // The bottom edge the box would like, lowered to 2 pixels above the nearest control below that
    // shares some of its width. A box from 100 to 130 whose text needs 58 wants 158; a control at
    // 150 cuts that to 148. Hidden controls count as well, since only the existence of their
    // window is tested.
    int limit = place.top + height;
    for (auto& other : m_controls) {
        if (other.second.get() == &box || !::IsWindow(other.second->m_hWnd))
            continue;
        const RECT r = RectIn(other.second->m_hWnd, m_dialog);
        if (r.left < place.right && r.right > place.left && r.top >= place.bottom - 1 && r.top - 2 < limit)
            limit = r.top - 2;
    }
    if (limit > place.bottom)
        box.SetWindowPos(nullptr, 0, 0, place.right - place.left, limit - place.top,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    // The box never shrinks: a control directly below can put limit above the present bottom edge,
    // and then the old height counts. In the example the room is 48.
    const int room = (limit > place.bottom ? limit : place.bottom) - place.top;
    if (height <= room)
        return;
    // A box too low for its lines with its margins gives up the margins
    // above and below before its face gets smaller.
    if (height - box.m_margins.top - box.m_margins.bottom <= room) {
        box.m_margins.top = box.m_margins.bottom = 0;
        return;
    }
    LOGFONTW face = {};
    if (font == nullptr || ::GetObjectW(font, sizeof(face), &face) == 0)
        return;
    const LONG step = face.lfHeight < 0 ? 1 : -1;  // a point smaller, whichever way the height is given
    // A height of -16 is tried as -15, -14 and -13, one of 20 as 19, 18 and 17. The third size is
    // used whether or not the text fits.
    for (int smaller = 1; smaller <= 3; ++smaller) {
        face.lfHeight += step;
        std::unique_ptr<CFont> fitted(new CFont);
        if (!fitted->CreateFontIndirect(&face))
            return;
        if (TextHeight(box, *fitted, width, text, length) <= room || smaller == 3) {
            box.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(static_cast<HFONT>(*fitted)), TRUE);
            // WM_SETFONT does not hand the font over to the window, so the page must keep it as
            // long as the label uses it.
            m_fittedFonts.push_back(std::move(fitted));
            return;
        }
    }
}

// The windows are destroyed while their objects still exist. m_textFonts keeps its entries, so
// FitLabels has to allow for ids without a control.
void CWizardPage::DestroyControls()
{
    for (auto& control : m_controls)
        control.second->DestroyWindow();
    m_controls.clear();
}

// Null for an id this page does not have, and for every id once DestroyControls has run.
HWND CWizardPage::Item(int id) const
{
    CWnd* control = Control(id);
    return control != nullptr ? control->m_hWnd : nullptr;
}

CWnd* CWizardPage::Control(int id) const
{
    auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second.get() : nullptr;
}

// Gives each page code the same starting point: all controls in their layout places and hidden,
// whatever the previous code moved or widened. Nothing is visible until Show or ShowItem follows.
void CWizardPage::Reset(int code)
{
    m_code = code;
    for (auto& control : m_controls) {
        const RECT rect = ItemRect(control.first);
        // Buttons are moved but keep their size, which SizeToImage may have set; the layout's
        // rectangle would undo it.
        if (dynamic_cast<CGdipButtonStyle*>(control.second.get()) != nullptr)
            control.second->SetWindowPos(nullptr, rect.left, rect.top, 0, 0,
                                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        else
            control.second->SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left,
                                         rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    }
    FitLabels();
}

void CWizardPage::Show(std::initializer_list<int> ids)
{
    for (int id : ids)
        ShowItem(id, true);
}

void CWizardPage::ShowItem(int id, bool show)
{
    // SW_SHOWNA shows the control without activating it. An id the page lacks is ignored.
    if (CWnd* control = Control(id))
        control->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
}

void CWizardPage::SetText(int id, int textId)
{
    SetText(id, LoadWizardString(textId));
}

void CWizardPage::SetText(int id, const wchar_t* text)
{
    CWnd* control = Control(id);
    if (control == nullptr)
        return;
    // Labels need a new fit after each text; other controls, such as buttons and the check box,
    // just take it as their window text.
    if (auto* label = dynamic_cast<CStaticColorEx*>(control)) {
        label->SetText(text);
        FitLabels();
    } else {
        control->SetWindowText(text);
    }
}

void CWizardPage::Highlight(int id, bool on)
{
    if (auto* label = dynamic_cast<CStaticColorEx*>(Control(id))) {
        if (on)
            label->SetBackground(CStaticColorEx::ShapeFill, kHighlightColour, CLR_NONE);
        else
            label->SetBackground(CStaticColorEx::ShapeNone, CLR_NONE, CLR_NONE);
        // With ShapeNone the label has no fill of its own, so the dialog's area behind it is
        // painted again too.
        RedrawParentArea(label->m_hWnd);
    }
}

// Gives a control the place and size of another layout entry until the next Reset. layoutId must
// be in the layout, or the control shrinks to nothing at 0, 0.
void CWizardPage::PlaceAt(int id, int layoutId)
{
    if (CWnd* control = Control(id)) {
        const RECT rect = ItemRect(layoutId);
        control->SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                              SWP_NOZORDER | SWP_NOACTIVATE);
    }
    FitLabels();
}

// Moves texts to the places the skin gives them for this page and code. An id without a placement,
// or with an empty one, stays where it is. The dialog must be set, so CreateControls has to come
// first.
void CWizardPage::PlaceTexts(SkinPage page, int code, std::initializer_list<int> ids)
{
    RECT client = {};
    ::GetClientRect(m_dialog, &client);
    for (int id : ids) {
        const SkinPlacement* placement = g_skinLayout.GetPlacement(page, code, id);
        CWnd* control = Control(id);
        if (placement == nullptr || control == nullptr)
            continue;
        const RECT rect = SkinLayoutTable::PlacementRect(*placement, client);
        if (rect.right > rect.left && rect.bottom > rect.top)
            control->SetWindowPos(nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                  SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Once at the end, when all neighbours have their final places.
    FitLabels();
}

// Returns the step the next button leads to, or 0 when the passed page has no such button;
// GoToNextStep goes nowhere on 0.
int CWizardPage::ShowPassed(const PassedPage& passed, int textId, int nextId)
{
    Highlight(textId, passed.highlighted);
    SetText(textId, passed.text);
    if (passed.nextText == 0)
        return 0;
    SetText(nextId, passed.nextText);
    ShowItem(nextId, true);
    return passed.nextStep;
}
