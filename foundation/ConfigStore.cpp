/*
 * Keeps the program's settings in memory: product settings from one INI file, the user's settings
 * and login history from another, which is also written back. Both constructors run Construct,
 * which reads the product file first, since its product name and language feed the user's folders
 * and defaults, then creates the folders, fills in defaults and reads the user file on top.
 * UserKeys is the shared table that defaulting, loading and saving walk, so one entry there covers
 * all three. SaveUserSettings writes the user's state to a copy that replaces the file.
 */
#include "foundation/ConfigStore.h"

#include <windows.h>
#include <shlobj.h>
#include <wchar.h>

#include <cstring>
#include <vector>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"
#include "foundation/LoggerBinding.h"
#include "foundation/PathUtils.h"
#include "foundation/ProtectedPassword.h"

namespace {

// Used for both files: config under the program's folder holds the product's, config under the
// product's common folder the user's.
const wchar_t kFileName[] = L"kirvs.rvo";
const wchar_t kRegistryKey[] = L"SOFTWARE\\Tamsell";
const int kReadChars = 500;

// "The four characters" of a compressor code, first character in the low byte.
int FourCC(const char* code)
{
    // The casts to unsigned keep the top shift out of the sign bit; "vidc" gives 0x63646976. The
    // characters must be ASCII, since a negative char would fill the higher bytes with ones.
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

// A location left empty in the argument falls back to the system's or the built-in one in
// Construct. The member is set before Construct runs, as that reads it.
CConfigStore::CConfigStore(const CConfigLocations& locations)
    : m_locations(locations)
{
    Construct();
}

CConfigStore::~CConfigStore()
{
    m_loginIds.RemoveAll();
    // SecureZeroMemory is not optimised away, as a memset on a dying object may be.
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

    // A given path wins. Otherwise it is config under the program's folder, and if that is unknown
    // too, m_productFile stays empty.
    if (!m_locations.productFile.IsEmpty()) {
        WideCopyTruncated(m_locations.productFile, m_productFile, CONFIG_PATH_CHARS);
    } else {
        const CStringW folder = GetModuleFolderText();
        if (!folder.IsEmpty()) {
            CStringW path;
            path.Format(L"%s\\config\\%s", folder.GetString(), kFileName);
            WideCopyTruncated(path, m_productFile, CONFIG_PATH_CHARS);
        }
    }
    // Has to come before the folders: m_productName is part of both paths, and option_lang_langid
    // becomes the user's language below.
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

    // Zeros first, then defaults, then the file in LoadUserSettings, so an entry of UserKeys that
    // the file lacks still has its default.
    std::memset(&m_user, 0, sizeof(m_user));
    std::memset(&m_camera, 0, sizeof(m_camera));
    std::memset(&m_audio, 0, sizeof(m_audio));
    std::memset(&m_option, 0, sizeof(m_option));
    for (const UserKey& key : UserKeys())
        if (!key.computed)
            SetField(key, key.DefaultText());
    // The defaults the store works out: the user's folders and the product's language.
    WideCopyTruncated(Joined(m_folders.documents, L"\\download"), m_option.general_download_down_path,
                      CONFIG_PATH_CHARS);
    // Without a documents folder the paths are relative to the drive root; nothing is made there.
    if (m_folders.documents[0])
        CreateDirectoryTree(m_option.general_download_down_path);
    // The product file's number, or 1042 without one, cut to 16 bits to fit the field.
    m_option.general_lang_langid = (unsigned short)m_product.option_lang_langid;
    WideCopyTruncated(Joined(m_folders.documents, L"\\record"), m_option.record_path, CONFIG_PATH_CHARS);
    if (m_folders.documents[0])
        CreateDirectoryTree(m_option.record_path);

    WideCopyTruncated(Joined(m_folders.common, L"\\Board Files\\"), m_folders.board, CONFIG_PATH_CHARS);
    CStringW userFolder = Joined(m_folders.common, L"\\config\\");
    if (m_folders.common[0]) {
        CreateDirectoryTree(m_folders.board);
        CreateDirectoryTree(userFolder);
    }
    WideCopyTruncated(Joined(userFolder, kFileName), m_userFile, CONFIG_PATH_CHARS);

    LoadUserSettings();
}

// False for an empty result, with value left alone. Callers then skip their assignment, so an
// empty default text means "keep what the field has".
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
    // wcstol stops at the first non-digit: "12abc" gives 12, and text without a leading number
    // gives 0 and not the default.
    if (ReadKey(file, section, key, defaultText, value))
        field = int(wcstol(value, nullptr, 10));
}

// Numbers become text because defaults take the same way through ReadKey as stored values: 1080
// becomes "1080" and SetField parses it back. A computed key gives an empty text, so ReadKey fails
// for it when the key is absent and the field keeps its value.
CStringW CConfigStore::UserKey::DefaultText() const
{
    if (computed)
        return CStringW();
    if (kind == Text)
        return CStringW(defaultText);
    CStringW text;
    text.Format(L"%d", defaultNumber);
    return text;
}

// Built anew on each call. The entries point into this object's own fields, so the list is valid
// only while the store lives, and SetField on an entry changes the store directly. Changing a
// key's text orphans the value saved under the old one.
std::vector<CConfigStore::UserKey> CConfigStore::UserKeys()
{
    const wchar_t* camera = L"CAMERA";
    const wchar_t* audio = L"AUDIO";
    const wchar_t* option = L"OPTION";
    COptionConfig& o = m_option;
    // section, key, field, default; the order is the order in the file.
    return {
        UserKey::Of(camera, L"name", m_camera.name, L""),
        UserKey::Of(camera, L"device", m_camera.device, 0),
        UserKey::Of(camera, L"frame", m_camera.frame, 5),
        UserKey::Of(camera, L"width", m_camera.width, 1920),
        UserKey::Of(camera, L"height", m_camera.height, 1080),
        UserKey::Of(audio, L"input", m_audio.input, 0),
        UserKey::Of(audio, L"output", m_audio.output, 0),
        UserKey::Of(audio, L"inputvolume", m_audio.inputvolume, 255),
        UserKey::Of(audio, L"outputvolume", m_audio.outputvolume, 255),
        UserKey::Of(option, L"general.privacy.alias", o.general_privacy_alias, L""),
        UserKey::Computed(option, L"general.download.down_path", o.general_download_down_path),
        UserKey::Computed(option, L"record.path", o.record_path),
        UserKey::Of(option, L"record.auto_save", o.record_auto_save, 0),
        UserKey::Of(option, L"record.quality2", o.record_quality2, 1),
        UserKey::Of(option, L"record.resolution2", o.record_resolution2, 3),
        UserKey::Of(option, L"record.frame2", o.record_frame2, 4),
        UserKey::Of(option, L"record.allow_move", o.record_allow_move, 0),
        UserKey::Of(option, L"record.codec_name", o.record_codec_name, L"DivX ;-) MPEG-4 Low-Motion"),
        UserKey::Of(option, L"record.fcctype", o.record_fcctype, FourCC("vidc")),
        UserKey::Of(option, L"record.fcchandle", o.record_fcchandle, FourCC("DIV3")),
        UserKey::Of(option, L"conference.resolution2", o.conference_resolution2, 3),
        UserKey::Of(option, L"conference.quality2", o.conference_quality2, 2),
        UserKey::Of(option, L"conference.frame2", o.conference_frame2, 1),
        UserKey::Of(option, L"general.device.check", o.general_device_check, 1),
        UserKey::Computed(option, L"general.lang.langid", o.general_lang_langid),
        UserKey::Of(option, L"general.login.auto_login", o.general_login_auto_login, 0),
        UserKey::Of(option, L"share.host.use_cap_driver", o.share_host_use_cap_driver, 1),
        UserKey::Of(option, L"share.host.resolution", o.share_host_resolution, 65536),
        UserKey::Of(option, L"share.host.frames", o.share_host_frames, 0),
        UserKey::Of(option, L"share.viewer.use_hd_quality", o.share_viewer_use_hd_quality, 1),
        UserKey::Of(option, L"advance.transform.use_ppt", o.advance_transform_use_ppt, 0),
        UserKey::Of(option, L"advance.transform.use_hwp", o.advance_transform_use_hwp, 0),
        UserKey::Of(option, L"advance.transform.use_pdf", o.advance_transform_use_pdf, 0),
        UserKey::Of(option, L"advance.audio.use_agc", o.advance_audio_use_agc, 0),
    };
}

void CConfigStore::SetField(const UserKey& key, const wchar_t* value)
{
    switch (key.kind) {
    case UserKey::Text:
        WideCopyTruncated(value, key.text, key.textChars);
        break;
    case UserKey::Number:
        *key.number = int(wcstol(value, nullptr, 10));
        break;
    // Keeps the low 16 bits: 66578 would become 1042.
    case UserKey::Word:
        *key.word = (unsigned short)(wcstol(value, nullptr, 10) & 0xFFFF);
        break;
    }
}

// An empty default leaves the field at the zero Construct gave it, so a missing port or switch is
// 0; the keys from option.lang_langid on carry defaults of their own.
void CConfigStore::LoadProductSettings()
{
    const wchar_t* file = m_productFile;
    ReadText(file, L"PRODUCT", L"name", L"", m_productName, CONFIG_PATH_CHARS);
    ReadText(file, L"SERVER", L"host", L"", m_server.host, CONFIG_HOST_CHARS);
    ReadInt(file, L"SERVER", L"port", L"", m_server.port);
    // Falls back to the server's host, which must therefore be read before it; the port has no
    // such fallback.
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
    // Missing numbers are skipped and the rest close up: with log_id1 and log_id3 present the list
    // has two entries, in that order. log_id1 is the latest, as AddLoginId puts new IDs at the
    // head.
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
        // A result of size - 1 characters may have been cut, so the buffer doubles and the read is
        // repeated: 4095 characters in 4096 lead to 8192. At 65536 the loop ends whatever the
        // length.
        for (;;) {
            int length = GetString(file, L"USER", L"passwd", L"", stored.data(), int(stored.size()));
            if (length < int(stored.size()) - 1 || stored.size() >= 65536)
                break;
            stored.assign(stored.size() * 2, L'\0');
        }
        UnprotectPassword(stored.data(), m_user.passwd, CONFIG_PASSWD_CHARS);
        // Clears the text as stored once m_user.passwd has been filled from it; the size is in
        // bytes, hence the factor.
        SecureZeroMemory(stored.data(), stored.size() * sizeof(wchar_t));
    }

