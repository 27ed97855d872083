/*
 * Runs CConfigStore against a temporary folder tree, a product file and a registry key belonging
 * to the test, then checks the loaded records, the folders made and the bytes left on disk. Input
 * has to be in place before a store is constructed, because construction loads the settings: the
 * product file comes first, as its name forms part of the user file's path, then the user file and
 * the registry name. Round-trip tests change a record, save, and build a second store over the
 * same locations, so the second store sees what reached the disk.
 */
#include "foundation/ConfigStore.h"

#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/AppUtils.h"
#include "foundation/Base64.h"
#include "testsupport/TestFolders.h"

namespace {

// Lies under HKEY_LOCAL_MACHINE, so the tests need write access there. TearDown deletes the parent
// "SOFTWARE\\VistelleTest"; a new key for these tests belongs below that parent, or it outlives
// the run.
const wchar_t kTestKey[] = L"SOFTWARE\\VistelleTest\\ConfigStore";

using testsupport::ReadBytes;
using testsupport::RemoveTree;

std::wstring TempFolder(const wchar_t* name)
{
    return testsupport::TempPath(std::wstring(L"vistelle_configstore\\") + name);
}

// Profile text in UTF-16LE with a byte-order mark, as the product ships it.
void WriteUnicodeFile(const std::wstring& path, const std::wstring& text)
{
    // The mark has to come first: the profile functions read a file as UTF-16 when it starts with
    // FF FE and otherwise take it as text in the ANSI code page, which would spoil the Korean
    // values. On Windows the character FEFF is stored low byte first, which gives those two bytes.
    std::wstring content = L"\xFEFF" + text;
    std::string bytes(reinterpret_cast<const char*>(content.data()), content.size() * sizeof(wchar_t));
    // A fatal assertion needs a function returning void and leaves only this helper; the calling
    // test is marked failed but runs on.
    ASSERT_TRUE(testsupport::WriteBytes(path, bytes));
}

// Reads the file through the profile API and not through a store, so a test sees what was really
// written. The default starts with a control character, which tells an absent key from one that is
// present but empty.
std::wstring ReadUserKey(const wchar_t* file, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[4096] = {};
    GetPrivateProfileStringW(section, key, L"\x01missing", buffer, 4096, file);
    return buffer;
}

// Null removes the value, and the result is ignored because the value may not exist. The size is
// in bytes with the terminator counted: a three-character name gives (3 + 1) * 2 = 8.
void SetRegistryName(const wchar_t* name)
{
    if (name)
        RegWriteValue(kTestKey, L"Name", name, DWORD((wcslen(name) + 1) * sizeof(wchar_t)), REG_SZ);
    else
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kTestKey, L"Name");
}

// One store over its own folders, product file and registry key.
class ConfigStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::wstring folder(name, name + strlen(name));
        // The name of a parameterised test holds a slash, as in
        // "KeepsTextAndUnknownKeysThroughSaveAndReload/Empty"; left in place it would split the
        // folder name into two levels.
        std::replace(folder.begin(), folder.end(), L'/', L'_');   // parameterised tests
        m_root = TempFolder(folder.c_str());
        // A run that ended before TearDown may have left files here, and an old user file would
        // change what the defaults tests see.
        RemoveTree(m_root);
        // Only the product file's folder is made. Documents and AppData stay absent so that a test
        // can show the store creating them.
        ASSERT_TRUE(CreateDirectoryTree((m_root + L"\\program\\config").c_str()));
        m_where.productFile = (m_root + L"\\program\\config\\kirvs.rvo").c_str();
        m_where.documentsRoot = (m_root + L"\\Documents").c_str();
        m_where.commonRoot = (m_root + L"\\AppData").c_str();
        m_where.registryKey = kTestKey;
        // Starts without a registry name, which would otherwise decide the alias a store loads.
        SetRegistryName(nullptr);
    }
    void TearDown() override
    {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VistelleTest");
        RemoveTree(m_root);
    }

    void WriteProduct(const std::wstring& text) { WriteUnicodeFile(m_where.productFile.GetString(), text); }
    // Holds for product files whose name is "Vistelle", because the product name is a folder in
    // the path. A test with another name has to ask the store for GetUserFilePath.
    std::wstring UserFile() const { return m_root + L"\\AppData\\Vistelle\\config\\kirvs.rvo"; }
    void WriteUser(const std::wstring& text)
    {
        // The store normally makes this folder, but the user file has to exist before the store is
        // constructed, so the chain is made here.
        CreateDirectoryTree((m_root + L"\\AppData\\Vistelle\\config").c_str());
        WriteUnicodeFile(UserFile(), text);
    }

    std::wstring m_root;
    // Passed to each store a test builds, so a second store finds the first one's files. Changes
    // to it must come before the construction they are meant for.
    CConfigLocations m_where;
};

