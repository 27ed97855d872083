// The camera settings and options dialogs, driven through their controls,
// and the option value tables.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "conference/DlgConfceEx.h"
#include "conference/DlgSetCamera.h"
#include "conference/DlgSetConfig.h"
#include "foundation/AppGlobals.h"
#include "foundation/AppUtils.h"
#include "foundation/OptionTables.h"
#include "brivant/BrivantApp.h"
#include "conference/WindowTestSupport.h"
#include "media/video/RuvoVideo.h"
#include "outside/vcam/VcamTestSupport.h"
#include "resources/resource.h"

using brivant_test::BoxRecorder;

namespace {

// One camera as a test describes it. Its position in FakeCameras::cameras is the library index
// that the dialog receives and that ends up in the stored device.
struct FakeCamera {
    std::wstring name;  // empty: the name cannot be read
    bool qel;
    std::vector<std::pair<int, int>> formats;
};

// A camera source held in memory. Calls that take a camera index check it with Valid first, so an
// index out of range gives 0 instead of reading past the vector.
class FakeCameras : public CCameraSource
{
public:
    std::vector<FakeCamera> cameras;

    int GetCount() override { return static_cast<int>(cameras.size()); }
    // Returns 0 and leaves name untouched for a bad index or an empty name. Otherwise at most 255
    // characters and the terminator are copied, so the caller's buffer must hold 256.
    int GetName(int camera, wchar_t* name) override
    {
        if (!Valid(camera) || cameras[camera].name.empty())
            return 0;
        lstrcpynW(name, cameras[camera].name.c_str(), 256);
        return 1;
    }
    int GetFormatCount(int camera) override { return Valid(camera) ? static_cast<int>(cameras[camera].formats.size()) : 0; }
    // Both the camera and the format index must be in range; otherwise the result is 0 and width
    // and height keep what the caller had in them.
    int GetFormat(int camera, int format, int& width, int& height) override
    {
        if (!Valid(camera) || format < 0 || format >= static_cast<int>(cameras[camera].formats.size()))
            return 0;
        width = cameras[camera].formats[format].first;
        height = cameras[camera].formats[format].second;
        return 1;
    }
    // && binds tighter than ?:, so the result is 1 for a valid index whose qel flag is set and 0
    // otherwise.
    int IsQelCamera(int camera) override { return Valid(camera) && cameras[camera].qel ? 1 : 0; }

private:
    bool Valid(int camera) const { return camera >= 0 && camera < static_cast<int>(cameras.size()); }
};

// Reads the texts in the order the list shows them, so a comparison with the result also checks
// the sorting. A failed count is CB_ERR (-1), which skips the loop and gives an empty vector.
std::vector<std::wstring> ComboEntries(HWND dialog, int id)
{
    HWND combo = GetDlgItem(dialog, id);
    std::vector<std::wstring> entries;
    int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // CB_GETLBTEXT takes no buffer size, so an entry must stay below 64 characters, terminator
        // not counted.
        wchar_t text[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        entries.push_back(text);
    }
    return entries;
}

// Zero-based position in the list, or CB_ERR (-1) when nothing is selected.
int ComboSelection(HWND dialog, int id)
{
    return static_cast<int>(SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0));
}

