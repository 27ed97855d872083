// The chat text box: appended text keeps its sender's format as the rich
// edit control reads it back, indents do not add up, and an input box hands
// the entered line to its parent.
#include "foundation/RichEditText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A window that holds the boxes and takes the lines they hand over.
class CChatHost : public CWnd, public CChatTextTarget
{
public:
    // Filled side by side, one entry in each per call; the length is kept apart because the string
    // stored here ends at the first null, whatever length was passed.
    std::vector<std::wstring> lines;
    std::vector<int> lengths;

    void SendChatText(const wchar_t* text, int length) override
    {
        lines.push_back(text);
        lengths.push_back(length);
    }
};

// Starts from zeros, so fields without a parameter (character set, pitch, underline, strike-out)
// are 0 unless a test sets them; a face name is cut to LF_FACESIZE - 1 characters.
CTextFormatInfo Format(const wchar_t* face, LONG height, LONG weight, BYTE italic, COLORREF colour)
{
    CTextFormatInfo format = {};
    ::lstrcpynW(format.font.lfFaceName, face, LF_FACESIZE);
    format.font.lfHeight = height;
    format.font.lfWeight = weight;
    format.font.lfItalic = italic;
    format.colour = colour;
    return format;
}

// expectedTwips is the height without its sign times 1440 / pixelsPerInch: -12 at 96 gives 180, at
// 120 it gives 144. bold is expected from weight 700 on, so 600 stays plain.
struct CharFormatCase {
    const char* name;
    LONG height;
    int pixelsPerInch;
    LONG weight;
    LONG expectedTwips;
    bool bold;
};

class CharFormatFromBlock : public ::testing::TestWithParam<CharFormatCase> {};

TEST_P(CharFormatFromBlock, SizeInTwipsAndBoldFromTheWeight)
{
    const CharFormatCase& c = GetParam();
    CTextFormatInfo block = Format(L"Tahoma", c.height, c.weight, 0, RGB(1, 2, 3));
    block.font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    block.font.lfCharSet = HANGUL_CHARSET;
    const CHARFORMATW chars = CRichEditText::MakeCharFormat(block, c.pixelsPerInch);
    EXPECT_EQ(sizeof(CHARFORMATW), chars.cbSize);
    // The mask names the members the control is to apply, so an exact match also catches one that
    // is set by mistake.
    EXPECT_EQ(0xE000000Fu, chars.dwMask);
    EXPECT_EQ(c.expectedTwips, chars.yHeight);
    EXPECT_EQ(c.bold, (chars.dwEffects & CFE_BOLD) != 0);
    // With CFE_AUTOCOLOR set the control would use the system text colour and ignore crTextColor.
    EXPECT_EQ(0u, chars.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(RGB(1, 2, 3), chars.crTextColor);
    EXPECT_EQ(VARIABLE_PITCH | FF_SWISS, chars.bPitchAndFamily);
    EXPECT_EQ(0, chars.bCharSet) << "the character set is not carried";
    EXPECT_STREQ(L"Tahoma", chars.szFaceName);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, CharFormatFromBlock,
    ::testing::Values(CharFormatCase{"NinePointsAt96", -12, 96, FW_NORMAL, 180, false},
                      CharFormatCase{"SameHeightAt120", -12, 120, FW_NORMAL, 144, false},
                      CharFormatCase{"PositiveHeight", 16, 96, FW_NORMAL, 240, false},
                      CharFormatCase{"TruncatedTowardsZero", -13, 120, FW_NORMAL, 156, false},
                      CharFormatCase{"SemiboldIsNotBold", -12, 96, 600, 180, false},
                      CharFormatCase{"BoldFrom700", -12, 96, FW_BOLD, 180, true},
                      CharFormatCase{"HeavyIsBold", -12, 96, FW_HEAVY, 180, true}),
    [](const ::testing::TestParamInfo<CharFormatCase>& info) { return info.param.name; });

TEST(CharFormatFromBlockEffects, ItalicUnderlineAndStrikeOutFromTheFont)
{
    CTextFormatInfo block = Format(L"Arial", -12, FW_NORMAL, TRUE, 0);
    block.font.lfUnderline = TRUE;
    block.font.lfStrikeOut = TRUE;
    const CHARFORMATW chars = CRichEditText::MakeCharFormat(block, 96);
    EXPECT_EQ(DWORD(CFE_ITALIC | CFE_UNDERLINE | CFE_STRIKEOUT), chars.dwEffects);
}

// The boxes are locals of the test bodies and m_host is a fixture member, so each box goes before
// its parent window does.
class ChatBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_host.CreateEx(0, nullptr, L"chat", WS_POPUP | WS_VISIBLE, CRect(30, 30, 430, 330), nullptr, 0));
    }
    void Create(CRichEditText& box, UINT id)
    {
        ASSERT_TRUE(box.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL,
                               CRect(0, 0, 400, 140), &m_host, id));
    }
    // The character format of characters [start, end).
    static CHARFORMATW FormatOf(CRichEditText& box, long start, long end)
    {
        // Reading a format means selecting the range, and the selection stays there afterwards.
        box.SetSel(start, end);
        CHARFORMATW chars = {};
        box.GetSelectionCharFormat(chars);
        return chars;
    }
    static LONG StartIndentAtEnd(CRichEditText& box)
    {
        const long end = box.GetWindowTextLength();
        box.SetSel(end, end);
        PARAFORMAT2 paragraph = {};
        // The size of the shorter PARAFORMAT asks the control for that part alone; dxStartIndent
        // lies inside it.
        paragraph.cbSize = sizeof(PARAFORMAT);
        box.GetParaFormat(paragraph);
        return paragraph.dxStartIndent;
    }
    static std::wstring TextOf(CRichEditText& box)
    {
        CStringW text;
        box.GetWindowText(text);
        return static_cast<const wchar_t*>(text);
    }

    CChatHost m_host;
};

