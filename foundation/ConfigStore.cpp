#include "foundation/ConfigStore.h"

#include <windows.h>
#include <shlobj.h>
#include <wincrypt.h>
#include <wchar.h>

#include <cstring>
#include <vector>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"
#include "foundation/Base64.h"
#include "foundation/LoggerBinding.h"

namespace {

const wchar_t kFileName[] = L"kirvs.rvo";
const wchar_t kRegistryKey[] = L"SOFTWARE\\Tamsell";
const int kReadChars = 500;

// Every data-protection blob starts with the blob version 1 as a 32-bit
// number, followed by the provider's identifier (which differs between
// implementations) and the master key data, well over 40 bytes in all. A
// Base64 text that decodes to such a start is a protected password, even when
// this user cannot unprotect it.
bool IsProtectedBlob(const std::vector<unsigned char>& blob)
{
    static const unsigned char version[4] = {0x01, 0x00, 0x00, 0x00};
    return blob.size() >= 40 && std::memcmp(blob.data(), version, sizeof(version)) == 0;
}

// The password as stored in the user file: protected for the current user, as Base64.
// An empty text when protection fails, so a password is never stored in the clear.
CStringW ProtectPassword(const wchar_t* password)
{
    if (!password || !*password)
        return CStringW();
    DATA_BLOB plain = {DWORD(wcslen(password) * sizeof(wchar_t)),
                       reinterpret_cast<BYTE*>(const_cast<wchar_t*>(password))};
    DATA_BLOB sealed = {0, nullptr};
    if (!CryptProtectData(&plain, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &sealed)) {
        LogWriteln(0, L"CConfigStore: password protection failed (%lu), password not saved", GetLastError());
        return CStringW();
    }
    std::wstring text = Base64Encode(sealed.pbData, sealed.cbData);
    LocalFree(sealed.pbData);
    return CStringW(text.c_str());
}

// The stored value back to the password. The user file is shared by every
// user of the machine while the protection is per user: a protected value
// that this user cannot unprotect gives no password. Only a value that is
// not a protected blob at all is taken as a plain password (from an older
// file), to be stored protected at the next save.
void UnprotectPassword(const wchar_t* stored, wchar_t* password, int passwordChars)
{
    password[0] = L'\0';
    if (!*stored)
        return;
    std::vector<unsigned char> blob;
    if (!Base64Decode(stored, blob) || !IsProtectedBlob(blob)) {
        WideCopyTruncated(stored, password, passwordChars);
        return;
    }
    DATA_BLOB sealed = {DWORD(blob.size()), blob.data()};
    DATA_BLOB plain = {0, nullptr};
    if (!CryptUnprotectData(&sealed, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &plain))
        return;
    std::wstring text(reinterpret_cast<const wchar_t*>(plain.pbData), plain.cbData / sizeof(wchar_t));
    SecureZeroMemory(plain.pbData, plain.cbData);
    LocalFree(plain.pbData);
    WideCopyTruncated(text.c_str(), password, passwordChars);
    SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
}

// "The four characters" of a compressor code, first character in the low byte.
int FourCC(const char* code)
{
    return int(unsigned(code[0]) | unsigned(code[1]) << 8 | unsigned(code[2]) << 16 | unsigned(code[3]) << 24);
}

CStringW Joined(const wchar_t* folder, const wchar_t* tail)
{
    CStringW text(folder);
    text += tail;
    return text;
}

}  // namespace

CConfigStore::CConfigStore()
{
    Construct();
}

CConfigStore::CConfigStore(const CConfigLocations& locations)
    : m_locations(locations)
{
    Construct();
}

CConfigStore::~CConfigStore()
{
    m_loginIds.RemoveAll();
    SecureZeroMemory(m_user.passwd, sizeof(m_user.passwd));
}