// Leaves out the FTP host, the custom type and both titles, so one file shows values read and
// defaults used. The language is 1033 because the default is 1042; equal numbers could not show
// which one was taken.
const wchar_t kProduct[] =
    L"[PRODUCT]\r\nname=Vistelle\r\n[SERVER]\r\nhost=10.1.2.3\r\nport=7082\r\n"
    L"[FTP]\r\nport=7083\r\n[Ruvo]\r\noption.record_method=2\r\noption.ui_typeid=2\r\n"
    L"option.lang_langid=1033\r\n";

TEST_F(ConfigStoreTest, ProductFileValuesAndAbsentDefaults)
{
    WriteProduct(kProduct);
    CConfigStore store(m_where);
    EXPECT_STREQ(L"Vistelle", store.GetProductName());
    EXPECT_STREQ(L"10.1.2.3", store.GetServerConfig()->host);
    EXPECT_EQ(7082, store.GetServerConfig()->port);
    // Without "FTP" "host" the relay takes the server host.
    EXPECT_STREQ(L"10.1.2.3", store.GetFtpServer()->host);
    EXPECT_EQ(7083, store.GetFtpServer()->port);
    const CProductConfig* product = store.GetProductConfig();
    EXPECT_EQ(2, product->option_record_method);
    EXPECT_EQ(2, product->option_ui_typeid);
    EXPECT_EQ(0, product->option_custom_typeid);
    EXPECT_EQ(1033, product->option_lang_langid);
    // Neither title is in the product file, so these two are the built-in defaults.
    EXPECT_STREQ(L"비스텔 뷰어", product->option_app_title);
    EXPECT_STREQ(L"Vistelle Viewer", product->option_app_title_e);
    // The user language defaults to the product's.
    EXPECT_EQ(1033, store.GetOptionConfig()->general_lang_langid);
}

TEST_F(ConfigStoreTest, FoldersAreCreatedWholeChain)
{
    WriteProduct(kProduct);
    CConfigStore store(m_where);
    const CFolderConfig* folders = store.GetFolderConfig();
    // With a std::wstring on one side EXPECT_EQ compares the text. Two plain wchar_t pointers
    // would be compared by address, which is why other checks use EXPECT_STREQ.
    EXPECT_EQ(m_root + L"\\Documents\\Vistelle", folders->documents);
    EXPECT_EQ(m_root + L"\\AppData\\Vistelle", folders->common);
    EXPECT_EQ(m_root + L"\\AppData\\Vistelle\\Board Files\\", folders->board);
    EXPECT_EQ(UserFile(), store.GetUserFilePath());
    // Neither root existed before: the whole chain is made.
    for (const std::wstring& folder :
         {m_root + L"\\Documents\\Vistelle\\download", m_root + L"\\Documents\\Vistelle\\record",
          m_root + L"\\AppData\\Vistelle\\Board Files", m_root + L"\\AppData\\Vistelle\\config"})
        EXPECT_TRUE(PathIsDirectoryW(folder.c_str())) << folder.c_str();
}

TEST_F(ConfigStoreTest, MissingProductFileLeavesEmptyProductName)
{
    CConfigStore store(m_where);
    EXPECT_STREQ(L"", store.GetProductName());
    // The folder is the root, a backslash and the product name, so an empty name leaves the
    // trailing backslash. The user file's path then adds its own "\\config", which gives the
    // doubled backslash in the next check.
    EXPECT_EQ(m_root + L"\\AppData\\", store.GetFolderConfig()->common);
    EXPECT_EQ(m_root + L"\\AppData\\\\config\\kirvs.rvo", store.GetUserFilePath());
    EXPECT_EQ(1042, store.GetProductConfig()->option_lang_langid);
}

