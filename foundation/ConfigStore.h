// The main program's configuration: the read-only product file and the
// user file, both named "kirvs.rvo" and kept as UTF-16LE private-profile files.
//
// Callers take a record through a getter, change its fields in place and call
// SaveUserSettings, which writes the whole user file. Only the UI thread uses
// the store, so it has no lock.
#pragma once

#include <vector>

#include "classlib/StringList.h"
#include "foundation/ProfileFile.h"

// Buffer sizes in characters, terminator included.
enum
{
    CONFIG_PATH_CHARS = 260,
    CONFIG_HOST_CHARS = 100,
    CONFIG_LOGIN_ID_CHARS = 50,
    CONFIG_PASSWD_CHARS = 60,
    CONFIG_ALIAS_CHARS = 40,
    CONFIG_CAMERA_NAME_CHARS = 256,
    CONFIG_MAX_LOGIN_IDS = 6,
};

struct CServerConfig
{
    wchar_t host[CONFIG_HOST_CHARS];
    int port;
};

struct CFolderConfig
{
    wchar_t documents[CONFIG_PATH_CHARS];  // documents folder \ product name
    wchar_t common[CONFIG_PATH_CHARS];     // common application data folder \ product name
    wchar_t board[CONFIG_PATH_CHARS];      // common + "\\Board Files\\"
};

struct CUserConfig
{
    wchar_t id[CONFIG_LOGIN_ID_CHARS];  // login identifier: the newest history entry, never written
    wchar_t passwd[CONFIG_PASSWD_CHARS];
    wchar_t alias[CONFIG_ALIAS_CHARS];
};

struct CCameraConfig
{
    wchar_t name[CONFIG_CAMERA_NAME_CHARS];
    unsigned short device;
    unsigned short frame;
    unsigned short width;
    unsigned short height;
};

struct CAudioConfig
{
    int input;
    int output;
    int inputvolume;   // 0..255
    int outputvolume;  // 0..255
};

// Section "OPTION" of the user file; each field is its key with '_' for '.'.
struct COptionConfig
{
    wchar_t general_privacy_alias[CONFIG_ALIAS_CHARS];
    wchar_t general_download_down_path[CONFIG_PATH_CHARS];
    wchar_t record_path[CONFIG_PATH_CHARS];
    int record_auto_save;
    int record_quality2;
    int record_resolution2;
    int record_frame2;
    int record_allow_move;
    wchar_t record_codec_name[CONFIG_PATH_CHARS];
    int record_fcctype;
    int record_fcchandle;
    int conference_resolution2;
    int conference_quality2;
    int conference_frame2;
    int general_device_check;
    unsigned short general_lang_langid;
    int general_login_auto_login;
    int share_host_use_cap_driver;
    int share_host_resolution;
    int share_host_frames;
    int share_viewer_use_hd_quality;
    int advance_transform_use_ppt;
    int advance_transform_use_hwp;
    int advance_transform_use_pdf;
    int advance_audio_use_agc;
};

// Section "Ruvo" of the product file; each field is its key with '_' for '.'.
struct CProductConfig
{
    int product_type;
    int video_use_thread;
    int video_use_video_tab;
    int video_use_video_tool;
    int login_login_method;
    int room_use_room_list;
    int option_use_data_share;
    int option_use_quick_start;
    int option_record_method;
    int option_use_admin_right;
    int option_call_auto_answer;
    int option_call_auto_reject;
    int option_lang_langid;
    int option_ui_typeid;
    int option_custom_typeid;
    wchar_t option_app_title[CONFIG_PATH_CHARS];
    wchar_t option_app_title_e[CONFIG_PATH_CHARS];
};

// Where the store finds its files and folders. The default is the product's
// own places; tests point it elsewhere.
struct CConfigLocations
{
    CStringW productFile;     // empty: <program folder>\config\kirvs.rvo
    CStringW documentsRoot;   // empty: the user's documents folder
    CStringW commonRoot;      // empty: the common application data folder
    CStringW registryKey;     // empty: "SOFTWARE\\Tamsell" (local machine)
};

class CConfigStore : public CProfileFile
{
public:
    CConfigStore();
    explicit CConfigStore(const CConfigLocations& locations);
    ~CConfigStore();

