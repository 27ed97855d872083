/*
 * Holds the launcher's program-wide settings and fills them from two copies of the product record:
 * the installed one and the user's own. LoadLauncherSettings goes through them in a fixed order:
 * the installed record gives the product folder, which the path of the user's copy is built from;
 * the copy is then made or renewed, and read for addresses, port and client. In launched mode the
 * command line supplies those last values instead, though the copy must still be readable.
 * SaveServerAddress writes a changed address back into the user's copy, whose newer file time then
 * protects it from being replaced.
 */
#include "launcher/LauncherSettings.h"

#include <shlobj.h>

#include "classlib/Handle.h"
#include "foundation/AppUtils.h"
#include "foundation/PathUtils.h"
#include "launcher/LauncherUtils.h"
#include "launcher/PackageRules.h"

namespace {

const wchar_t kRecordName[] = L"config\\Ruvo.dat";

// Opens an existing file; the handle closes when the owner goes.
HANDLE OpenExisting(const wchar_t* path, DWORD access, DWORD share)
{
    return CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool SeekToRecord(HANDLE file)
{
    // The target is a small fixed offset, so the error value cannot also be a valid position.
    // Seeking past the end of a short file succeeds; the read that follows finds the bytes
    // missing.
    return SetFilePointer(file, ProductRecord::FileOffset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

// Last-write time in whole seconds; false when it cannot be read.
bool LastWriteSeconds(HANDLE file, ULONGLONG& seconds)
{
    FILETIME written;
    if (!GetFileTime(file, nullptr, nullptr, &written))
        return false;
    ULARGE_INTEGER ticks;
    ticks.LowPart = written.dwLowDateTime;
    ticks.HighPart = written.dwHighDateTime;
    // A FILETIME counts steps of 100 ns, 10,000,000 to the second. The division drops the
    // fraction, so 12.1 s and 12.9 s both become 12 and count as equally old.
    seconds = ticks.QuadPart / 10000000ULL;
    return true;
}

}  // namespace

LauncherSettings& Settings()
{
    static LauncherSettings settings;
    return settings;
}

LaunchArgs& LaunchArguments()
{
    static LaunchArgs args;
    return args;
}

LauncherFolders& Folders()
{
    static LauncherFolders folders;
    static bool found = false;
    // The lookup runs in the first call alone and fills just the empty fields. Whatever is
    // assigned through the returned reference afterwards stays.
    if (!found) {
        found = true;
        if (folders.program.IsEmpty())
            folders.program = GetModuleFolderText();
        if (folders.localAppData.IsEmpty())
            folders.localAppData = GetKnownFolderText(CSIDL_LOCAL_APPDATA);
        if (folders.documents.IsEmpty())
            folders.documents = GetKnownFolderText(CSIDL_PERSONAL);
        if (folders.system.IsEmpty())
            folders.system = GetKnownFolderText(CSIDL_SYSTEM);
    }
    return folders;
}

CStringW RecordText(const ProductRecord& record, ProductRecord::TextField field)
{
    std::string text = record.GetText(field);
    return CStringW::FromCodePage(text.data(), int(text.size()), CP_ACP);
}

int ReadProductRecord(const wchar_t* path, ProductRecord& record)
{
    CHandle file(OpenExisting(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    if (!file.IsValid() || !SeekToRecord(file))
        return 0;
    DWORD read = 0;
    // Reads straight into the caller's record, so after a 0 its contents may be partly replaced
    // and must not be used. ReadFile also succeeds at the end of the file with fewer bytes, hence
    // the count check.
    if (!ReadFile(file, record.Bytes(), ProductRecord::Size, &read, nullptr))
        return 0;
    return read == ProductRecord::Size ? 1 : 0;
}

void WriteProductRecord(const wchar_t* path, const ProductRecord& record)
{
    // OPEN_EXISTING does not truncate, so the bytes before and after the record survive. Other
    // writers are shut out while the file is open.
    CHandle file(OpenExisting(path, GENERIC_WRITE, FILE_SHARE_READ));
    if (!file.IsValid() || !SeekToRecord(file))
        return;
    DWORD written = 0;
    WriteFile(file, record.Bytes(), ProductRecord::Size, &written, nullptr);
}

CStringW InstalledRecordPath()
{
    const LaunchArgs& args = LaunchArguments();
    CStringW folder = args.launched ? GetFolderOfPath(args.programPath) : Folders().program;
    CStringW path;
    path.Format(L"%s\\%s", folder, kRecordName);
    return path;
}

CStringW UserProductFolder()
{
    CStringW path;
    // Needs the product folder in the settings, so ReadInstalledRecord must have succeeded before
    // this or any path built on it is used.
    path.Format(L"%s\\%s", Folders().localAppData, Settings().productFolder);
    return path;
}

CStringW UserRecordPath()
{
    return UserProductFolder() + L"\\" + kRecordName;
}

CStringW UpgradeFolder()
{
    return UserProductFolder() + L"\\Upgrade";
}

const char* RecordFolderFault(const ProductRecord& record)
{
    // The name is joined below the user's folders, and the Upgrade folder
    // below it is deleted with all it holds.
    if (!IsPlainFolderName(RecordText(record, ProductRecord::ProductFolder).Str()))
        return "a product folder that is not one plain folder name";
    return nullptr;
}

const char* RecordClientFault(const CStringW& client)
{
    // Takes the name and not the record, so that a client named on the command line passes the
    // same check.
    if (!IsPlainProgramName(client.Str()) || !IsClientProgramName(client.Str()))
        return "a client that is not one of the product's programs";
    return nullptr;
}

CStringW RecordClient(const ProductRecord& record)
{
    CStringW client = RecordText(record, ProductRecord::MainProgram);
    return client.IsEmpty() ? CStringW(kDefaultMainProgram) : client;
}

int ReadInstalledRecord()
{
    ProductRecord record;
    // Both checks come before the first assignment: a refused record leaves the settings as they
    // were, and no path is built from its folder name.
    if (!ReadProductRecord(InstalledRecordPath(), record) || RecordFolderFault(record) != nullptr)
        return 0;
    CStringW folder = RecordText(record, ProductRecord::ProductFolder);
    LauncherSettings& settings = Settings();
    settings.title.Format(L"%s V%s", RecordText(record, ProductRecord::DisplayName),
                          RecordText(record, ProductRecord::TitleVersion));
    settings.productFolder = folder;
    settings.installedVersion = RecordText(record, ProductRecord::InstalledVersion);
    return 1;
}

int SyncUserRecord()
{
    CStringW installedPath = InstalledRecordPath();
    CStringW userPath = UserRecordPath();
    ULONGLONG installedTime = 0;
    {
        // Opened before any folder is made, so a missing installed record leaves nothing behind.
        // Both handles close at the end of this block, before CopyFileW opens the same files.
        CHandle installed(OpenExisting(installedPath, GENERIC_READ, FILE_SHARE_READ));
        if (!installed.IsValid())
            return 0;
        // CopyFileW does not create folders, so the target's must exist by then.
        CreateDirectoryTree(UserProductFolder() + L"\\config");
        CHandle copy(OpenExisting(userPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        if (copy.IsValid()) {
            ULONGLONG copyTime = 0;
            if (!LastWriteSeconds(installed, installedTime) || !LastWriteSeconds(copy, copyTime))
                return 0;
            // Equal times keep the copy: CopyFileW carries the last-write time over, so a fresh
            // copy is exactly as old as its source. A saved address makes it newer.
            if (copyTime >= installedTime)
                return 1;
        }
    }
    // First run of this user, or the installer wrote a newer record.
    CopyFileW(installedPath, userPath, FALSE);
    return 1;
}

int LoadLauncherSettings()
{
    if (!ReadInstalledRecord() || !SyncUserRecord())
        return 0;
    ProductRecord record;
    if (!ReadProductRecord(UserRecordPath(), record))
        return 0;
    LauncherSettings& settings = Settings();
    const LaunchArgs& args = LaunchArguments();
    if (args.launched) {
        settings.mainProgram = GetFileNameOfPath(args.programPath);
        settings.serverAddress = args.serverAddress;
        // The command line carries one server address, which serves for both.
        settings.secondServerAddress = args.serverAddress;
        settings.mainPort = kDefaultMainPort;
    } else {
        settings.serverAddress = RecordText(record, ProductRecord::ServerIP);
        settings.secondServerAddress = RecordText(record, ProductRecord::SecondServerIP);
        settings.mainPort = record.GetMainPort() != 0 ? record.GetMainPort() : int(kDefaultMainPort);
        settings.mainProgram = RecordClient(record);
    }
    // Checked last, so that it covers the name from either source. By now the settings are already
    // filled, so after a 0 they must not be used to start anything.
    if (RecordClientFault(settings.mainProgram) != nullptr) {
        WriteLauncherLog(L"client refused: \"%s\" is not one of the product's programs", settings.mainProgram.GetString());
        return 0;
    }
    return 1;
}

int SaveServerAddress()
{
    CStringW path = UserRecordPath();
    ProductRecord record;
    // The whole record is read first because it is written back whole; the other fields keep their
    // values that way.
    if (!ReadProductRecord(path, record))
        return 0;
    CStringA address = Settings().serverAddress.ToCodePage(CP_ACP);
    // An address too long for its field ends here, before the file is touched.
    if (!record.SetText(ProductRecord::ServerIP, address.Str()))
        return 0;
    WriteProductRecord(path, record);
    return 1;
}
