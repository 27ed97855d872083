/*
 * Prepares a machine for the program before it starts: test cameras, codec, the last login in the
 * registry, and the password with automatic login in the user file. The steps run in that order
 * and stop at the first failure, leaving the earlier ones in place.
 */
#include "brivant/meeting/MeetingHand.h"

#include "foundation/ConfigStore.h"
#include "outside/vcam/VcamTestSupport.h"
#include "outside/x264codec/X264TestSupport.h"

namespace meeting_hand {

namespace {

bool WriteRegistryText(const wchar_t* name, const std::wstring& value)
{
    // REG_SZ data includes its terminator: "grp" takes (3 + 1) * 2 = 8 bytes.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Tamsell", name, REG_SZ, value.c_str(), bytes) ==
           ERROR_SUCCESS;
}

}  // namespace

bool PrepareMachine(const std::wstring& testsFolder, const std::wstring& programFolder, const std::wstring& group,
                    const std::wstring& name, const std::wstring& password, const wchar_t* cameras)
{
    // The test camera, and the colour converter a user's machine has for it
    // (Windows brings one, Wine does not; the device check's preview needs it).
    if (RegisterTestCameras(std::wstring(cameras) + L",colour", std::wstring(), testsFolder + L"\\vcam.ax") != 0)
        return false;
    if (!InstallX264CodecForTests((testsFolder + L"\\X264Codec.dll").c_str()))
        return false;
    if (!WriteRegistryText(L"Group", group) || !WriteRegistryText(L"Name", name))
        return false;
    CConfigLocations places;
    places.productFile = (programFolder + L"\\config\\kirvs.rvo").c_str();
    CConfigStore config(places);
    // Loaded before the two changes, since loading afterwards could replace them.
    config.LoadUserSettings();
    // Copies at most CONFIG_PASSWD_CHARS - 1 characters and a terminator; a longer password is cut
    // without an error.
    lstrcpynW(config.GetUserConfig()->passwd, password.c_str(), CONFIG_PASSWD_CHARS);
    config.GetOptionConfig()->general_login_auto_login = 1;
    return config.SaveUserSettings();
}

}  // namespace meeting_hand