// The page's own visibility; the dialog itself is not shown in these tests.
bool Shown(HWND window)
{
    // IsWindowVisible also asks whether the parents are visible and would answer false for every
    // page of a dialog that is not shown, so the page's own style bit is read.
    return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Sends what a click on the button would send. SendMessageW returns after the dialog has handled
// it, so a test may check the outcome on the next line.
void Press(HWND dialog, int id)
{
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Keeps the program's store and UI type as they were before each test.
class SettingsTest : public ::testing::Test
{
protected:
    // Saves what the tests change before a test touches it; TearDown puts the same things back. A
    // new test that changes other global state has to extend both.
    void SetUp() override
    {
        // The options pages use sliders, whose window class must be registered before a dialog
        // that contains them is created.
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        m_locale = GetThreadLocale();
        // The tests compare box texts in English, so the thread runs in locale 1033 whatever the
        // machine's own is.
        SetThreadLocale(MAKELCID(1033, SORT_DEFAULT));
        m_camera = *theApp.m_config.GetCameraConfig();
        m_option = *theApp.m_config.GetOptionConfig();
        m_uiType = g_nUiType;
        m_group = g_strGroup;
        // The dialog's OK writes the machine's group, which the program reads
        // at its start: the machine keeps the value it had.
        DWORD bytes = sizeof(m_machineGroup);
        // bytes goes in as the size of the buffer. A result of 0 means the value was there; any
        // other result makes TearDown delete the value instead of writing one back.
        m_hadMachineGroup = RegReadValue(L"SOFTWARE\\Tamsell", L"Group", m_machineGroup, &bytes) == 0;
    }
    void TearDown() override
    {
        // The size is in bytes and includes the terminator: a group of "grp" is written as (3 + 1)
        // * 2 = 8 bytes.
        if (m_hadMachineGroup)
            RegWriteValue(L"SOFTWARE\\Tamsell", L"Group", m_machineGroup,
                          static_cast<DWORD>((wcslen(m_machineGroup) + 1) * sizeof(wchar_t)), REG_SZ);
        else
            RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tamsell", L"Group");
        *theApp.m_config.GetCameraConfig() = m_camera;
        *theApp.m_config.GetOptionConfig() = m_option;
        g_nUiType = m_uiType;
        g_strGroup = m_group;
        SetThreadLocale(m_locale);
    }

    // Sets the camera, size and rate the dialog is to find as stored. It has to run before Create,
    // since the dialog makes its first selections from these values. The casts keep 16 bits, so
    // arguments belong in 0..65535.
    void StoreCamera(int device, int width, int height, int frame)
    {
        CCameraConfig* camera = theApp.m_config.GetCameraConfig();
        camera->device = static_cast<unsigned short>(device);
        camera->width = static_cast<unsigned short>(width);
        camera->height = static_cast<unsigned short>(height);
        camera->frame = static_cast<unsigned short>(frame);
    }

    // Handed to the dialogs by address. As a member of the fixture it outlives a dialog that is
    // local to a test body. It starts empty, which the test without a camera relies on.
    FakeCameras m_cameras;

private:
    LCID m_locale;
    CCameraConfig m_camera;
    COptionConfig m_option;
    UiType m_uiType;
    CStringW m_group;
    // Holds the machine's group only while m_hadMachineGroup is true.
    wchar_t m_machineGroup[100] = {};
    bool m_hadMachineGroup = false;
};

// Not in the order the dialog lists them, and with width 1280 twice, so the expected lists below
// can only come out if the dialog sorts by width and then by text.
const std::vector<std::pair<int, int>> kWebcamFormats = {{640, 480}, {320, 240}, {1280, 720}, {1920, 1080}, {1280, 1024}};
// 320 x 240 is offered by the camera but missing from the expected lists, which shows that the
// dialog leaves it out for this kind.
const std::vector<std::pair<int, int>> kQelFormats = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

// ------------------------------------------------------------ camera dialog

struct SizeCase {
    // Selects both the camera kind and the format table the test gives to the fake camera.
    bool qel;
    int uiType;
    // The complete list, in the order the dialog must show it.
    std::vector<std::wstring> sizes;
    std::vector<std::wstring> rates;  // first and last entry
};

// Joins the fixture with the parameter, so each case gets its own save and restore of the store
// and the UI type.
class CameraSizesTest : public SettingsTest, public ::testing::WithParamInterface<SizeCase>
{
};

TEST_P(CameraSizesTest, ListsTheSizesAndRatesOfTheCameraKindAndUiType)
{
    const SizeCase& c = GetParam();
    // The only camera has index 0, the device that StoreCamera names below.
    m_cameras.cameras = {{L"Test Camera", c.qel, c.qel ? kQelFormats : kWebcamFormats}};
    g_nUiType = static_cast<UiType>(c.uiType);
    StoreCamera(0, 1280, 720, 15);

    CDlgSetCamera dialog(nullptr, &m_cameras);
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
    EXPECT_EQ(c.sizes, ComboEntries(dialog, IDC_RESOLUTION_LIST));
    std::vector<std::wstring> rates = ComboEntries(dialog, IDC_FRAME_LIST);
    // front() and back() are undefined on an empty vector, so the test has to end here if no rate
    // is listed.
    ASSERT_FALSE(rates.empty());
    EXPECT_EQ(c.rates.front(), rates.front());
    EXPECT_EQ(c.rates.back(), rates.back());
    // The stored 1280 x 720 is selected wherever it is listed.
    std::vector<std::wstring> sizes = c.sizes;
    // Each case lists 1280 x 720, so the starting 0 does not stand for "not found". The ordinary
    // cameras give position 3, the maker's give 1 for UI type 0 and 0 for UI type 2.
    int expected = 0;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i] == L"1280 x 720")
            expected = static_cast<int>(i);
    EXPECT_EQ(expected, ComboSelection(dialog, IDC_RESOLUTION_LIST));
    // The rates of an ordinary camera start at 1, so the stored 15 stands at position 14. The
    // maker's cameras have the single entry 25 at position 0, which is selected although 15 is
    // stored.
    EXPECT_EQ(c.qel ? 0 : 14, ComboSelection(dialog, IDC_FRAME_LIST));
    dialog.DestroyWindow();
}

