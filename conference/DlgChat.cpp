/*
 * Runs a chat pane fed from two sides: lines the user enters and records the relay delivers.
 * SendChatText shows a line, then packs it with the input box's format and hands it to the relay.
 * Incoming data enters at OnChatPacket, travels as a posted WM_CHAT_RECORD, and OnMessage passes
 * it to OnChatReceived, which checks the room and appends the text. The threads meet at the locked
 * window handle in ChatReceiver. OnCreate sets that handle, OnInitDialog registers the callback
 * once both boxes exist, and OnDestroy undoes both before it frees the buttons.
 */
#include "conference/DlgChat.h"

#include <commdlg.h>

#include <memory>
#include <vector>

#include "classlib/Sync.h"
#include "conference/MngrConfce.h"
#include "conference/MngrLoggedInUserList.h"
#include "foundation/AppGlobals.h"
#include "foundation/LoadResString.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "media/bindings/ModuleStarter.h"
#include "media/proxy/RelayPacket.h"
#include "resources/resource.h"

namespace {

const COLORREF kSystemColour = RGB(112, 112, 112);
// A twip is a twentieth of a point, so message text sits 5 points in, while speaker lines are
// appended with an indent of 0.
const int kTextIndent = 100;  // twips
// Caps what the user can type or paste, through EM_EXLIMITTEXT; SendChatText itself puts no such
// limit on the text it is given.
const int kInputBoxLimit = 500;

// A record on its way from the relay's receive thread to the dialog.
struct ChatDelivery {
    wchar_t senderId[CHAT_ID_UNITS];
    std::vector<uint8_t> bytes;
};

// The dialog window that received records are posted to, null while there
// is none; the relay's receive thread reads it, the UI thread sets it.
struct ChatReceiver {
    CCriticalSection lock;  // guards window
    HWND window = nullptr;
};

// One instance serves the whole process, so a single window receives records at a time, and a
// later SetReceiver call replaces the earlier window. The static is built on first use, which the
// language makes safe even if two threads get here together.
ChatReceiver& Receiver()
{
    static ChatReceiver receiver;
    return receiver;
}

// Taking the lock makes this wait for a post that is under way in OnChatPacket. After
// SetReceiver(nullptr) returns, whatever was posted is already in the queue and nothing more
// follows.
void SetReceiver(HWND window)
{
    ChatReceiver& receiver = Receiver();
    CCriticalSectionLock hold(receiver.lock);
    receiver.window = window;
}

// The relay's sender as UTF-16, at most 49 characters, else empty.
void SenderToWide(const char* senderId, wchar_t (&wide)[CHAT_ID_UNITS])
{
    ZeroMemory(wide, sizeof(wide));
    if (senderId == nullptr)
        return;
    int bytes = 0;
    // The scan stops after four bytes per unit of the target, so an id without a terminator is not
    // read further. Reaching that bound counts as no id, as does an empty one.
    while (bytes < 4 * CHAT_ID_UNITS && senderId[bytes] != '\0')
        ++bytes;
    if (bytes == 0 || bytes >= 4 * CHAT_ID_UNITS)
        return;
    // One unit is held back, so the zero written above stays as the terminator. If the id does not
    // fit, the conversion fails and may leave part of it behind, hence the second clearing.
    if (::MultiByteToWideChar(CP_ACP, 0, senderId, bytes, wide, CHAT_ID_UNITS - 1) == 0)
        ZeroMemory(wide, sizeof(wide));
}

// Goes through a byte block because the record's format and the rich edit's format are different
// types with the same layout size. If CTextFormatInfo ever changes size, the build stops here
// instead of shifting the fields on the wire.
CTextFormatInfo ToTextFormat(const ChatFormat& format)
{
    static_assert(sizeof(CTextFormatInfo) == CHAT_FORMAT_BYTES, "the chat record carries the text format block");
    CTextFormatInfo info;
    uint8_t block[CHAT_FORMAT_BYTES];
    WriteChatFormat(format, block);
    memcpy(&info, block, sizeof(info));
    return info;
}

ChatFormat FromTextFormat(const CTextFormatInfo& info)
{
    return ReadChatFormat(reinterpret_cast<const uint8_t*>(&info));
}

// Takes the length explicitly, so the text need not be terminated. The cast relies on wchar_t
// being two bytes wide, as it is on Windows.
std::u16string ToU16(const wchar_t* text, size_t length)
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 text");
    return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

CStringW SkinPath(unsigned stringId)
{
    return GetModuleFolderText() + g_strSkinFolder + LoadResString(stringId);
}

}  // namespace

CDlgChat::CDlgChat(CWnd* parent)
    : CDlgSkin(IDD_DLGCHAT, parent), m_fontButton(nullptr), m_colourButton(nullptr), m_chatBox(1), m_inputBox(0),
      m_systemFormat(), m_customColours()
{
}