TEST_F(ChatBoxTest, AppendedTextReadsBackInItsSendersFormat)
{
    CRichEditText view(1);
    Create(view, 4098);
    const CTextFormatInfo own = Format(L"Arial", -16, FW_BOLD, TRUE, RGB(10, 120, 200));
    const CTextFormatInfo other = Format(L"Courier New", -12, FW_NORMAL, FALSE, RGB(112, 112, 112));
    view.AppendText(own, 0, L"first line\r\n");
    view.AppendText(other, 100, L"second");

    const CHARFORMATW first = FormatOf(view, 0, 5);
    EXPECT_STREQ(L"Arial", first.szFaceName);
    // 16 pixels at 96 per inch are 16 * 1440 / 96 = 240 twips; the 12 of the other format are 180.
    EXPECT_EQ(240, first.yHeight);
    EXPECT_EQ(RGB(10, 120, 200), first.crTextColor);
    EXPECT_EQ(DWORD(CFE_BOLD | CFE_ITALIC), first.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_AUTOCOLOR));

    const long end = view.GetWindowTextLength();
    // The control counts the line break as one position: ten characters of text, then the break at
    // 10, so the second text starts at 11 and ends before 17.
    const CHARFORMATW second = FormatOf(view, 11, 17);
    EXPECT_STREQ(L"Courier New", second.szFaceName);
    EXPECT_EQ(180, second.yHeight);
    EXPECT_EQ(RGB(112, 112, 112), second.crTextColor);
    EXPECT_EQ(0u, second.dwEffects & (CFE_BOLD | CFE_ITALIC));
    EXPECT_LE(17, end);

    long start = 0, stop = 0;
    // FormatOf has left "second" selected; the text compared at the end of this test shows that
    // the append goes behind it and does not replace it.
    view.AppendText(own, 0, L"!");
    view.GetSel(start, stop);
    EXPECT_EQ(start, stop) << "the caret ends after the appended text";
    EXPECT_EQ(L"first line\r\nsecond!", TextOf(view));
}

TEST_F(ChatBoxTest, IndentsDoNotAddUp)
{
    CRichEditText view(1);
    Create(view, 4098);
    const CTextFormatInfo format = Format(L"Arial", -12, FW_NORMAL, FALSE, 0);
    view.AppendText(format, 100, L"own words");
    // Both pieces land in one paragraph, so an indent added to the existing one would read 200
    // here.
    view.AppendText(format, 100, L" and more");
    EXPECT_EQ(100, StartIndentAtEnd(view));
    // The break opens a new paragraph, which would take over the 100 if the append did not set its
    // own indent.
    view.AppendText(format, 0, L"\r\nreceived");
    EXPECT_EQ(0, StartIndentAtEnd(view));
}

TEST_F(ChatBoxTest, OwnFormatIsTheDefaultFormatAndTheOtherIsOnlyKept)
{
    CRichEditText input(0);
    Create(input, 4099);
    const CTextFormatInfo own = Format(L"Arial", -16, FW_NORMAL, FALSE, RGB(200, 0, 0));
    input.SetTextFormat(own.font, own.colour);
    // Changes the colour alone: the face and the 240 twips from SetTextFormat must survive it.
    input.SetTextColor(RGB(0, 150, 0));
    CHARFORMATW chars = {};
    input.GetDefaultCharFormat(chars);
    EXPECT_STREQ(L"Arial", chars.szFaceName);
    EXPECT_EQ(240, chars.yHeight);
    EXPECT_EQ(RGB(0, 150, 0), chars.crTextColor);

    const CTextFormatInfo other = Format(L"Courier New", -12, FW_NORMAL, FALSE, RGB(1, 1, 1));
    input.SetOtherTextFormat(other.font, other.colour);
    input.SetOtherTextColor(RGB(2, 2, 2));
    EXPECT_EQ(RGB(2, 2, 2), input.GetOtherTextFormat().colour);
    EXPECT_STREQ(L"Courier New", input.GetOtherTextFormat().font.lfFaceName);
    input.GetDefaultCharFormat(chars);
    EXPECT_STREQ(L"Arial", chars.szFaceName) << "the other format is never applied";
}