void CConfigStore::Construct()
{
    // The records are plain buffers; the store starts zero-filled.
    std::memset(m_productFile, 0, sizeof(m_productFile));
    std::memset(m_userFile, 0, sizeof(m_userFile));
    std::memset(m_productName, 0, sizeof(m_productName));
    std::memset(&m_server, 0, sizeof(m_server));
    std::memset(&m_ftp, 0, sizeof(m_ftp));
    std::memset(&m_folders, 0, sizeof(m_folders));
    std::memset(&m_product, 0, sizeof(m_product));
    m_loginIds.RemoveAll();
    if (m_locations.registryKey.IsEmpty())
        m_locations.registryKey = kRegistryKey;

    if (!m_locations.productFile.IsEmpty()) {
        WideCopyTruncated(m_locations.productFile, m_productFile, CONFIG_PATH_CHARS);
    } else {
        wchar_t folder[MAX_PATH] = {};
        if (GetModuleFolder(folder, MAX_PATH) > 0 && folder[0]) {
            CStringW path;
            path.Format(L"%s\\config\\%s", folder, kFileName);
            WideCopyTruncated(path, m_productFile, CONFIG_PATH_CHARS);
        }
    }
    LoadProductSettings();

    // A missing chain of folders (a new user profile, a fresh machine) is
    // created whole, so that the user file below can be written.
    wchar_t shellFolder[MAX_PATH] = {};
    bool haveDocuments = !m_locations.documentsRoot.IsEmpty();
    if (haveDocuments)
        WideCopyTruncated(m_locations.documentsRoot, shellFolder, MAX_PATH);
    else
        haveDocuments = SUCCEEDED(GetShellFolder(CSIDL_PERSONAL, shellFolder, TRUE));
    if (haveDocuments) {
        WideCopyTruncated(Joined(Joined(shellFolder, L"\\"), m_productName), m_folders.documents,
                          CONFIG_PATH_CHARS);
        CreateDirectoryTree(m_folders.documents);
    }
    shellFolder[0] = L'\0';
    bool haveCommon = !m_locations.commonRoot.IsEmpty();
    if (haveCommon)
        WideCopyTruncated(m_locations.commonRoot, shellFolder, MAX_PATH);
    else
        haveCommon = SUCCEEDED(GetShellFolder(CSIDL_COMMON_APPDATA, shellFolder, TRUE));
    if (haveCommon) {
        WideCopyTruncated(Joined(Joined(shellFolder, L"\\"), m_productName), m_folders.common, CONFIG_PATH_CHARS);
        CreateDirectoryTree(m_folders.common);
    }

    std::memset(&m_user, 0, sizeof(m_user));
    std::memset(&m_camera, 0, sizeof(m_camera));
    std::memset(&m_audio, 0, sizeof(m_audio));
    std::memset(&m_option, 0, sizeof(m_option));
    m_camera.frame = 5;
    m_camera.width = 1920;
    m_camera.height = 1080;
    m_camera.device = 0;
    // The load turns these into 0 when the keys are absent.
    m_audio.input = -1;
    m_audio.output = -1;
    m_audio.inputvolume = 255;
    m_audio.outputvolume = 255;
    WideCopyTruncated(Joined(m_folders.documents, L"\\download"), m_option.general_download_down_path,
                      CONFIG_PATH_CHARS);
    // Without a documents folder the paths are relative to the drive root; nothing is made there.
    if (m_folders.documents[0])
        CreateDirectoryTree(m_option.general_download_down_path);
    m_option.general_device_check = 1;
    m_option.general_lang_langid = (unsigned short)m_product.option_lang_langid;
    m_option.general_login_auto_login = 0;
    WideCopyTruncated(Joined(m_folders.documents, L"\\record"), m_option.record_path, CONFIG_PATH_CHARS);
    if (m_folders.documents[0])
        CreateDirectoryTree(m_option.record_path);
    m_option.record_auto_save = 0;
    m_option.record_quality2 = 3;
    m_option.record_frame2 = 4;
    m_option.record_allow_move = 0;
    WideCopyTruncated(L"DivX ;-) MPEG-4 Low-Motion", m_option.record_codec_name, CONFIG_PATH_CHARS);
    m_option.record_fcctype = FourCC("vidc");
    m_option.record_fcchandle = FourCC("DIV3");
    m_option.share_host_use_cap_driver = 1;
    m_option.share_host_resolution = 65536;
    m_option.share_host_frames = 0;
    m_option.share_viewer_use_hd_quality = 1;

    WideCopyTruncated(Joined(m_folders.common, L"\\Board Files\\"), m_folders.board, CONFIG_PATH_CHARS);
    CStringW userFolder = Joined(m_folders.common, L"\\config\\");
    if (m_folders.common[0]) {
        CreateDirectoryTree(m_folders.board);
        CreateDirectoryTree(userFolder);
    }
    WideCopyTruncated(Joined(userFolder, kFileName), m_userFile, CONFIG_PATH_CHARS);

    LoadUserSettings();
}