// Types 0 and 2 are paired for both kinds to show where the type matters: type 2 takes 640 x 480
// from the maker's cameras and leaves the ordinary list as it is.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CameraSizesTest,
    ::testing::Values(
        // Ordinary cameras: every size, by width; equal widths by text, so 1024 before 720.
        SizeCase{false, 0, {L"320 x 240", L"640 x 480", L"1280 x 1024", L"1280 x 720", L"1920 x 1080"}, {L"1", L"25"}},
        SizeCase{false, 2, {L"320 x 240", L"640 x 480", L"1280 x 1024", L"1280 x 720", L"1920 x 1080"}, {L"1", L"25"}},
        // The maker's cameras: the large sizes only, and 25 frames per second.
        SizeCase{true, 0, {L"640 x 480", L"1280 x 720", L"1920 x 1080"}, {L"25", L"25"}},
        SizeCase{true, 2, {L"1280 x 720", L"1920 x 1080"}, {L"25", L"25"}}));

// List positions and library indexes drift apart once a camera is skipped. The test checks the
// mapping both ways: stored device 2 selects position 1 on opening, and position 1 is stored as
// device 2 on OK.
TEST_F(SettingsTest, OkStoresTheLibraryIndexOfTheChosenCameraAndItsSize)
{
    // The second camera's name cannot be read: the third is listed second
    // but must be stored as camera 2.
    m_cameras.cameras = {{L"First", false, kWebcamFormats}, {L"", false, kWebcamFormats}, {L"Third", false, {{800, 600}}}};
    // 800 x 600 is a size only the third camera has, so the size list also tells which camera's
    // formats were read.
    StoreCamera(2, 800, 600, 10);

    CDlgSetCamera dialog(nullptr, &m_cameras);
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
    EXPECT_EQ((std::vector<std::wstring>{L"First", L"Third"}), ComboEntries(dialog, IDC_CAMERA_LIST));
    EXPECT_EQ(1, ComboSelection(dialog, IDC_CAMERA_LIST));
    EXPECT_EQ((std::vector<std::wstring>{L"800 x 600"}), ComboEntries(dialog, IDC_RESOLUTION_LIST));

    // Position 19 is the rate 20, as the list starts at 1. CB_SETCURSEL sends no notification, so
    // the dialog must read the selection when OK is pressed.
    SendDlgItemMessageW(dialog, IDC_FRAME_LIST, CB_SETCURSEL, 19, 0);
    Press(dialog, IDOK);
    // An accepted OK destroys the window, while the dialog object lives on until the end of the
    // test.
    EXPECT_FALSE(dialog.IsWindow());
    const CCameraConfig* camera = theApp.m_config.GetCameraConfig();
    EXPECT_EQ(2, camera->device);
    EXPECT_EQ(800, camera->width);
    EXPECT_EQ(600, camera->height);
    EXPECT_EQ(20, camera->frame);
}