// The window has to go while the object is still a CDlgChat, so that WM_DESTROY reaches this
// class's OnMessage and runs OnDestroy. That frees the buttons and nulls the pointers, which makes
// the deletes below harmless; they matter when no window is left to destroy.
CDlgChat::~CDlgChat()
{
    if (m_hWnd != nullptr)
        DestroyWindow();
    delete m_fontButton;
    delete m_colourButton;
}

BOOL CDlgChat::CreateChat(CWnd* conferenceWindow)
{
    return Create(IDD_DLGCHAT, conferenceWindow);
}

int CDlgChat::CurrentRoom() const
{
    return g_mngrConfce.IsInRoom() ? g_mngrConfce.GetRoom() : 0;
}

// Everything but the left and top edges of the boxes is measured from the bottom right corner, so
// a resize stretches the chat box and carries the rest along. For uiType 2 and 400 by 300, the
// font button is at (266, 239), the chat box spans y 32 to 238 and the input box y 265 to 299. Any
// other uiType gives (335, 243), 32 to 237 and 270 to 295.
CDlgChat::Layout CDlgChat::LayoutFor(int uiType, int cx, int cy)
{
    Layout layout;
    if (uiType == 2) {
        layout.font = {cx - 134, cy - 61};
        layout.colour = {cx - 67, cy - 61};
        layout.chatBox = {1, 32, cx - 1, cy - 62};
        layout.inputBox = {1, cy - 35, cx - 1, cy - 1};
    } else {
        layout.font = {cx - 65, cy - 57};
        layout.colour = {cx - 35, cy - 57};
        layout.chatBox = {1, 32, cx - 1, cy - 63};
        layout.inputBox = {1, cy - 30, cx - 1, cy - 5};
    }
    return layout;
}

bool CDlgChat::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = OnCreate();
        // A result of -1 makes Windows abandon the creation, so it is returned at once and the
        // base class does not get to handle the message. On success the base class still sees
        // WM_CREATE.
        if (result == -1)
            return true;
        break;
    case WM_DESTROY:
        OnDestroy();
        break;
    case WM_SIZE:
        OnSize(LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_CHAT_RECORD: {
        // Ownership comes back from the message here, so the record is freed on leaving this
        // block, also when OnChatReceived drops it.
        std::unique_ptr<ChatDelivery> delivery(reinterpret_cast<ChatDelivery*>(lParam));
        OnChatReceived(delivery->senderId, delivery->bytes.data(), unsigned(delivery->bytes.size()));
        result = 0;
        return true;
    }
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CHAT_FONT) {
            OnFontButton();
            result = 0;
            return true;
        }
        if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_CHAT_COLOUR) {
            OnColourButton();
            result = 0;
            return true;
        }
        break;
    }
    return CDlgSkin::OnMessage(message, wParam, lParam, result);
}

int CDlgChat::OnCreate()
{
    SetReceiver(m_hWnd);

    // Eight frame pieces of a 234 by 233 image as left, top, right, bottom: the middles of the
    // top, bottom, left and right edges, then the four corners. The centre, x 82 to 208 and y 74
    // to 140, belongs to no piece. Neighbouring pieces share their coordinates, so changing one
    // edge means changing the pieces beside it.
    const RECT pieces[8] = {{82, 0, 208, 74},   {82, 140, 208, 233}, {0, 74, 82, 140},   {208, 74, 234, 140},
                            {0, 0, 82, 74},     {208, 0, 234, 74},   {0, 140, 82, 233},  {208, 140, 234, 233}};
    for (int i = 0; i < 8; ++i)
        m_bitmapMap.SetRect(i, pieces[i].left, pieces[i].top, pieces[i].right, pieces[i].bottom);
    SetBackgroundImage(SkinPath(IDS_SKIN_CHAT), SkinFrame, 0);

    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    m_fontButton = new CBtnSkin;
    m_colourButton = new CBtnSkin;
    const POINT origin = {0, 0};
    if (!m_fontButton->CreateFromFile(style, origin, SkinPath(IDS_BUTTON_FONT), 4, TRUE, 0, this, IDC_CHAT_FONT) ||
        !m_colourButton->CreateFromFile(style, origin, SkinPath(IDS_BUTTON_COLOR), 4, TRUE, 0, this,
                                        IDC_CHAT_COLOUR)) {
        LogWriteln(0, L"CDlgChat::OnCreate : the font or colour button image could not be loaded");
        // Nothing may be posted to a window whose creation is about to fail. The button objects
        // stay in their members, to be deleted by OnDestroy or the destructor.
        SetReceiver(nullptr);
        return -1;
    }
    m_fontButton->ShowWindow(SW_SHOW);
    m_colourButton->ShowWindow(SW_SHOW);
    return 0;
}