    CServerConfig* GetServerConfig() { return &m_server; }
    CServerConfig* GetFtpServer() { return &m_ftp; }
    CFolderConfig* GetFolderConfig() { return &m_folders; }
    CUserConfig* GetUserConfig() { return &m_user; }
    CCameraConfig* GetCameraConfig() { return &m_camera; }
    CAudioConfig* GetAudioConfig() { return &m_audio; }
    COptionConfig* GetOptionConfig() { return &m_option; }
    CProductConfig* GetProductConfig() { return &m_product; }

    const wchar_t* GetProductName() const { return m_productName; }
    const wchar_t* GetProductFilePath() const { return m_productFile; }
    const wchar_t* GetUserFilePath() const { return m_userFile; }

    void LoadProductSettings();
    void LoadUserSettings();
    // Writes every user-file key; false when a write failed.
    bool SaveUserSettings();

    // Login-ID history, newest first; none of these saves the file.
    void AddLoginId(const wchar_t* id);
    void RemoveLoginId(const wchar_t* id);
    bool HasLoginId(const wchar_t* id) const;
    const CStringListT<wchar_t>& GetLoginIds() const { return m_loginIds; }

    // Registers the ".rvo" file type for this program; not part of start-up.
    void RegisterFileAssociation();

private:
    void Construct();
    // Reads one key with a default text; true when at least one character came back.
    bool ReadKey(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                 const wchar_t* defaultText, CStringW& value) const;
    void ReadText(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                  const wchar_t* defaultText, wchar_t* field, int fieldChars) const;
    void ReadInt(const wchar_t* file, const wchar_t* section, const wchar_t* key,
                 const wchar_t* defaultText, int& field) const;

    // One key of the user file's CAMERA, AUDIO and OPTION sections: its
    // field in the records and its default, which is both the store's
    // starting value and the value of an absent key. A computed default (a
    // folder of the user, the product's language) is worked out by the store.
    struct UserKey
    {
        enum Kind { Text, Number, Word };
        const wchar_t* section;
        const wchar_t* key;
        Kind kind;
        wchar_t* text;           // Text: the field, textChars characters
        int textChars;
        int* number;             // Number: the field
        unsigned short* word;    // Word: the field
        bool computed;
        const wchar_t* defaultText;  // Text
        int defaultNumber;           // Number and Word

        template <int N>
        static UserKey Of(const wchar_t* section, const wchar_t* key, wchar_t (&field)[N], const wchar_t* byDefault)
        {
            return {section, key, Text, field, N, nullptr, nullptr, false, byDefault, 0};
        }
        static UserKey Of(const wchar_t* section, const wchar_t* key, int& field, int byDefault)
        {
            return {section, key, Number, nullptr, 0, &field, nullptr, false, nullptr, byDefault};
        }
        static UserKey Of(const wchar_t* section, const wchar_t* key, unsigned short& field, int byDefault)
        {
            return {section, key, Word, nullptr, 0, nullptr, &field, false, nullptr, byDefault};
        }
        template <int N>
        static UserKey Computed(const wchar_t* section, const wchar_t* key, wchar_t (&field)[N])
        {
            return {section, key, Text, field, N, nullptr, nullptr, true, nullptr, 0};
        }
        static UserKey Computed(const wchar_t* section, const wchar_t* key, unsigned short& field)
        {
            return {section, key, Word, nullptr, 0, nullptr, &field, true, nullptr, 0};
        }
        // The default as the file would hold it; empty for a computed one.
        CStringW DefaultText() const;
    };
    // The keys bound to this store's records, in the file's order.
    std::vector<UserKey> UserKeys();
    void SetField(const UserKey& key, const wchar_t* value);
    bool WriteInt(const wchar_t* file, const wchar_t* section, const wchar_t* key, int value);
    bool WriteText(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* text);
    // Every user-file key into file (the copy a save writes).
    bool WriteUserKeys(const wchar_t* file);

    CConfigLocations m_locations;
    wchar_t m_productFile[CONFIG_PATH_CHARS];
    wchar_t m_userFile[CONFIG_PATH_CHARS];
    wchar_t m_productName[CONFIG_PATH_CHARS];
    CServerConfig m_server;
    CServerConfig m_ftp;
    CFolderConfig m_folders;
    CUserConfig m_user;
    CCameraConfig m_camera;
    CAudioConfig m_audio;
    COptionConfig m_option;
    CProductConfig m_product;
    CStringListT<wchar_t> m_loginIds;
};