    ReadText(file, L"USER", L"alias", L"", m_user.alias, CONFIG_ALIAS_CHARS);
    // The name given at the last login on this machine stands over the file's.
    wchar_t name[100] = {};
    // Counted in bytes, 200 here, not in characters.
    DWORD size = sizeof(name);
    if (RegReadValue(m_locations.registryKey, L"Name", name, &size) != 0)
        name[0] = L'\0';
    WideCopyTruncated(name, m_user.alias, CONFIG_ALIAS_CHARS);

    // An absent key gives its default; a key without a fixed default keeps the field.
    for (const UserKey& key : UserKeys()) {
        CStringW value;
        if (ReadKey(file, key.section, key.key, key.DefaultText(), value))
            SetField(key, value);
    }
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

// Writes to the path it is given, which SaveUserSettings makes the copy and not m_userFile. The &=
// does not short-circuit, so a failed key does not keep the later ones from being written, yet the
// result is false.
bool CConfigStore::WriteUserKeys(const wchar_t* file)
{
    bool ok = true;

    // With two IDs in the list, log_id1 and log_id2 are written and the higher numbers up to the
    // maximum deleted.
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

    // Computed keys are saved like the others, so from then on the file's paths and language win
    // over the ones Construct works out, even if the product's language or the documents folder
    // changes.
    for (const UserKey& key : UserKeys()) {
        if (key.kind == UserKey::Text)
            ok &= WriteText(file, key.section, key.key, key.text);
        else
            ok &= WriteInt(file, key.section, key.key, key.kind == UserKey::Number ? *key.number : *key.word);
    }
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

// The newest ID goes to the front. Removing a duplicate first matters when the list is full: a
// known ID then only moves up, while a new one pushes out the oldest.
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

// Creates or opens the key and sets its unnamed value. REG_SZ sizes are in bytes and include the
// terminator: "kirvs.Config" has 12 characters, so (12 + 1) * 2 = 26.
bool SetDefaultValue(HKEY root, const wchar_t* subKey, const wchar_t* text)
{
    CRegKey key;
    if (key.Create(root, subKey, KEY_SET_VALUE, 0) != ERROR_SUCCESS)
        return false;
    return key.SetValue(nullptr, REG_SZ, text, DWORD((wcslen(text) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

}  // namespace

// Ties .rvo to the class kirvs.Config, which carries the icon and the open command. Writing under
// these roots normally needs administrator rights; a failure on the extension is logged and the
// rest is still tried.
void CConfigStore::RegisterFileAssociation()
{
    if (!SetDefaultValue(HKEY_CLASSES_ROOT, L".rvo", L"kirvs.Config"))
        LogWriteln(0, L"Failed to register .rvo extension");

    wchar_t exe[MAX_PATH] = {};
    DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // GetModuleFileNameW returns the buffer size when the path did not fit, and a cut path must
    // not be registered.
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
    // The doubled percent sign leaves %1 in the registry, where the shell puts the path of the
    // opened file. The quotes keep paths with blanks in one argument.
    command.Format(L"\"%s\" -config \"%%1\"", exe);
    if (command.GetLength() < 540)
        SetDefaultValue(HKEY_CLASSES_ROOT, L"kirvs.Config\\Shell\\open\\command", command);

    // App Paths is keyed by the bare file name, so the Run dialog can start the program without
    // its folder. With no backslash in the path the whole text is the name.
    const wchar_t* name = wcsrchr(exe, L'\\');
    CStringW appPath(L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");
    appPath += name ? name + 1 : exe;
    SetDefaultValue(HKEY_LOCAL_MACHINE, appPath, exe);
}