TEST_F(ConfigStoreTest, MissingUserFileGivesDefaults)
{
    WriteProduct(kProduct);
    CConfigStore store(m_where);
    const CCameraConfig* camera = store.GetCameraConfig();
    EXPECT_EQ(5, camera->frame);
    EXPECT_EQ(1920, camera->width);
    EXPECT_EQ(1080, camera->height);
    EXPECT_EQ(0, camera->device);
    const CAudioConfig* audio = store.GetAudioConfig();
    // The constructor's -1 becomes the load's default 0.
    EXPECT_EQ(0, audio->input);
    EXPECT_EQ(0, audio->output);
    EXPECT_EQ(255, audio->inputvolume);
    EXPECT_EQ(255, audio->outputvolume);
    const COptionConfig* o = store.GetOptionConfig();
    EXPECT_EQ(m_root + L"\\Documents\\Vistelle\\download", o->general_download_down_path);
    EXPECT_EQ(m_root + L"\\Documents\\Vistelle\\record", o->record_path);
    EXPECT_EQ(1, o->record_quality2);  // the load's default, not the constructor's 3
    EXPECT_EQ(3, o->record_resolution2);
    EXPECT_EQ(4, o->record_frame2);
    EXPECT_STREQ(L"DivX ;-) MPEG-4 Low-Motion", o->record_codec_name);
    EXPECT_EQ(1667524982, o->record_fcctype);
    EXPECT_EQ(861292868, o->record_fcchandle);
    EXPECT_EQ(3, o->conference_resolution2);
    EXPECT_EQ(2, o->conference_quality2);
    EXPECT_EQ(1, o->conference_frame2);
    EXPECT_EQ(1, o->general_device_check);
    EXPECT_EQ(0, o->general_login_auto_login);
    EXPECT_EQ(1, o->share_host_use_cap_driver);
    // 65536 is one more than 16 bits can hold and would become 0 in an unsigned short, so this
    // field has to stay an int.
    EXPECT_EQ(65536, o->share_host_resolution);
    EXPECT_EQ(1, o->share_viewer_use_hd_quality);
    EXPECT_TRUE(store.GetLoginIds().IsEmpty());
    EXPECT_STREQ(L"", store.GetUserConfig()->id);
}

TEST_F(ConfigStoreTest, UserFileValuesAndNumberParsing)
{
    WriteProduct(kProduct);
    // The numbers cover the parsing rules: one too large for its 16-bit field, one with blanks
    // before and letters after it, one with no digits and one negative.
    WriteUser(L"[USER]\r\nlog_id1=alice\r\nlog_id3=carol\r\nalias=FileAlias\r\n"
              L"[CAMERA]\r\nname=Qel HD\r\ndevice=2\r\nframe=15\r\nwidth=1280\r\nheight=720\r\n"
              L"[AUDIO]\r\ninput=1\r\ninputvolume=100\r\n"
              L"[OPTION]\r\ngeneral.lang.langid=70000\r\nrecord.quality2=  42abc\r\nrecord.frame2=xyz\r\n"
              L"record.auto_save=-3\r\n");
    CConfigStore store(m_where);
    // A missing number leaves no gap.
    ASSERT_EQ(2, store.GetLoginIds().GetCount());
    EXPECT_STREQ(L"alice", store.GetLoginIds().GetAt(0));
    EXPECT_STREQ(L"carol", store.GetLoginIds().GetAt(1));
    EXPECT_STREQ(L"alice", store.GetUserConfig()->id);
    // No registry name: the display name is empty whatever the file says.
    EXPECT_STREQ(L"", store.GetUserConfig()->alias);
    EXPECT_STREQ(L"Qel HD", store.GetCameraConfig()->name);
    EXPECT_EQ(2, store.GetCameraConfig()->device);
    EXPECT_EQ(15, store.GetCameraConfig()->frame);
    EXPECT_EQ(1280, store.GetCameraConfig()->width);
    EXPECT_EQ(720, store.GetCameraConfig()->height);
    EXPECT_EQ(1, store.GetAudioConfig()->input);
    EXPECT_EQ(100, store.GetAudioConfig()->inputvolume);
    // The field is an unsigned short, so 70000 wraps to 70000 - 65536 = 4464; it is neither
    // refused nor replaced by the default.
    EXPECT_EQ(4464, store.GetOptionConfig()->general_lang_langid);  // low 16 bits of 70000
    // Leading blanks are skipped and reading stops at the first letter, so "  42abc" gives 42. The
    // "xyz" below has no digits and gives 0, not the default 4, which is for an absent key.
    EXPECT_EQ(42, store.GetOptionConfig()->record_quality2);
    EXPECT_EQ(0, store.GetOptionConfig()->record_frame2);
    EXPECT_EQ(-3, store.GetOptionConfig()->record_auto_save);
}