BOOL CDlgChat::OnInitDialog()
{
    CDlgSkin::OnInitDialog();
    const RECT empty = {0, 0, 0, 0};
    // Both boxes start with an empty rectangle; the OnSize call at the end of this method gives
    // them their place.
    m_chatBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, empty, this,
                     IDC_CHAT_BOX);
    m_inputBox.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL, empty, this,
                      IDC_CHAT_INPUT);
    m_inputBox.SendMessage(EM_EXLIMITTEXT, 0, kInputBoxLimit);

    LOGFONTW font = {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    m_systemFormat.font = font;
    m_systemFormat.colour = kSystemColour;
    for (CRichEditText* box : {&m_chatBox, &m_inputBox}) {
        box->SetTextFormat(font, kSystemColour);
        box->SetOtherTextFormat(font, kSystemColour);
    }
    // Registered only after both boxes exist and have their formats, since from here on the
    // relay's thread may post records.
    GetModuleStarter().ProxySetCallback(dfUPROXY_CH_CHAT, reinterpret_cast<void*>(&CDlgChat::OnChatPacket));

    CRect client;
    GetClientRect(&client);
    OnSize(client.Width(), client.Height());
    return TRUE;
}

void CDlgChat::OnDestroy()
{
    // No record is posted here from now on; once the registration is gone no
    // callback still runs; what was posted before is freed.
    SetReceiver(nullptr);
    GetModuleStarter().ProxySetCallback(dfUPROXY_CH_CHAT, nullptr);
    MSG message;
    while (::PeekMessageW(&message, m_hWnd, WM_CHAT_RECORD, WM_CHAT_RECORD, PM_REMOVE))
        delete reinterpret_cast<ChatDelivery*>(message.lParam);
    if (m_fontButton != nullptr && m_fontButton->m_hWnd != nullptr)
        m_fontButton->DestroyWindow();
    if (m_colourButton != nullptr && m_colourButton->m_hWnd != nullptr)
        m_colourButton->DestroyWindow();
    delete m_fontButton;
    delete m_colourButton;
    m_fontButton = nullptr;
    m_colourButton = nullptr;
}

void CDlgChat::OnSize(int cx, int cy)
{
    const Layout layout = LayoutFor(static_cast<int>(g_nUiType), cx, cy);
    // Each control paints itself anew where it goes: the bits the system
    // carries over are what the dialog's surface showed at the old place,
    // and the buttons, moved first, land on the input box's old place (a
    // taller chat showed their lower edge inside the input box).
    const UINT move = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS;
    // WM_SIZE can arrive before OnInitDialog has made the boxes or after a button is gone, so each
    // control is tested before it is moved.
    if (m_fontButton != nullptr && m_fontButton->m_hWnd != nullptr)
        m_fontButton->SetWindowPos(nullptr, layout.font.x, layout.font.y, 0, 0, move | SWP_NOSIZE);
    if (m_colourButton != nullptr && m_colourButton->m_hWnd != nullptr)
        m_colourButton->SetWindowPos(nullptr, layout.colour.x, layout.colour.y, 0, 0, move | SWP_NOSIZE);
    const RECT& c = layout.chatBox;
    const RECT& i = layout.inputBox;
    if (m_chatBox.m_hWnd != nullptr)
        m_chatBox.SetWindowPos(nullptr, c.left, c.top, c.right - c.left, c.bottom - c.top, move);
    if (m_inputBox.m_hWnd != nullptr)
        m_inputBox.SetWindowPos(nullptr, i.left, i.top, i.right - i.left, i.bottom - i.top, move);
}

void CDlgChat::SetChatFont(const LOGFONTW& font)
{
    m_inputBox.SetTextFont(font);
    m_chatBox.SetTextFont(font);
}

void CDlgChat::SetChatColour(COLORREF colour)
{
    m_inputBox.SetTextColor(colour);
    m_chatBox.SetTextColor(colour);
}

void CDlgChat::OnFontButton()
{
    LOGFONTW font = m_inputBox.GetTextFormat().font;
    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = m_hWnd;
    choose.lpLogFont = &font;
    choose.Flags = CF_SCREENFONTS | CF_PRINTERFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
    choose.rgbColors = m_inputBox.GetTextFormat().colour;
    if (::ChooseFontW(&choose))
        SetChatFont(font);
}

