// A set of the wizard's controls that show and hide together: the start
// panel and each step page. Every control is placed by the layout item of
// its identifier; a page shows controls for its own page codes and hides
// them all for any other.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "classlib/window/Gdi.h"
#include "classlib/window/Wnd.h"
#include "devcheck/SkinLayoutTable.h"
#include "devcheck/WizardSteps.h"

enum class PageControlKind
{
    Picture,     // an image button of the item's picture, sized to it (no command)
    Button,      // a skinned button with its item's picture and a text
    Label,       // a coloured label, normal font
    Heading,     // a coloured label, bold font
    TextBox,     // a multi-line label that can be highlighted
    Slider,      // a volume or frame-rate slider
    List,        // a drop-down list
    Meter,       // the level meter, 0..100
    Preview,     // the bordered frame the camera is drawn into
    CheckBox,    // an automatic check box, text left-aligned
};

struct PageControlDef
{
    int id;
    PageControlKind kind;
    int text;  // string of the wizard's table; 0: none
};

const COLORREF kHighlightColour = RGB(235, 241, 255);

class CStaticColorEx;

class CWizardPage
{
public:
    CWizardPage() : m_dialog(nullptr), m_code(0) {}
    virtual ~CWizardPage() {}
    CWizardPage(const CWizardPage&) = delete;
    CWizardPage& operator=(const CWizardPage&) = delete;

    // Creates the controls hidden, each at its layout item's place.
    void CreateControls(HWND dialog, const PageControlDef* controls, int count);
    template <size_t N>
    void CreateControls(HWND dialog, const PageControlDef (&controls)[N])
    {
        CreateControls(dialog, controls, static_cast<int>(N));
    }
    void DestroyControls();

    // The page code last shown.
    int Code() const { return m_code; }
    // Where the page's next button leads (kEndWizard: closes with OK; 0: none).
    int NextStep() const { return m_next; }

    HWND Item(int id) const;
    CWnd* Control(int id) const;
    bool Has(int id) const { return m_controls.count(id) != 0; }

    // Puts every control back at its layout item's place and hides it.
    void Reset(int code);
    void Show(std::initializer_list<int> ids);
    void ShowItem(int id, bool show);
    void SetText(int id, int textId);
    void SetText(int id, const wchar_t* text);
    void Highlight(int id, bool on);
    // Moves a control to another layout item's place.
    void PlaceAt(int id, int layoutId);
    // Moves the texts of a placement table for the page code.
    void PlaceTexts(SkinPage page, int code, std::initializer_list<int> ids);
    // Shows a passed test's explanation (highlighted or not) and the next
    // button when the page offers one; where that button leads, or 0.
    int ShowPassed(const PassedPage& passed, int textId, int nextId);

protected:
    HWND m_dialog;
    int m_code;
    int m_next = 0;

private:
    RECT ItemRect(int layoutId) const;
    // Fits every text to its place as the place and text now are, each from
    // the skin's face: a one-line label whose text is wider than its place
    // (a face wider than the skin's, the other language) takes the room it
    // needs from the list beside it on its row, which keeps its right edge;
    // where there is no such list it wraps, as a text box does.
    void FitLabels();
    void FitTextBox(CStaticColorEx& box);

    std::map<int, std::unique_ptr<CWnd>> m_controls;
    // The skin font (kSkinNormalFont, kSkinBoldFont) of each text control.
    std::map<int, int> m_textFonts;
    // The one-line labels among them.
    std::map<int, bool> m_oneLine;
    // The smaller faces FitTextBox gave texts; they live until the next fit.
    std::vector<std::unique_ptr<CFont>> m_fittedFonts;
};

struct StepState;

// A step page of a wizard: it makes its controls and shows what a page code
// asks of it.
class CStepPage : public CWizardPage
{
public:
    virtual void Create(HWND dialog) = 0;
    virtual void ShowCode(int code, const StepState& state) = 0;
};

// The wizard's client rectangle from its layout item (the pages place their
// controls inside it before the window has its final size).
RECT WizardClientRect();

// The failed camera page's explanation: both wizards show the same
// troubleshooting texts.
CStringW CameraFailedText();