// Goes from an ordinary camera to one of the maker's with the dialog open, so sizes and rates must
// be replaced, not added to.
TEST_F(SettingsTest, ChangingTheCameraRefillsTheListsAndReselectsTheStoredSize)
{
    m_cameras.cameras = {{L"Webcam", false, kWebcamFormats}, {L"Qel", true, kQelFormats}};
    StoreCamera(0, 640, 480, 7);

    CDlgSetCamera dialog(nullptr, &m_cameras);
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
    HWND cameras = GetDlgItem(dialog, IDC_CAMERA_LIST);
    SendMessageW(cameras, CB_SETCURSEL, 1, 0);
    // Setting the selection by message does not notify the parent as a user's choice does, so the
    // test sends CBN_SELCHANGE itself.
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CAMERA_LIST, CBN_SELCHANGE), reinterpret_cast<LPARAM>(cameras));
    EXPECT_EQ((std::vector<std::wstring>{L"640 x 480", L"1280 x 720", L"1920 x 1080"}),
              ComboEntries(dialog, IDC_RESOLUTION_LIST));
    // The stored 640 x 480 was second for the webcam and is first here, because 320 x 240 is not
    // listed for this camera.
    EXPECT_EQ(0, ComboSelection(dialog, IDC_RESOLUTION_LIST));
    EXPECT_EQ((std::vector<std::wstring>{L"25"}), ComboEntries(dialog, IDC_FRAME_LIST));

    Press(dialog, IDOK);
    EXPECT_EQ(1, theApp.m_config.GetCameraConfig()->device);
    // The stored rate 7 gives way to 25, the one rate this camera offers.
    EXPECT_EQ(25, theApp.m_config.GetCameraConfig()->frame);
}

// The two values fall back differently: a size that is not offered is replaced by the first entry,
// while a rate outside the list selects nothing and survives OK.
TEST_F(SettingsTest, StoredSizeNotOfferedSelectsTheSmallestAndAStoredRateOutOfRangeIsKept)
{
    m_cameras.cameras = {{L"Webcam", false, kWebcamFormats}};
    // 352 x 288 is not among the webcam's formats, and 40 lies beyond the last rate, 25.
    StoreCamera(0, 352, 288, 40);

    CDlgSetCamera dialog(nullptr, &m_cameras);
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
    EXPECT_EQ(0, ComboSelection(dialog, IDC_RESOLUTION_LIST));
    EXPECT_EQ(CB_ERR, ComboSelection(dialog, IDC_FRAME_LIST));
    Press(dialog, IDOK);
    EXPECT_EQ(320, theApp.m_config.GetCameraConfig()->width);
    EXPECT_EQ(40, theApp.m_config.GetCameraConfig()->frame);
}

// With no size to choose, OK must neither store nor close. The store is compared with the values
// set here, and the window, still open, is destroyed by the test.
TEST_F(SettingsTest, CameraWithoutSizesKeepsTheDialogOpenAndTheStoreUnchanged)
{
    m_cameras.cameras = {{L"Blind", false, {}}};
    StoreCamera(0, 640, 480, 10);

    CDlgSetCamera dialog(nullptr, &m_cameras);
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
    Press(dialog, IDOK);
    EXPECT_TRUE(dialog.IsWindow());
    EXPECT_EQ(640, theApp.m_config.GetCameraConfig()->width);
    EXPECT_EQ(10, theApp.m_config.GetCameraConfig()->frame);
    dialog.DestroyWindow();
}

