// The launcher's program-wide values, the product record files they come
// from, and the folders the launcher works in.
#pragma once

#include <windows.h>

#include "classlib/String.h"
#include "launcher/ProductRecord.h"

// The client's port and file name when the record names none.
enum { kDefaultMainPort = 7084 };
const wchar_t kDefaultMainProgram[] = L"RuvoLIME.exe";

// Record texts are narrow in the ANSI code page; the launcher holds them as
// wide text and converts at the record and the wire.
struct LauncherSettings
{
    CStringW title = L"Halvenix";
    CStringW productFolder;
    CStringW installedVersion;
    CStringW serverAddress;
    CStringW secondServerAddress;
    int mainPort = kDefaultMainPort;
    CStringW mainProgram = kDefaultMainProgram;
};

// What the command line gives in launched mode (ParseLaunchArgs).
struct LaunchArgs
{
    int launched = 0;
    CStringW programPath;
    CStringW serverAddress;
    CStringW field4;
    CStringW field5;
};

// The folders the launcher reads and writes: the system's, found at first
// use; a test sets its own before the first use.
struct LauncherFolders
{
    CStringW program;       // the launcher's own folder
    CStringW localAppData;  // the user's local (non-roaming) application data
    CStringW documents;     // the user's documents
    CStringW system;        // the system folder
};

// UI thread only, like the whole start-up road.
LauncherSettings& Settings();
LaunchArgs& LaunchArguments();
LauncherFolders& Folders();

CStringW RecordText(const ProductRecord& record, ProductRecord::TextField field);

// 1 when exactly the record's 1,700 bytes could be read from byte 465.
int ReadProductRecord(const wchar_t* path, ProductRecord& record);
// Writes the record into the existing file at byte 465; never creates one.
void WriteProductRecord(const wchar_t* path, const ProductRecord& record);

// "config\Ruvo.dat" of the program folder (in launched mode of the client's
// folder), and the user's copy below the local application data folder.
CStringW InstalledRecordPath();
CStringW UserRecordPath();
// "<local application data>\<product folder>" and its "Upgrade" folder.
CStringW UserProductFolder();
CStringW UpgradeFolder();

// What the start refuses in a record it read whole, null when nothing: a
// product folder that would lead outside the user's folders, or a client
// (kDefaultMainProgram when the record names none) that is not a plain
// program name (IsPlainProgramName) of the product's programs other than the
// launcher (IsClientProgramName). An install takes no record the start would
// refuse.
const char* RecordFolderFault(const ProductRecord& record);
const char* RecordClientFault(const CStringW& client);
CStringW RecordClient(const ProductRecord& record);

int ReadInstalledRecord();
int SyncUserRecord();
// Fills the settings from the installed record (title, product folder,
// installed version) and the user's copy (addresses, port, client name).
// 0 when a record cannot be read or copied, names a product folder that
// would lead outside the user's folders, or names a client that is not a
// plain program name (IsPlainProgramName) of the product's programs other
// than the launcher (IsClientProgramName).
int LoadLauncherSettings();
// Stores serverAddress in the user's copy; 0 when the copy cannot be read or
// the address does not fit its field.
int SaveServerAddress();