TEST_F(ConfigStoreTest, RegistryNameStandsOverFileAlias)
{
    WriteProduct(kProduct);
    WriteUser(L"[USER]\r\nalias=FileAlias\r\n");
    std::wstring longName(50, L'n');
    // A different first letter shows that the cut keeps the front of the name. The alias field
    // holds 40 characters with its terminator, so 39 of the 50 remain: "N" and 38 times "n".
    longName[0] = L'N';
    SetRegistryName(longName.c_str());
    CConfigStore store(m_where);
    EXPECT_EQ(longName.substr(0, 39), store.GetUserConfig()->alias);

    // A value of another type is not taken as the name.
    DWORD number = 7;
    RegWriteValue(kTestKey, L"Name", &number, sizeof(number), REG_DWORD);
    CConfigStore second(m_where);
    // The file still holds "FileAlias", so an empty result shows that the store does not fall back
    // to it when the registry value is unusable.
    EXPECT_STREQ(L"", second.GetUserConfig()->alias);
}

TEST_F(ConfigStoreTest, SaveWritesEveryUserKey)
{
    WriteProduct(kProduct);
    {
        CConfigStore store(m_where);
        // The newest entry goes to the front, so adding bob and then alice must write alice as
        // log_id1 and bob as log_id2.
        store.AddLoginId(L"bob");
        store.AddLoginId(L"alice");
        wcscpy(store.GetUserConfig()->alias, L"Alice");
        // The largest value of an unsigned short: it must be written as 65535, not as -1. The -2
        // on the next line checks that an int keeps its sign.
        store.GetCameraConfig()->width = 65535;
        store.GetAudioConfig()->output = -2;
        store.GetOptionConfig()->record_auto_save = 1;
        EXPECT_TRUE(store.SaveUserSettings());
    }
    const std::wstring file = UserFile();
    struct Key { const wchar_t* section; const wchar_t* key; const wchar_t* value; };
    // A null value means that only the key's presence is checked, as the two paths depend on the
    // test's folder. A key added to the user file needs a row here to be covered.
    const Key keys[] = {
        {L"USER", L"log_id1", L"alice"}, {L"USER", L"log_id2", L"bob"}, {L"USER", L"passwd", L""},
        {L"USER", L"alias", L"Alice"}, {L"CAMERA", L"name", L""}, {L"CAMERA", L"device", L"0"},
        {L"CAMERA", L"frame", L"5"}, {L"CAMERA", L"width", L"65535"}, {L"CAMERA", L"height", L"1080"},
        {L"AUDIO", L"input", L"0"}, {L"AUDIO", L"output", L"-2"}, {L"AUDIO", L"inputvolume", L"255"},
        {L"AUDIO", L"outputvolume", L"255"},
        {L"OPTION", L"general.privacy.alias", L""},
        {L"OPTION", L"general.download.down_path", nullptr}, {L"OPTION", L"record.path", nullptr},
        {L"OPTION", L"record.auto_save", L"1"}, {L"OPTION", L"record.quality2", L"1"},
        {L"OPTION", L"record.resolution2", L"3"}, {L"OPTION", L"record.frame2", L"4"},
        {L"OPTION", L"record.allow_move", L"0"}, {L"OPTION", L"record.codec_name", L"DivX ;-) MPEG-4 Low-Motion"},
        {L"OPTION", L"record.fcctype", L"1667524982"}, {L"OPTION", L"record.fcchandle", L"861292868"},
        {L"OPTION", L"conference.resolution2", L"3"}, {L"OPTION", L"conference.quality2", L"2"},
        {L"OPTION", L"conference.frame2", L"1"}, {L"OPTION", L"general.device.check", L"1"},
        {L"OPTION", L"general.lang.langid", L"1033"}, {L"OPTION", L"general.login.auto_login", L"0"},
        {L"OPTION", L"share.host.use_cap_driver", L"1"}, {L"OPTION", L"share.host.resolution", L"65536"},
        {L"OPTION", L"share.host.frames", L"0"}, {L"OPTION", L"share.viewer.use_hd_quality", L"1"},
        {L"OPTION", L"advance.transform.use_ppt", L"0"}, {L"OPTION", L"advance.transform.use_hwp", L"0"},
        {L"OPTION", L"advance.transform.use_pdf", L"0"}, {L"OPTION", L"advance.audio.use_agc", L"0"},
    };
    for (const Key& k : keys) {
        std::wstring value = ReadUserKey(file.c_str(), k.section, k.key);
        EXPECT_NE(L"\x01missing", value) << k.section << L" " << k.key;
        if (k.value) {
            EXPECT_EQ(k.value, value) << k.section << L" " << k.key;
        }
    }
    // The login identifier itself is not a key.
    EXPECT_EQ(L"\x01missing", ReadUserKey(file.c_str(), L"USER", L"id"));
    // Created with a UTF-16LE byte-order mark before the first write.
    std::string bytes = ReadBytes(file);
    // WritePrivateProfileStringW creates a missing file in the ANSI code page, so the mark has to
    // be in the file before the first key for Korean text to survive.
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ('\xFF', bytes[0]);
    EXPECT_EQ('\xFE', bytes[1]);
}