bool CConfigStore::ReadKey(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                           const wchar_t* defaultText, CStringW& value) const
{
    wchar_t buffer[kReadChars];
    int length = GetString(file, section, key, defaultText, buffer, kReadChars);
    if (length <= 0)
        return false;
    value = CStringW(buffer, length);
    return true;
}

void CConfigStore::ReadText(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                            const wchar_t* defaultText, wchar_t* field, int fieldChars) const
{
    CStringW value;
    if (ReadKey(file, section, key, defaultText, value))
        WideCopyTruncated(value, field, fieldChars);
}

void CConfigStore::ReadInt(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                           const wchar_t* defaultText, int& field) const
{
    CStringW value;
    if (ReadKey(file, section, key, defaultText, value))
        field = int(wcstol(value, nullptr, 10));
}

void CConfigStore::ReadU16(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                           const wchar_t* defaultText, unsigned short& field) const
{
    CStringW value;
    if (ReadKey(file, section, key, defaultText, value))
        field = (unsigned short)(wcstol(value, nullptr, 10) & 0xFFFF);
}

void CConfigStore::LoadProductSettings()
{
    const wchar_t* file = m_productFile;
    ReadText(file, L"PRODUCT", L"name", L"", m_productName, CONFIG_PATH_CHARS);
    ReadText(file, L"SERVER", L"host", L"", m_server.host, CONFIG_HOST_CHARS);
    ReadInt(file, L"SERVER", L"port", L"", m_server.port);
    ReadText(file, L"FTP", L"host", m_server.host, m_ftp.host, CONFIG_HOST_CHARS);
    ReadInt(file, L"FTP", L"port", L"", m_ftp.port);

    const wchar_t* ruvo = L"Ruvo";
    ReadInt(file, ruvo, L"product.type", L"", m_product.product_type);
    ReadInt(file, ruvo, L"video.use_thread", L"", m_product.video_use_thread);
    ReadInt(file, ruvo, L"video.use_video_tab", L"", m_product.video_use_video_tab);
    ReadInt(file, ruvo, L"video.use_video_tool", L"", m_product.video_use_video_tool);
    ReadInt(file, ruvo, L"login.login_method", L"", m_product.login_login_method);
    ReadInt(file, ruvo, L"room.use_room_list", L"", m_product.room_use_room_list);
    ReadInt(file, ruvo, L"option.use_data_share", L"", m_product.option_use_data_share);
    ReadInt(file, ruvo, L"option.use_quick_start", L"", m_product.option_use_quick_start);
    ReadInt(file, ruvo, L"option.record_method", L"", m_product.option_record_method);
    ReadInt(file, ruvo, L"option.use_admin_right", L"", m_product.option_use_admin_right);
    ReadInt(file, ruvo, L"option.call_auto_answer", L"", m_product.option_call_auto_answer);
    ReadInt(file, ruvo, L"option.call_auto_reject", L"", m_product.option_call_auto_reject);
    ReadInt(file, ruvo, L"option.lang_langid", L"1042", m_product.option_lang_langid);
    ReadInt(file, ruvo, L"option.ui_typeid", L"0", m_product.option_ui_typeid);
    ReadInt(file, ruvo, L"option.custom_typeid", L"0", m_product.option_custom_typeid);
    ReadText(file, ruvo, L"option.app_title", L"비스텔 뷰어", m_product.option_app_title, CONFIG_PATH_CHARS);
    ReadText(file, ruvo, L"option.app_title_e", L"Vistelle Viewer", m_product.option_app_title_e,
             CONFIG_PATH_CHARS);
}