// m_cameras stays empty. The box comes while the dialog is being created, so the recorder has to
// exist before Create.
TEST_F(SettingsTest, NoCameraSaysSoOnceAndOkCancels)
{
    BoxRecorder boxes;
    StoreCamera(3, 640, 480, 10);

    CDlgSetCamera dialog(nullptr, &m_cameras);
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
    // Ends the test when the box did not come, since texts[0] below needs an entry.
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(L"The camera is not available.", boxes.texts[0]);
    EXPECT_TRUE(ComboEntries(dialog, IDC_RESOLUTION_LIST).empty());
    Press(dialog, IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(3, theApp.m_config.GetCameraConfig()->device);
    // The count is still 1 after OK: pressing it closed the dialog without a second box and left
    // device 3 stored.
    EXPECT_EQ(1u, boxes.texts.size());
}

// Runs the dialog on the video library instead of FakeCameras. The test camera is registered
// before the library is started and unregistered after it is released.
TEST_F(SettingsTest, ListsTheVirtualCameraThroughTheVideoLibrary)
{
    ASSERT_EQ(0, RegisterTestCameras(L"rgb"));
    ASSERT_EQ(1, RuvoVideo_Init(nullptr, 0, 1033));
    g_nUiType = UiType::Standard;
    StoreCamera(0, 640, 480, 15);

    // The sizes the library reports for the camera, in the dialog's order.
    std::vector<std::pair<int, int>> formats;
    // Asks the library directly for what the dialog should show; a format that cannot be read is
    // left out of the expectation.
    for (int i = 0; i < RuvoVideo_GetFormatCount(0); ++i) {
        int width = 0, height = 0;
        if (RuvoVideo_GetFormat(0, i, width, height))
            formats.push_back({width, height});
    }
    // The keys are compared as text, so the width is padded to eight digits: 00000640 sorts before
    // 00001280, whereas plain "1280" would come before "640". Equal widths are decided by the rest
    // of the key, where "1280 x 1024" precedes "1280 x 720".
    std::sort(formats.begin(), formats.end(), [](const std::pair<int, int>& a, const std::pair<int, int>& b) {
        wchar_t left[32], right[32];
        swprintf(left, 32, L"%08d-%d x %d", a.first, a.first, a.second);
        swprintf(right, 32, L"%08d-%d x %d", b.first, b.first, b.second);
        return _wcsicmp(left, right) < 0;
    });
    std::vector<std::wstring> expected;
    for (const auto& format : formats)
        expected.push_back(std::to_wstring(format.first) + L" x " + std::to_wstring(format.second));

    {
        // Made without a camera source, so the cameras come from the library. The inner block ends
        // the dialog's life before RuvoVideo_Release is called.
        CDlgSetCamera dialog;
        ASSERT_TRUE(dialog.Create(IDD_DLGSETCAMERA));
        std::vector<std::wstring> cameras = ComboEntries(dialog, IDC_CAMERA_LIST);
        ASSERT_FALSE(cameras.empty());
        EXPECT_EQ(L"Test Camera", cameras[0]);
        std::vector<std::wstring> sizes = ComboEntries(dialog, IDC_RESOLUTION_LIST);
        EXPECT_EQ(expected, sizes);
        auto found = std::find(sizes.begin(), sizes.end(), L"640 x 480");
        // Guards the subtraction below: without a match, found would be the end and give a
        // position outside the list.
        ASSERT_NE(sizes.end(), found);
        EXPECT_EQ(static_cast<int>(found - sizes.begin()), ComboSelection(dialog, IDC_RESOLUTION_LIST));
        // One entry for each rate from 1 to 25, as for the ordinary cameras above.
        EXPECT_EQ(25u, ComboEntries(dialog, IDC_FRAME_LIST).size());
        dialog.DestroyWindow();
    }
    RuvoVideo_Release();
    UnregisterTestCameras();
}

// ------------------------------------------------------------ options dialog

class OptionsTest : public SettingsTest
{
protected:
    HWND Page(CConfigPage& page) { return page.GetSafeHwnd(); }
    // TBM_SETPOS moves the slider without telling the page, so these tests depend on the page
    // reading its sliders when OK is pressed.
    void SetSlider(CConfigPage& page, int id, int position)
    {
        SendDlgItemMessageW(Page(page), id, TBM_SETPOS, TRUE, position);
    }
    int Slider(CConfigPage& page, int id) { return static_cast<int>(SendDlgItemMessageW(Page(page), id, TBM_GETPOS, 0, 0)); }
};

// The values are put in the store before the dialog exists, as the pages load them while it is
// created.
TEST_F(OptionsTest, OpensOnTheRecordPageWithTheStoredValues)
{
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    option->record_frame2 = 1;
    option->record_resolution2 = 3;
    option->record_quality2 = 0;
    option->conference_resolution2 = 2;
    option->conference_quality2 = 3;

    CDlgSetConfig dialog;
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCONFIG));
    EXPECT_TRUE(Shown(Page(dialog.RecordPage())));
    EXPECT_FALSE(Shown(Page(dialog.GeneralPage())));
    EXPECT_FALSE(Shown(Page(dialog.ConferencePage())));
    // Sliders hold the maximum minus the stored value: the top is the highest.
    EXPECT_EQ(3, Slider(dialog.RecordPage(), IDC_RECORD_FRAME));
    // Each slider has its own maximum. Here the record page gives 4 - 1 = 3 for the frame rate, 3
    // - 3 = 0 for the resolution and 2 - 0 = 2 for the quality; the conference page gives 4 - 2 =
    // 2 and 3 - 3 = 0.
    EXPECT_EQ(0, Slider(dialog.RecordPage(), IDC_RECORD_RESOLUTION));
    EXPECT_EQ(2, Slider(dialog.RecordPage(), IDC_RECORD_QUALITY));
    EXPECT_EQ(2, Slider(dialog.ConferencePage(), IDC_H264_RESOLUTION));
    EXPECT_EQ(0, Slider(dialog.ConferencePage(), IDC_H264_QUALITY));

    // Choosing a page must show it and hide the one before it, so both are checked.
    Press(dialog, IDC_CONFIG_GENERAL);
    EXPECT_TRUE(Shown(Page(dialog.GeneralPage())));
    EXPECT_FALSE(Shown(Page(dialog.RecordPage())));
    // The group name takes at most 10 characters.
    EXPECT_EQ(10, SendDlgItemMessageW(Page(dialog.GeneralPage()), IDC_GENERAL_GROUP, EM_GETLIMITTEXT, 0, 0));
    dialog.DestroyWindow();
}