// inputFlag 0 makes an entry box that reacts to Enter, 1 a conversation view that ignores it. An
// empty entry box is cleared but hands nothing over.
struct EnterCase {
    const char* name;
    int inputFlag;
    size_t typed;          // characters in the box when Enter is released
    bool handedOver;
    size_t expectedLength;
    bool cleared;
};

class ChatBoxEnter : public ChatBoxTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(ChatBoxEnter, EnterHandsTheTypedTextToTheParent)
{
    const EnterCase& c = GetParam();
    CRichEditText box(c.inputFlag);
    Create(box, 4099);
    std::wstring typed;
    // Cycling letters make the text depend on the position: the last of 999 characters, index 998,
    // is 'k', as 998 % 26 is 10.
    for (size_t i = 0; i < c.typed; ++i)
        typed += wchar_t(L'a' + i % 26);
    // Above the longest case of 1500, so that the cut at 999 can only come from the box's own
    // handling of Enter.
    box.SendMessage(EM_EXLIMITTEXT, 0, 4000);
    box.SetWindowText(typed.c_str());

    // Only the release is sent, so no line break enters the text; SendMessage returns after the
    // handler has run, and the results can be checked at once.
    box.SendMessage(WM_KEYUP, VK_RETURN, 0xC01C0001);
    ASSERT_EQ(c.handedOver ? 1u : 0u, m_host.lines.size());
    if (c.handedOver) {
        EXPECT_EQ(int(c.expectedLength), m_host.lengths[0]);
        EXPECT_EQ(typed.substr(0, c.expectedLength), m_host.lines[0]);
    }
    EXPECT_EQ(c.cleared ? std::wstring() : typed, TextOf(box));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ChatBoxEnter,
    ::testing::Values(EnterCase{"Line", 0, 5, true, 5, true},
                      EnterCase{"EmptyBoxSendsNothingButClears", 0, 0, false, 0, true},
                      EnterCase{"LongTextIsCutAt999", 0, 1500, true, 999, true},
                      EnterCase{"ConversationViewKeepsItsText", 1, 5, false, 0, false}),
    [](const ::testing::TestParamInfo<EnterCase>& info) { return info.param.name; });

TEST_F(ChatBoxTest, TypedLineArrivesThroughTheKeyboardMessages)
{
    CRichEditText box(0);
    Create(box, 4099);
    ::SetFocus(box.m_hWnd);
    // Characters are posted ready-made because the loop below does not call TranslateMessage,
    // which would otherwise derive them from key messages.
    for (const wchar_t* p = L"hi there"; *p; ++p)
        box.PostMessage(WM_CHAR, *p, 1);
    box.PostMessage(WM_KEYDOWN, VK_RETURN, 0x001C0001);
    box.PostMessage(WM_CHAR, L'\r', 0x001C0001);
    box.PostMessage(WM_KEYUP, VK_RETURN, 0xC01C0001);
    MSG msg;
    // Drains the queue and ends when nothing is left, so the posted keys have been handled before
    // the checks below.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&msg);
    ASSERT_EQ(1u, m_host.lines.size());
    // The multi-line box has taken the line break before the key is released.
    EXPECT_EQ(L"hi there\r\n", m_host.lines[0]);
    EXPECT_EQ(L"", TextOf(box));
}

TEST_F(ChatBoxTest, OtherKeysHandNothingOver)
{
    CRichEditText box(0);
    Create(box, 4099);
    box.SetWindowText(L"hello");
    box.SendMessage(WM_KEYUP, 'A', 0xC01E0001);
    EXPECT_TRUE(m_host.lines.empty());
    EXPECT_EQ(L"hello", TextOf(box));
}

TEST_F(ChatBoxTest, LinksAreDetected)
{
    CRichEditText view(1);
    Create(view, 4098);
    EXPECT_TRUE(view.SendMessage(EM_GETAUTOURLDETECT));
    view.AppendText(Format(L"Arial", -12, FW_NORMAL, FALSE, 0), 0, L"see http://example.com/x now");
    // Positions 6 to 11 lie wholly inside the address, which starts at 4; 0 to 2 are the word
    // before it.
    const CHARFORMATW link = FormatOf(view, 6, 12);
    EXPECT_TRUE(link.dwEffects & CFE_LINK);
    const CHARFORMATW plain = FormatOf(view, 0, 3);
    EXPECT_FALSE(plain.dwEffects & CFE_LINK);
}

} // namespace