TEST_F(ConfigStoreTest, SaveRemovesHistoryKeysBeyondTheList)
{
    WriteProduct(kProduct);
    WriteUser(L"[USER]\r\nlog_id1=a\r\nlog_id2=b\r\nlog_id3=c\r\nlog_id4=d\r\n");
    {
        CConfigStore store(m_where);
        // The list a, b, c, d shrinks to a, c, which the save writes as log_id1 and log_id2. If
        // log_id3 and log_id4 stayed in the file, the next load would bring d back.
        store.RemoveLoginId(L"b");
        store.RemoveLoginId(L"d");
        store.SaveUserSettings();
    }
    CConfigStore reloaded(m_where);
    ASSERT_EQ(2, reloaded.GetLoginIds().GetCount());
    EXPECT_STREQ(L"a", reloaded.GetLoginIds().GetAt(0));
    EXPECT_STREQ(L"c", reloaded.GetLoginIds().GetAt(1));
    EXPECT_EQ(L"\x01missing", ReadUserKey(UserFile().c_str(), L"USER", L"log_id3"));
    EXPECT_EQ(L"\x01missing", ReadUserKey(UserFile().c_str(), L"USER", L"log_id4"));
}

TEST_F(ConfigStoreTest, LoginIdHistory)
{
    WriteProduct(kProduct);
    WriteUser(L"[USER]\r\nlog_id1=u1\r\nlog_id2=u2\r\nlog_id3=u3\r\nlog_id4=u4\r\nlog_id5=u5\r\nlog_id6=u6\r\n");
    CConfigStore store(m_where);
    ASSERT_EQ(6, store.GetLoginIds().GetCount());
    EXPECT_TRUE(store.HasLoginId(L"u4"));
    EXPECT_FALSE(store.HasLoginId(L"U4"));  // compared with case

    // Present in a full history: moved to the front, nothing dropped.
    store.AddLoginId(L"u4");
    // The order is now u4, u1, u2, u3, u5, u6. The old place of u4 has to be freed before the
    // limit of CONFIG_MAX_LOGIN_IDS is applied, or u6 would be lost for an entry that adds
    // nothing.
    ASSERT_EQ(6, store.GetLoginIds().GetCount());
    EXPECT_STREQ(L"u4", store.GetLoginIds().GetAt(0));
    EXPECT_STREQ(L"u6", store.GetLoginIds().GetAt(5));

    // New to a full history: the oldest goes.
    store.AddLoginId(L"new");
    ASSERT_EQ(6, store.GetLoginIds().GetCount());
    // The history is now new, u4, u1, u2, u3, u5: u6 was last and made room.
    EXPECT_STREQ(L"new", store.GetLoginIds().GetAt(0));
    EXPECT_FALSE(store.HasLoginId(L"u6"));

    store.RemoveLoginId(L"absent");
    EXPECT_EQ(6, store.GetLoginIds().GetCount());
}