// Changes controls on all three pages and presses OK once, then reads the results from the option
// record, g_strGroup and the registry.
TEST_F(OptionsTest, OkStoresEveryPage)
{
    // Starts from Korean (1042), so the 1033 found afterwards must come from the radio button.
    theApp.m_config.GetOptionConfig()->general_lang_langid = 1042;
    CDlgSetConfig dialog;
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCONFIG));
    HWND general = Page(dialog.GeneralPage());
    // Checks the last id and clears the others in the range given by the first two.
    CheckRadioButton(general, IDC_GENERAL_KOREAN, IDC_GENERAL_ENGLISH, IDC_GENERAL_ENGLISH);
    SetDlgItemTextW(general, IDC_GENERAL_GROUP, L"Sales");
    CheckDlgButton(Page(dialog.RecordPage()), IDC_RECORD_AUTO_SAVE, BST_CHECKED);
    SetDlgItemTextW(Page(dialog.RecordPage()), IDC_RECORD_PATH, L"C:\\Records");
    // Stored again as maximum minus position: 4 - 0 = 4 for the frame rate, 3 - 2 = 1 for the
    // resolution and 2 - 1 = 1 for the quality.
    SetSlider(dialog.RecordPage(), IDC_RECORD_FRAME, 0);
    SetSlider(dialog.RecordPage(), IDC_RECORD_RESOLUTION, 2);
    SetSlider(dialog.RecordPage(), IDC_RECORD_QUALITY, 1);
    SetSlider(dialog.ConferencePage(), IDC_H264_RESOLUTION, 1);  // top: 800 x 600
    SetSlider(dialog.ConferencePage(), IDC_H264_QUALITY, 3);     // bottom: 5 frames per second

    Press(dialog, IDOK);
    EXPECT_FALSE(dialog.IsWindow());
    const COptionConfig* option = theApp.m_config.GetOptionConfig();
    EXPECT_EQ(1033, option->general_lang_langid);
    EXPECT_EQ(CStringW(L"Sales"), g_strGroup);
    // The group goes to two places, the running program's g_strGroup and the machine's registry
    // value; the second is read back separately.
    wchar_t group[100] = {};
    DWORD bytes = sizeof(group);
    ASSERT_EQ(0, RegReadValue(L"SOFTWARE\\Tamsell", L"Group", group, &bytes));
    EXPECT_STREQ(L"Sales", group);
    EXPECT_EQ(1, option->record_auto_save);
    EXPECT_STREQ(L"C:\\Records", option->record_path);
    EXPECT_EQ(4, option->record_frame2);
    EXPECT_EQ(1, option->record_resolution2);
    EXPECT_EQ(1, option->record_quality2);
    EXPECT_EQ(3, option->conference_resolution2);
    EXPECT_EQ(0, option->conference_quality2);
}