void CDlgChat::OnColourButton()
{
    CHOOSECOLORW choose = {};
    choose.lStructSize = sizeof(choose);
    choose.hwndOwner = m_hWnd;
    choose.rgbResult = m_inputBox.GetTextFormat().colour;
    // The array is a member because the dialog writes the user's custom colours back into it; they
    // are thus offered again the next time it opens.
    choose.lpCustColors = m_customColours;
    choose.Flags = CC_RGBINIT;
    if (::ChooseColorW(&choose))
        SetChatColour(choose.rgbResult);
}

void CDlgChat::AppendSpeaker(const wchar_t* name)
{
    CStringW line;
    line.Format(LoadResString(IDS_CHAT_SAYS), name);
    m_chatBox.AppendText(m_systemFormat, 0, line);
    AppendLineBreak();
}

void CDlgChat::AppendLineBreak()
{
    m_chatBox.AppendText(m_systemFormat, 0, L"\r\n");
}

void CDlgChat::SendChatText(const wchar_t* text, int length)
{
    if (m_chatBox.m_hWnd == nullptr || text == nullptr)
        return;
    size_t units = 0;
    // A negative length means up to the terminator; otherwise the count ends at the length or at a
    // zero, whichever comes first. "hi" with length 5 gives 2 units, with length 1 it gives 1.
    while ((length < 0 || units < size_t(length)) && text[units] != L'\0')
        ++units;
    const CStringW line(text, int(units));
    AppendSpeaker(g_strConfUserName);
    m_chatBox.AppendText(m_inputBox.GetTextFormat(), kTextIndent, line);
    AppendLineBreak();

    const int room = CurrentRoom();
    // Outside a room the line has been shown locally but is not sent.
    if (room == 0)
        return;
    std::vector<uint8_t> record = BuildChatRecord(room, ToU16(g_strConfUserId, size_t(g_strConfUserId.GetLength())),
                                                  FromTextFormat(m_inputBox.GetTextFormat()), ToU16(text, units));
    GetModuleStarter().ProxySendUDPPacket(dfUPROXY_CH_CHAT, reinterpret_cast<char*>(record.data()), int(record.size()));
}

void CDlgChat::AppendNotice(const wchar_t* text)
{
    if (m_chatBox.m_hWnd == nullptr || text == nullptr)
        return;
    AppendSpeaker(g_strConfUserName);
    m_chatBox.AppendText(m_inputBox.GetOtherTextFormat(), kTextIndent, text);
    AppendLineBreak();
}

int __stdcall CDlgChat::OnChatPacket(const char* senderId, const void* data, unsigned short length)
{
    if (data == nullptr || length == 0)
        return 1;
    std::unique_ptr<ChatDelivery> delivery(new ChatDelivery);
    SenderToWide(senderId, delivery->senderId);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // The relay's data is copied because the record is handled later, after this callback has
    // returned. ChatReceiveLength limits how much of it is taken.
    delivery->bytes.assign(bytes, bytes + ChatReceiveLength(length));

    ChatReceiver& receiver = Receiver();
    // Held across both the test and the post, so OnDestroy cannot clear the window in between. If
    // there is no window or the post fails, the pointer is not released and the record is freed on
    // return.
    CCriticalSectionLock hold(receiver.lock);
    // Posting never waits for the UI thread, so the relay's thread never stalls here.
    if (receiver.window != nullptr &&
        ::PostMessageW(receiver.window, WM_CHAT_RECORD, 0, reinterpret_cast<LPARAM>(delivery.get())))
        delivery.release();
    return 1;
}

void CDlgChat::OnChatReceived(const wchar_t* senderId, const void* data, unsigned length)
{
    ChatRecord record;
    const size_t kept = ChatReceiveLength(length);
    if (!ParseChatRecord(static_cast<const uint8_t*>(data), kept, record)) {
        LogWriteln(0, L"CDlgChat::OnChatReceived : a record of %u bytes is shorter than its header", length);
        return;
    }
    const int room = CurrentRoom();
    // Records of another room are dropped, and so are those still queued when the user has left:
    // with the user in room 7, a record for room 5 goes no further.
    if (room == 0 || record.room != room) {
        LogWriteln(0, L"CDlgChat::OnChatReceived : a record for room %d dropped in room %d", int(record.room), room);
        return;
    }
    if (m_chatBox.m_hWnd == nullptr)
        return;
    // A sender who is not in the logged-in list gets no speaker line, but the text is still shown.
    const CLoggedInUserInfo* sender = senderId != nullptr ? g_mngrLoggedInUserList.FindById(senderId) : nullptr;
    if (sender != nullptr)
        AppendSpeaker(sender->name);
    const std::wstring text(record.text.begin(), record.text.end());
    m_chatBox.AppendText(ToTextFormat(record.format), kTextIndent, text.c_str());
    AppendLineBreak();
}

CStringW CDlgChat::GetText() const
{
    CStringW text;
    m_chatBox.GetWindowText(text);
    return text;
}