TEST_F(ConfigStoreTest, PasswordRoundTripsProtected)
{
    WriteProduct(kProduct);
    {
        CConfigStore store(m_where);
        wcscpy(store.GetUserConfig()->passwd, L"s3cret-비밀");
        store.SaveUserSettings();
    }
    std::wstring stored = ReadUserKey(UserFile().c_str(), L"USER", L"passwd");
    // The file must not show the typed text; the stored value is Base64 of a protected blob, which
    // the decode below confirms as far as its Base64 form.
    EXPECT_EQ(std::wstring::npos, stored.find(L"s3cret"));
    std::vector<unsigned char> blob;
    EXPECT_TRUE(Base64Decode(stored.c_str(), blob));
    CConfigStore reloaded(m_where);
    EXPECT_STREQ(L"s3cret-비밀", reloaded.GetUserConfig()->passwd);
}

TEST_F(ConfigStoreTest, PasswordThatCannotBeUnprotectedIsDropped)
{
    WriteProduct(kProduct);
    {
        CConfigStore store(m_where);
        wcscpy(store.GetUserConfig()->passwd, L"theirs");
        store.SaveUserSettings();
    }
    // Another user's value: a protected blob this user cannot open.
    std::wstring stored = ReadUserKey(UserFile().c_str(), L"USER", L"passwd");
    std::vector<unsigned char> blob;
    ASSERT_TRUE(Base64Decode(stored.c_str(), blob));
    // Keeps the two changed bytes apart: with 41 bytes they are at 36 and 20, while with 10 bytes
    // both would be at 5 and the second XOR would undo the first.
    ASSERT_GT(blob.size(), 40u);
    blob[blob.size() - 5] ^= 0x5A;
    blob[blob.size() / 2] ^= 0x5A;
    // Encoded again so that the value is still valid Base64. The load then fails at opening the
    // blob, not at decoding the text.
    std::wstring foreign = Base64Encode(blob.data(), blob.size());
    WritePrivateProfileStringW(L"USER", L"passwd", foreign.c_str(), UserFile().c_str());
    CConfigStore reloaded(m_where);
    // The load must give an empty password, not the Base64 text, which would otherwise be taken
    // for a plain password as in the next test.
    EXPECT_STREQ(L"", reloaded.GetUserConfig()->passwd);
}

TEST_F(ConfigStoreTest, PlainPasswordIsKeptAndStoredProtected)
{
    WriteProduct(kProduct);
    // Not Base64 of a protected blob: "abcd" is valid Base64, "pass word!" is not.
    for (const wchar_t* plain : {L"pass word!", L"abcd"}) {
        WriteUser(std::wstring(L"[USER]\r\npasswd=") + plain + L"\r\n");
        CConfigStore store(m_where);
        EXPECT_STREQ(plain, store.GetUserConfig()->passwd);
        store.SaveUserSettings();
        EXPECT_NE(plain, ReadUserKey(UserFile().c_str(), L"USER", L"passwd"));
        CConfigStore reloaded(m_where);
        EXPECT_STREQ(plain, reloaded.GetUserConfig()->passwd);
    }
}

TEST_F(ConfigStoreTest, KoreanValuesSurviveSaveAndLoad)
{
    // A Korean product name puts Korean text into the folder paths too, so the user file is not
    // where UserFile() points.
    WriteProduct(L"[PRODUCT]\r\nname=비스텔\r\n");
    SetRegistryName(L"김철수");
    {
        CConfigStore store(m_where);
        EXPECT_EQ(m_root + L"\\AppData\\비스텔", store.GetFolderConfig()->common);
        EXPECT_STREQ(L"김철수", store.GetUserConfig()->alias);
        wcscpy(store.GetCameraConfig()->name, L"카메라 1");
        wcscpy(store.GetOptionConfig()->record_path, L"C:\\녹화");
        store.AddLoginId(L"사용자");
        store.SaveUserSettings();
    }
    // Without the registry name the second store loads an empty alias, so the saved alias is
    // checked in the file below and not through the store.
    SetRegistryName(nullptr);
    CConfigStore reloaded(m_where);
    EXPECT_STREQ(L"카메라 1", reloaded.GetCameraConfig()->name);
    EXPECT_STREQ(L"C:\\녹화", reloaded.GetOptionConfig()->record_path);
    EXPECT_STREQ(L"사용자", reloaded.GetUserConfig()->id);
    EXPECT_EQ(L"김철수", ReadUserKey(reloaded.GetUserFilePath(), L"USER", L"alias"));
}