// A page that refuses its input must stop OK before it or the page after it writes to the record.
// The old values are set first so that a partial store would show.
TEST_F(OptionsTest, RefusedRecordPageKeepsTheDialogOpenAndTheRecordUntouched)
{
    BoxRecorder boxes;
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    option->record_auto_save = 0;
    lstrcpyW(option->record_path, L"C:\\Old");
    option->conference_resolution2 = 1;

    CDlgSetConfig dialog;
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCONFIG));
    CheckDlgButton(Page(dialog.RecordPage()), IDC_RECORD_AUTO_SAVE, BST_CHECKED);
    // With automatic saving switched on, a bare drive is not accepted as the folder for records.
    SetDlgItemTextW(Page(dialog.RecordPage()), IDC_RECORD_PATH, L"C:");
    // Position 1 would be stored as 4 - 1 = 3, so finding the old 1 afterwards shows that the
    // conference page was not stored.
    SetSlider(dialog.ConferencePage(), IDC_H264_RESOLUTION, 1);

    Press(dialog, IDOK);
    EXPECT_TRUE(dialog.IsWindow());
    ASSERT_EQ(1u, boxes.texts.size());
    EXPECT_EQ(L"Select a folder to save the record file.", boxes.texts[0]);
    EXPECT_EQ(static_cast<UINT>(MB_OK | MB_ICONINFORMATION | MB_TOPMOST), boxes.types[0]);
    // Nothing of the refused page, nor of the page after it, reached the record.
    EXPECT_EQ(0, option->record_auto_save);
    EXPECT_STREQ(L"C:\\Old", option->record_path);
    EXPECT_EQ(1, option->conference_resolution2);

    // Cancel must still close the dialog after a refused OK, again without storing.
    Press(dialog, IDCANCEL);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(0, option->record_auto_save);
    EXPECT_STREQ(L"C:\\Old", option->record_path);
}

TEST_F(OptionsTest, CancelChangesNothing)
{
    // A copy of the whole record, compared byte by byte at the end, so a change in a field that
    // the test does not name is noticed too.
    COptionConfig before = *theApp.m_config.GetOptionConfig();
    CDlgSetConfig dialog;
    ASSERT_TRUE(dialog.Create(IDD_DLGSETCONFIG));
    SetSlider(dialog.RecordPage(), IDC_RECORD_QUALITY, 0);
    SetSlider(dialog.ConferencePage(), IDC_H264_QUALITY, 0);
    Press(dialog, IDCANCEL);
    EXPECT_FALSE(dialog.IsWindow());
    EXPECT_EQ(0, memcmp(&before, theApp.m_config.GetOptionConfig(), sizeof(before)));
}

// Takes the two ways a dialog can end: the options dialog by WM_CLOSE, the camera dialog by
// DestroyWindow, which sends no WM_CLOSE.
TEST_F(OptionsTest, BothDialogsAreTheConferenceWindowsOpenDialogUntilTheyClose)
{
    // Declared before both dialogs and so destroyed after them; they call back into it when they
    // end.
    CDlgConfceEx conference;
    {
        CDlgSetConfig options(nullptr, &conference);
        ASSERT_TRUE(options.Create(IDD_DLGSETCONFIG));
        EXPECT_EQ(&options, conference.GetActiveDialog());
        SendMessageW(options, WM_CLOSE, 0, 0);
        // Checked inside the block, while the dialog object still exists, so it was the close and
        // not the destructor that cleared the entry.
        EXPECT_EQ(nullptr, conference.GetActiveDialog());
    }
    {
        m_cameras.cameras = {{L"Webcam", false, kWebcamFormats}};
        CDlgSetCamera camera(nullptr, &m_cameras, &conference);
        ASSERT_TRUE(camera.Create(IDD_DLGSETCAMERA));
        EXPECT_EQ(&camera, conference.GetActiveDialog());
        camera.DestroyWindow();
    }
    // The destructor clears it too.
    EXPECT_EQ(nullptr, conference.GetActiveDialog());
}