void CConfigStore::LoadUserSettings()
{
    const wchar_t* file = m_userFile;
    // A file without its mark (written by an older save, or cut short by a
    // crash) becomes UTF-16 first, keeping its text: the profile functions
    // would read it in the ANSI code page.
    if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES)
        EnsureUnicodeFile(file);
    for (int number = 1; number <= CONFIG_MAX_LOGIN_IDS; ++number) {
        CStringW key;
        key.Format(L"log_id%d", number);
        CStringW value;
        if (ReadKey(file, L"USER", key, L"", value))
            m_loginIds.AddTail(value);
    }
    if (!m_loginIds.IsEmpty())
        WideCopyTruncated(m_loginIds.GetHead(), m_user.id, CONFIG_LOGIN_ID_CHARS);

    // A protected password is several times longer than the password itself.
    {
        std::vector<wchar_t> stored(4096);
        for (;;) {
            int length = GetString(file, L"USER", L"passwd", L"", stored.data(), int(stored.size()));
            if (length < int(stored.size()) - 1 || stored.size() >= 65536)
                break;
            stored.assign(stored.size() * 2, L'\0');
        }
        UnprotectPassword(stored.data(), m_user.passwd, CONFIG_PASSWD_CHARS);
        SecureZeroMemory(stored.data(), stored.size() * sizeof(wchar_t));
    }

    ReadText(file, L"USER", L"alias", L"", m_user.alias, CONFIG_ALIAS_CHARS);
    // The name given at the last login on this machine stands over the file's.
    wchar_t name[100] = {};
    DWORD size = sizeof(name);
    if (RegReadValue(m_locations.registryKey, L"Name", name, &size) != 0)
        name[0] = L'\0';
    WideCopyTruncated(name, m_user.alias, CONFIG_ALIAS_CHARS);

    ReadText(file, L"CAMERA", L"name", L"", m_camera.name, CONFIG_CAMERA_NAME_CHARS);
    ReadU16(file, L"CAMERA", L"device", L"", m_camera.device);
    ReadU16(file, L"CAMERA", L"frame", L"", m_camera.frame);
    ReadU16(file, L"CAMERA", L"width", L"", m_camera.width);
    ReadU16(file, L"CAMERA", L"height", L"", m_camera.height);

    ReadInt(file, L"AUDIO", L"input", L"0", m_audio.input);
    ReadInt(file, L"AUDIO", L"output", L"0", m_audio.output);
    ReadInt(file, L"AUDIO", L"inputvolume", L"", m_audio.inputvolume);
    ReadInt(file, L"AUDIO", L"outputvolume", L"", m_audio.outputvolume);

    const wchar_t* option = L"OPTION";
    COptionConfig& o = m_option;
    ReadText(file, option, L"general.privacy.alias", L"", o.general_privacy_alias, CONFIG_ALIAS_CHARS);
    ReadText(file, option, L"general.download.down_path", L"", o.general_download_down_path, CONFIG_PATH_CHARS);
    ReadText(file, option, L"record.path", L"", o.record_path, CONFIG_PATH_CHARS);
    ReadInt(file, option, L"record.auto_save", L"", o.record_auto_save);
    ReadInt(file, option, L"record.quality2", L"1", o.record_quality2);
    ReadInt(file, option, L"record.resolution2", L"3", o.record_resolution2);
    ReadInt(file, option, L"record.frame2", L"4", o.record_frame2);
    ReadInt(file, option, L"record.allow_move", L"", o.record_allow_move);
    ReadText(file, option, L"record.codec_name", L"DivX ;-) MPEG-4 Low-Motion", o.record_codec_name,
             CONFIG_PATH_CHARS);
    ReadInt(file, option, L"record.fcctype", L"", o.record_fcctype);
    ReadInt(file, option, L"record.fcchandle", L"", o.record_fcchandle);
    ReadInt(file, option, L"conference.resolution2", L"3", o.conference_resolution2);
    ReadInt(file, option, L"conference.quality2", L"2", o.conference_quality2);
    ReadInt(file, option, L"conference.frame2", L"1", o.conference_frame2);
    ReadInt(file, option, L"general.device.check", L"", o.general_device_check);
    ReadU16(file, option, L"general.lang.langid", L"", o.general_lang_langid);
    ReadInt(file, option, L"general.login.auto_login", L"", o.general_login_auto_login);
    ReadInt(file, option, L"share.host.use_cap_driver", L"", o.share_host_use_cap_driver);
    ReadInt(file, option, L"share.host.resolution", L"", o.share_host_resolution);
    ReadInt(file, option, L"share.host.frames", L"", o.share_host_frames);
    ReadInt(file, option, L"share.viewer.use_hd_quality", L"", o.share_viewer_use_hd_quality);
    ReadInt(file, option, L"advance.transform.use_ppt", L"", o.advance_transform_use_ppt);
    ReadInt(file, option, L"advance.transform.use_hwp", L"", o.advance_transform_use_hwp);
    ReadInt(file, option, L"advance.transform.use_pdf", L"", o.advance_transform_use_pdf);
    ReadInt(file, option, L"advance.audio.use_agc", L"", o.advance_audio_use_agc);
}