std::wstring DefaultValue(HKEY root, const wchar_t* subKey)
{
    wchar_t value[1024] = {};
    DWORD size = sizeof(value);
    // A null value name reads the key's default value, and the flag accepts strings only. Another
    // type, an absent key or text too long for the buffer gives "<missing>", which then shows up
    // in the failed check.
    if (RegGetValueW(root, subKey, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

TEST_F(ConfigStoreTest, RegisterFileAssociationWritesTypeIconAndCommand)
{
    WriteProduct(kProduct);
    CConfigStore store(m_where);
    // Writes to the machine's real class and App Paths keys; the locations given to the store do
    // not redirect it.
    store.RegisterFileAssociation();
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    EXPECT_EQ(L"kirvs.Config", DefaultValue(HKEY_CLASSES_ROOT, L".rvo"));
    EXPECT_EQ(L"halvenix Config File", DefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config"));
    EXPECT_EQ(std::wstring(exe) + L",0", DefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config\\DefaultIcon"));
    // The quotes keep a program path or file name with spaces as one argument; the shell replaces
    // %1 with the opened file.
    EXPECT_EQ(L"\"" + std::wstring(exe) + L"\" -config \"%1\"",
              DefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config\\Shell\\open\\command"));
    // The last part is the file name of the running test program, so renaming that program means
    // changing this path.
    const wchar_t appPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\configstore_test.exe";
    EXPECT_EQ(exe, DefaultValue(HKEY_LOCAL_MACHINE, appPath));
    // TearDown does not know these keys. The checks above are EXPECTs, so a failed one still
    // reaches this clean-up.
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".rvo");
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L"kirvs.Config");
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, appPath);
}

TEST_F(ConfigStoreTest, ShippedProductFileIsUnicodeWithTheProductValues)
{
    // Tests run in bin\tests; the program folder is bin.
    wchar_t path[MAX_PATH];
    // Resolved against the current directory, so the test depends on being started in bin\tests.
    // The call only builds the path and does not look for the file. The full path matters because
    // the profile functions search the Windows folder for a name without one.
    ASSERT_GT(GetFullPathNameW(L"..\\config\\kirvs.rvo", MAX_PATH, path, nullptr), 0u);
    std::string bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ("\xFF\xFE", bytes.substr(0, 2));
    m_where.productFile = path;
    CConfigStore store(m_where);
    EXPECT_STREQ(L"Vistelle", store.GetProductName());
    // Host and ports are checked only for being set, so a product file with other servers still
    // passes.
    EXPECT_STRNE(L"", store.GetServerConfig()->host);
    EXPECT_NE(0, store.GetServerConfig()->port);
    EXPECT_NE(0, store.GetFtpServer()->port);
    EXPECT_EQ(1042, store.GetProductConfig()->option_lang_langid);
    EXPECT_STREQ(L"비스텔 뷰어", store.GetProductConfig()->option_app_title);
}

// User files as a crash, an old save or another editor leaves them: each
// keeps its text and the keys the store does not know through a save, and the
// saved file is UTF-16 with its mark, so Korean names come back whole.
struct UserFileCase
{
    const char* name;
    std::string bytes;
    // Null marks a file with no usable text: the store must start with an empty history, and the
    // checks for kept keys are skipped.
    const wchar_t* loginId;   // what the file's own text gives, or null
    const wchar_t* unknown;   // its key the store does not know
};

// Writes the low byte first and adds no mark, so the character D64D becomes 4D D6.
std::string Utf16Bytes(const std::wstring& text)
{
    std::string bytes;
    for (wchar_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
    }
    return bytes;
}

// Has an unknown key in a section the store writes and another in a section it does not know,
// since a save could lose either one.
const wchar_t kOldText[] = L"[USER]\r\nlog_id1=홍길동\r\nmystery=1\r\n[EXTRA]\r\nunknown=값\r\n";

class UserFileEncoding : public ConfigStoreTest, public ::testing::WithParamInterface<UserFileCase>
{
};

TEST_P(UserFileEncoding, KeepsTextAndUnknownKeysThroughSaveAndReload)
{
    const UserFileCase& c = GetParam();
    WriteProduct(kProduct);
    // Used for the folder it makes; the next line replaces the file with the raw bytes of the
    // case, which may have no mark.
    WriteUser(L"");
    ASSERT_TRUE(testsupport::WriteBytes(UserFile(), c.bytes));
    {
        CConfigStore store(m_where);
        EXPECT_STREQ(c.loginId ? c.loginId : L"", store.GetUserConfig()->id);
        wcscpy(store.GetCameraConfig()->name, L"카메라 2");
        store.AddLoginId(L"김철수");
        ASSERT_TRUE(store.SaveUserSettings());
    }
    std::string saved = ReadBytes(UserFile());
    ASSERT_GE(saved.size(), 2u);
    EXPECT_EQ("\xFF\xFE", saved.substr(0, 2));
    CConfigStore reloaded(m_where);
    EXPECT_STREQ(L"김철수", reloaded.GetUserConfig()->id);
    EXPECT_STREQ(L"카메라 2", reloaded.GetCameraConfig()->name);
    std::wstring file = UserFile();
    if (c.loginId != nullptr) {
        // The identifier added before the save took the first place, so the file's own one moved
        // to log_id2.
        EXPECT_EQ(c.loginId, ReadUserKey(file.c_str(), L"USER", L"log_id2"));
        EXPECT_EQ(L"1", ReadUserKey(file.c_str(), L"USER", L"mystery"));
        EXPECT_EQ(c.unknown, ReadUserKey(file.c_str(), L"EXTRA", L"unknown"));
    }
}

// The ANSI case keeps to ASCII so that its result does not depend on the machine's code page. In
// the UTF-8 case the bytes ED 99 8D are the single character D64D.
const UserFileCase kUserFiles[] = {
    { "Empty", "", nullptr, nullptr },
    { "OneByteOfAMark", "\xFF", nullptr, nullptr },
    { "Utf16WithoutItsMark", Utf16Bytes(kOldText), L"홍길동", L"값" },
    { "AnsiCodePage", "[USER]\r\nlog_id1=kim\r\nmystery=1\r\n[EXTRA]\r\nunknown=value\r\n", L"kim", L"value" },
    { "Utf8WithItsMark", "\xEF\xBB\xBF[USER]\r\nlog_id1=\xED\x99\x8D\r\nmystery=1\r\n[EXTRA]\r\nunknown=v\r\n", L"\xD64D",
      L"v" },
};

// The case name becomes part of the test's name and so of its folder, so it must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, UserFileEncoding, ::testing::ValuesIn(kUserFiles),
                         [](const ::testing::TestParamInfo<UserFileCase>& info) { return info.param.name; });

// A save ended before the replace (a crash, a full disk) leaves the old file
// as it was; the next save goes through.
TEST_F(ConfigStoreTest, SaveEndedBeforeTheReplaceLeavesTheOldFile)
{
    WriteProduct(kProduct);
    {
        CConfigStore store(m_where);
        store.AddLoginId(L"사용자");
        ASSERT_TRUE(store.SaveUserSettings());
    }
    std::wstring file = UserFile();
    std::string before = ReadBytes(file);
    bool wrote = false;
    // Returning false after a successful write stands for a save that stops halfway: the copy has
    // changed, but it must not replace the user file.
    EXPECT_FALSE(CProfileFile::SaveThroughTemporary(file.c_str(), [&](const wchar_t* copy) {
        wrote = WritePrivateProfileStringW(L"USER", L"log_id1", L"half", copy) != FALSE;
        return false;
    }));
    // Shows that the copy was really written; without this the unchanged file below would prove
    // nothing.
    EXPECT_TRUE(wrote);
    EXPECT_EQ(before, ReadBytes(file));
    CConfigStore reloaded(m_where);
    EXPECT_STREQ(L"사용자", reloaded.GetUserConfig()->id);
    reloaded.AddLoginId(L"next");
    EXPECT_TRUE(reloaded.SaveUserSettings());
    EXPECT_EQ(L"next", ReadUserKey(file.c_str(), L"USER", L"log_id1"));
}

}  // namespace