// ------------------------------------------------------------ value tables

TEST(OptionTables, TypesToPixelsRatesAndCodes)
{
    // One option type with the expected result of the four table functions.
    struct Row {
        unsigned type;
        int width, qualityRate, code, frameRate;
    };
    // Types 0 to 3 are valid everywhere, and type 4 only as a frame rate. Outside its range a
    // function must give 0; -1 becomes the largest unsigned value and checks the far end.
    const Row rows[] = {
        {0, 320, 5, 2, 5},    {1, 320, 10, 3, 10}, {2, 640, 15, 4, 15},
        {3, 800, 25, 6, 20},  {4, 0, 0, 0, 25},    {5, 0, 0, 0, 0},
        {static_cast<unsigned>(-1), 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        // Adds the type to a failure message, since the expectations are the same lines for every
        // row.
        SCOPED_TRACE(row.type);
        EXPECT_EQ(row.width, GetResolutionWidth(row.type));
        EXPECT_EQ(row.qualityRate, GetQualityFrameRate(row.type));
        EXPECT_EQ(row.code, GetResolutionCode(row.type));
        EXPECT_EQ(row.frameRate, GetFrameRateOfType(row.type));
    }
}

// GetBitRate returns a rate and, for a valid conference combination, also writes
// conference_frame2. Both effects are checked for each row.
TEST_F(SettingsTest, BitRatesByModeSizeAndQuality)
{
    struct Row {
        unsigned mode;
        int size;
        unsigned quality;
        unsigned short bitRate;
        int frameType;  // expected "conference.frame2" afterwards
    };
    // Lies outside the frame types 0 to 4, so finding it afterwards proves that the call did not
    // write the field.
    const int untouched = 77;
    // The frame type is not simply the quality: at conference size 3, quality 2 gives type 1,
    // while at size 0 quality 1 gives type 2. A size, quality or mode out of range gives rate 0
    // and no write; recording allows qualities up to 2, conference up to 3.
    const Row rows[] = {
        {BITRATE_RECORDING, 0, 0, 256, untouched},
        {BITRATE_RECORDING, 1, 2, 2048, untouched},
        {BITRATE_RECORDING, 3, 2, 10240, untouched},
        {BITRATE_RECORDING, 3, 3, 0, untouched},
        {BITRATE_RECORDING, 4, 0, 0, untouched},
        {BITRATE_CONFERENCE, 0, 1, 512, 2},
        {BITRATE_CONFERENCE, 1, 3, 1024, 4},
        {BITRATE_CONFERENCE, 2, 0, 512, 0},
        {BITRATE_CONFERENCE, 3, 2, 4096, 1},
        {BITRATE_CONFERENCE, 3, 3, 4096, 2},
        {BITRATE_CONFERENCE, 4, 1, 0, untouched},
        {BITRATE_CONFERENCE, 2, 4, 0, untouched},
        {2, 1, 1, 0, untouched},
    };
    COptionConfig* option = theApp.m_config.GetOptionConfig();
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " size " << row.size << " quality " << row.quality);
        // The size is not an argument; the call takes it from the stored options. Both sizes are
        // set, so the row holds whichever one its mode reads.
        option->record_resolution2 = row.size;
        option->conference_resolution2 = row.size;
        // Set anew for every row, because a conference row before it may have overwritten the
        // field.
        option->conference_frame2 = untouched;
        EXPECT_EQ(row.bitRate, GetBitRate(row.quality, row.mode));
        EXPECT_EQ(row.frameType, option->conference_frame2);
    }
}

}  // namespace
