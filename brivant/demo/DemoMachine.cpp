// DemoMachine.exe: makes the Wine prefix it runs in the machine of a user on
// whom the product's installation has run, with the program folder that
// holds it (a copy of the built one, with the components that stand in for
// outside ones beside the product's):
//
//   DemoMachine.exe install <program folder> <key=value>...
//
// keys: group, name, password-file (its first line), ui (UI type),
// conf-port, relay-port, fax-port (the stand-in servers on 127.0.0.1),
// update-address, update-port (the update server), auto-answer (0 or 1).
//
// The product file names the servers and logs in at start; every COM server
// and filter is registered from the folder, the two codecs installed; the
// user's name, password and automatic login, the fax account and the
// installation's product record are written, and the stand-in of the
// system's picture editor put into the system folder. Exit code 0 when all
// was done; each failed step is a line on the standard error.
#include <windows.h>

#include <stdio.h>

#include <map>
#include <string>

#include "foundation/AppUtils.h"
#include "foundation/ProtectedPassword.h"
#include "brivant/meeting/MeetingHand.h"
#include "launcher/LauncherTestSupport.h"
#include "testsupport/Regsvr32.h"
#include "testsupport/SystemFolder.h"
#include "testsupport/TestFolders.h"
#include "testsupport/VfwDriver.h"

namespace {

using meeting_hand::Narrow;

// The servers and controls an installation registers, from the program folder.
const wchar_t* const kRegistered[] = {
    L"Probenix.dll",   // the device check wizard
    L"FennikCtrl.ocx", // the fax job control
    L"ComCapture.dll", // the screen capturer of the window recording
    L"FileClient.dll", // the file-client control of the recording's upload
    L"VxMpeg2TS.ax",   // the transport stream filter of the camera's stream
};

bool Fail(const std::string& what)
{
    fprintf(stderr, "DemoMachine: %s\n", what.c_str());
    return false;
}

bool WriteProductValue(const std::wstring& product, const wchar_t* section, const wchar_t* key,
                       const std::wstring& value)
{
    return WritePrivateProfileStringW(section, key, value.c_str(), product.c_str()) != FALSE ||
           Fail("cannot write " + Narrow(key) + " into the product file");
}

bool Install(const std::wstring& folder, std::map<std::wstring, std::wstring> values)
{
    std::string password = testsupport::ReadBytes(values[L"password-file"]);
    password = password.substr(0, password.find_first_of("\r\n"));
    if (password.empty())
        return Fail("the password file is empty or missing");
    const std::wstring secret = meeting_hand::Widen(password);
    SecureZeroMemory(&password[0], password.size());

    // The product file: the servers, a login at start, the UI type.
    const std::wstring product = folder + L"\\config\\kirvs.rvo";
    if (!WriteProductValue(product, L"SERVER", L"host", L"127.0.0.1") ||
        !WriteProductValue(product, L"SERVER", L"port", values[L"conf-port"]) ||
        !WriteProductValue(product, L"FTP", L"host", L"127.0.0.1") ||
        !WriteProductValue(product, L"FTP", L"port", values[L"relay-port"]) ||
        !WriteProductValue(product, L"Ruvo", L"login.login_method", L"1") ||
        !WriteProductValue(product, L"Ruvo", L"option.ui_typeid", values[L"ui"]) ||
        !WriteProductValue(product, L"Ruvo", L"option.call_auto_answer", values[L"auto-answer"]))
        return false;

    bool done = true;
    for (const wchar_t* name : kRegistered)
        if (testsupport::RunRegsvr32(folder + L"\\" + name, false) != 0)
            done = Fail("regsvr32 failed on " + Narrow(name));
    // The camera, the 'X264' codec, the last login's group and name, the
    // password and automatic login. UI type 2 logs in only with the
    // product's own camera models: its machine gets the test camera that
    // stands in for one of them.
    const wchar_t* camera = values[L"ui"] == L"2" ? L"zed" : L"rgb";
    if (!meeting_hand::PrepareMachine(folder, folder, values[L"group"], values[L"name"], secret, camera))
        done = Fail("the camera, the codec or the user's settings could not be installed");
    // The screen recorder's library, which the installation puts into the system folder.
    if (!CopyIntoSystemFolder(folder + L"\\TSCRec3.dll", L"TSCRec3.dll"))
        done = Fail("the screen recorder's library could not be installed");
    // The picture editor a user's Windows has, which UI type 2 hands its
    // snapshots to; Wine has none: its stand-in, from its folder among the tests.
    if (!CopyIntoSystemFolder(testsupport::TestFolder() + L"\\mspaint\\mspaint.exe", L"mspaint.exe"))
        done = Fail("the picture editor's stand-in could not be installed");
    // The video codec the launcher checks for.
    if (!InstallVfwDriverForTests(folder + L"\\VfwDesc.dll", L"VfwDesc.dll", L"vidc.DIV4"))
        done = Fail("the launcher's video codec could not be installed");

    // The user's account at the fax service.
    const std::wstring ini = std::wstring(GetCommonConfigFolder()) + L"\\config.ini";
    CreateDirectoryW(std::wstring(GetCommonConfigFolder()).c_str(), nullptr);
    if (!WritePrivateProfileStringW(L"FAX", L"ID", values[L"name"].c_str(), ini.c_str()) ||
        !WritePrivateProfileStringW(L"FAX", L"Password", ProtectPassword(secret.c_str()), ini.c_str()) ||
        !WritePrivateProfileStringW(L"FAX", L"Host", L"127.0.0.1", ini.c_str()) ||
        !WritePrivateProfileStringW(L"FAX", L"Port", values[L"fax-port"].c_str(), ini.c_str()))
        done = Fail("the fax account could not be written");

    // The installation's record, which the launcher reads at every start:
    // it names the update server and the program it starts.
    ProductRecord record;
    record.SetText(ProductRecord::DisplayName, "Vistelle");
    record.SetText(ProductRecord::ProductFolder, "Vistelle");
    record.SetText(ProductRecord::InstalledVersion, "1.0");
    record.SetText(ProductRecord::TitleVersion, "1.0");
    record.SetText(ProductRecord::ServerIP, Narrow(values[L"update-address"]));
    record.SetText(ProductRecord::MainProgram, "Brivant.exe");
    record.SetMainPort(_wtoi(values[L"update-port"].c_str()));
    if (!testsupport::WriteBytes(folder + L"\\config\\Ruvo.dat", launcher_test::RecordFile(record)))
        done = Fail("the product record could not be written");
    return done;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3 || std::wstring(argv[1]) != L"install") {
        fprintf(stderr, "usage: DemoMachine.exe install <program folder> <key=value>...\n");
        return 2;
    }
    std::map<std::wstring, std::wstring> values = {{L"ui", L"1"}, {L"auto-answer", L"0"}, {L"group", L"grp"}};
    for (int i = 3; i < argc; ++i) {
        const std::wstring pair = argv[i];
        const size_t equals = pair.find(L'=');
        if (equals == std::wstring::npos) {
            fprintf(stderr, "DemoMachine: not key=value: %s\n", Narrow(pair).c_str());
            return 2;
        }
        values[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    for (const wchar_t* key : {L"name", L"password-file", L"conf-port", L"relay-port", L"fax-port",
                               L"update-address", L"update-port"})
        if (values[key].empty()) {
            fprintf(stderr, "DemoMachine: %s= is missing\n", Narrow(key).c_str());
            return 2;
        }
    return Install(argv[2], values) ? 0 : 1;
}