bool CConfigStore::WriteText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* text)
{
    return WriteString(file, section, key, text);
}

bool CConfigStore::WriteInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, int value)
{
    CStringW text;
    text.Format(L"%d", value);
    return WriteString(file, section, key, text);
}

bool CConfigStore::SaveUserSettings()
{
    // The keys go into a UTF-16 copy of the file (a file the profile
    // functions create themselves is in the ANSI code page and loses Korean
    // names and paths), which then replaces it: a crash leaves the old file
    // or the new one. Sections and keys of others stay as the copy has them.
    return SaveThroughTemporary(m_userFile, [this](const wchar_t* copy) { return WriteUserKeys(copy); });
}

bool CConfigStore::WriteUserKeys(const wchar_t* file)
{
    bool ok = true;

    int count = m_loginIds.GetCount();
    for (int index = 0; index < CONFIG_MAX_LOGIN_IDS; ++index) {
        CStringW key;
        key.Format(L"log_id%d", index + 1);
        // Keys beyond the history are removed, or a removed ID would come back at the next start.
        if (index < count)
            ok &= WriteText(file, L"USER", key, m_loginIds.GetAt(index));
        else
            ok &= DeleteKey(file, L"USER", key);
    }
    ok &= WriteText(file, L"USER", L"passwd", ProtectPassword(m_user.passwd));
    ok &= WriteText(file, L"USER", L"alias", m_user.alias);

    ok &= WriteText(file, L"CAMERA", L"name", m_camera.name);
    ok &= WriteInt(file, L"CAMERA", L"device", m_camera.device);
    ok &= WriteInt(file, L"CAMERA", L"frame", m_camera.frame);
    ok &= WriteInt(file, L"CAMERA", L"width", m_camera.width);
    ok &= WriteInt(file, L"CAMERA", L"height", m_camera.height);

    ok &= WriteInt(file, L"AUDIO", L"input", m_audio.input);
    ok &= WriteInt(file, L"AUDIO", L"output", m_audio.output);
    ok &= WriteInt(file, L"AUDIO", L"inputvolume", m_audio.inputvolume);
    ok &= WriteInt(file, L"AUDIO", L"outputvolume", m_audio.outputvolume);

    const wchar_t* option = L"OPTION";
    const COptionConfig& o = m_option;
    ok &= WriteText(file, option, L"general.privacy.alias", o.general_privacy_alias);
    ok &= WriteText(file, option, L"general.download.down_path", o.general_download_down_path);
    ok &= WriteText(file, option, L"record.path", o.record_path);
    ok &= WriteInt(file, option, L"record.auto_save", o.record_auto_save);
    ok &= WriteInt(file, option, L"record.quality2", o.record_quality2);
    ok &= WriteInt(file, option, L"record.resolution2", o.record_resolution2);
    ok &= WriteInt(file, option, L"record.frame2", o.record_frame2);
    ok &= WriteInt(file, option, L"record.allow_move", o.record_allow_move);
    ok &= WriteText(file, option, L"record.codec_name", o.record_codec_name);
    ok &= WriteInt(file, option, L"record.fcctype", o.record_fcctype);
    ok &= WriteInt(file, option, L"record.fcchandle", o.record_fcchandle);
    ok &= WriteInt(file, option, L"conference.resolution2", o.conference_resolution2);
    ok &= WriteInt(file, option, L"conference.quality2", o.conference_quality2);
    ok &= WriteInt(file, option, L"conference.frame2", o.conference_frame2);
    ok &= WriteInt(file, option, L"general.device.check", o.general_device_check);
    ok &= WriteInt(file, option, L"general.lang.langid", o.general_lang_langid);
    ok &= WriteInt(file, option, L"general.login.auto_login", o.general_login_auto_login);
    ok &= WriteInt(file, option, L"share.host.use_cap_driver", o.share_host_use_cap_driver);
    ok &= WriteInt(file, option, L"share.host.resolution", o.share_host_resolution);
    ok &= WriteInt(file, option, L"share.host.frames", o.share_host_frames);
    ok &= WriteInt(file, option, L"share.viewer.use_hd_quality", o.share_viewer_use_hd_quality);
    ok &= WriteInt(file, option, L"advance.transform.use_ppt", o.advance_transform_use_ppt);
    ok &= WriteInt(file, option, L"advance.transform.use_hwp", o.advance_transform_use_hwp);
    ok &= WriteInt(file, option, L"advance.transform.use_pdf", o.advance_transform_use_pdf);
    ok &= WriteInt(file, option, L"advance.audio.use_agc", o.advance_audio_use_agc);
    return ok;
}

