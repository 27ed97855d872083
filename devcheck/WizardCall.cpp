#include "devcheck/WizardCall.h"

#include <clocale>
#include <string>

#include "classlib/com/Variant.h"
#include "devcheck/DeviceCheckDlg.h"
#include "devcheck/DeviceMainDlg.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/WizardModule.h"
#include "devcheck/WizardSettings.h"
#include "foundation/LoggerBinding.h"

namespace {

// The process's C locale as it was, restored when the call ends.
class CLocaleScope
{
public:
    CLocaleScope()
    {
        const char* current = setlocale(LC_ALL, nullptr);
        m_saved = current != nullptr ? current : "C";
        setlocale(LC_ALL, "");
    }
    ~CLocaleScope() { setlocale(LC_ALL, m_saved.c_str()); }

private:
    std::string m_saved;
};

// The thread's language for the wizard's texts, as the caller asked for
// it; the thread's own comes back when the call ends. Windows picks
// resources by the UI language, Wine by the thread locale: both are set.
class CLanguageScope
{
public:
    explicit CLanguageScope(LANGID language)
        : m_savedLocale(GetThreadLocale()), m_savedUiLanguage(GetThreadUILanguage())
    {
        m_changed = language != 0 && HasTexts(language);
        if (m_changed) {
            SetThreadUILanguage(language);
            SetThreadLocale(MAKELCID(language, SORT_DEFAULT));
        }
    }
    ~CLanguageScope()
    {
        if (m_changed) {
            SetThreadUILanguage(m_savedUiLanguage);
            SetThreadLocale(m_savedLocale);
        }
    }
    CLanguageScope(const CLanguageScope&) = delete;
    CLanguageScope& operator=(const CLanguageScope&) = delete;

private:
    // Whether the wizard's string table has the block of its first text in that language.
    static bool HasTexts(LANGID language)
    {
        const WORD block = kFirstText / 16 + 1;
        return FindResourceExW(WizardModule(), RT_STRING, MAKEINTRESOURCEW(block), language) != nullptr;
    }

    static const UINT kFirstText = 101;
    LCID m_savedLocale;
    LANGID m_savedUiLanguage;
    bool m_changed = false;
};

bool Complete(const WizardCallValues& v, WizardKind kind)
{
    return v.cameraIndex != nullptr && v.cameraName != nullptr && v.cameraWidth != nullptr &&
           v.cameraHeight != nullptr && (kind == WizardKind::CheckDevice || v.cameraFrame != nullptr) &&
           v.soundInput != nullptr && v.soundOutput != nullptr && v.micVolume != nullptr &&
           v.speakerVolume != nullptr && v.autoOption != nullptr;
}

}  // namespace

HRESULT RunWizardCall(WizardKind kind, const WizardCallValues& v, LANGID language)
{
    if (!Complete(v, kind))
        return E_POINTER;
    CLocaleScope locale;
    CLanguageScope texts(language);

    WizardSettings& settings = g_wizardSettings;
    settings.camIdx = *v.cameraIndex;
    if (kind == WizardKind::CheckDevice2) {
        SetCameraName(settings, *v.cameraName);
        settings.camFrame = *v.cameraFrame;
    }
    settings.camWidth = *v.cameraWidth;
    settings.camHeight = *v.cameraHeight;
    settings.inputAudio = *v.soundInput;
    settings.outputAudio = *v.soundOutput;
    settings.micVolume = VolumeToMixer(*v.micVolume);
    settings.speakerVolume = VolumeToMixer(*v.speakerVolume);
    settings.autoOption = *v.autoOption != 0;

    INT_PTR result = IDCANCEL;
    if (kind == WizardKind::CheckDevice) {
        CDeviceMainDlg dialog;
        result = dialog.DoModal();
    } else {
        CDeviceCheckDlg dialog;
        result = dialog.DoModal();
    }
    // The fonts' face follows the language: the next call makes its own.
    g_skinLayout.FreeFonts();

    *v.cameraIndex = settings.camIdx;
    *v.cameraWidth = settings.camWidth;
    *v.cameraHeight = settings.camHeight;
    if (v.cameraFrame != nullptr)
        *v.cameraFrame = settings.camFrame;
    *v.soundInput = settings.inputAudio;
    *v.soundOutput = settings.outputAudio;
    *v.micVolume = VolumeFromMixer(settings.micVolume);
    *v.speakerVolume = VolumeFromMixer(settings.speakerVolume);
    *v.autoOption = settings.autoOption ? 1 : 0;
    // [in, out]: the string that came in is ours to free before the new one goes out.
    CBstr name = CBstr::Adopt(*v.cameraName);
    name = CBstr(settings.camName);
    *v.cameraName = name.Detach();

    LogWriteln(0, L"\uC624\uB514\uC624 \uB514\uBC14\uC774\uC2A4 : %d, %d", static_cast<int>(*v.soundInput),
               static_cast<int>(*v.soundOutput));
    LogWriteln(0, L"%d, %d", static_cast<int>(*v.micVolume), static_cast<int>(*v.speakerVolume));
    if (*v.cameraName == nullptr)
        return E_OUTOFMEMORY;
    return result == IDOK ? S_OK : S_FALSE;
}