bool CConfigStore::HasLoginId(const wchar_t* id) const
{
    return id && m_loginIds.Find(id) >= 0;
}

void CConfigStore::RemoveLoginId(const wchar_t* id)
{
    if (!id)
        return;
    int index = m_loginIds.Find(id);
    if (index >= 0)
        m_loginIds.RemoveAt(index);
}

void CConfigStore::AddLoginId(const wchar_t* id)
{
    if (!id)
        return;
    RemoveLoginId(id);
    if (m_loginIds.GetCount() >= CONFIG_MAX_LOGIN_IDS)
        m_loginIds.RemoveTail();
    m_loginIds.AddHead(id);
}

namespace {

bool SetDefaultValue(HKEY root, const wchar_t* subKey, const wchar_t* text)
{
    CRegKey key;
    if (key.Create(root, subKey, KEY_SET_VALUE, 0) != ERROR_SUCCESS)
        return false;
    return key.SetValue(nullptr, REG_SZ, text, DWORD((wcslen(text) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

void CConfigStore::RegisterFileAssociation()
{
    if (!SetDefaultValue(HKEY_CLASSES_ROOT, L".rvo", L"kirvs.Config"))
        LogWriteln(0, L"Failed to register .rvo extension");

    wchar_t exe[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        LogWriteln(0, L"Error getting halvenix filename");
        return;
    }
    LogWriteln(0, L"halvenix is %s", exe);

    SetDefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config", L"halvenix Config File");
    CStringW icon;
    icon.Format(L"%s,0", exe);
    if (icon.GetLength() < 540)
        SetDefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config\\DefaultIcon", icon);
    CStringW command;
    command.Format(L"\"%s\" -config \"%%1\"", exe);
    if (command.GetLength() < 540)
        SetDefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config\\Shell\\open\\command", command);

    const wchar_t* name = wcsrchr(exe, L'\\');
    CStringW appPath(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    appPath += name ? name + 1 : exe;
    SetDefaultValue(HKEY_LOCAL_MACHINE, appPath, exe);
}
