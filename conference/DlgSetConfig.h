// The options dialog: three pages (general, recording, conference video) as
// child dialogs. Values reach the option record only through the pages'
// Apply when the dialog ends with OK.
#pragma once

#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"
#include "conference/SettingsDialog.h"

// A page of the options dialog: a child dialog that loads its values from
// the store and writes them back.
class CConfigPage : public CDialogEx
{
public:
    using CDialogEx::CDialogEx;
    virtual void Load() = 0;
    // Writes the controls to the store and saves the user file; FALSE keeps
    // the options dialog open.
    virtual BOOL Apply() = 0;

    // Enter and Escape inside a page belong to the options dialog, not to
    // the page: a page never ends itself.
    void OnOK() override {}
    void OnCancel() override {}
};

// UI language and group name.
class CDlgSetConfigGeneral : public CConfigPage
{
public:
    CDlgSetConfigGeneral();
    BOOL OnInitDialog() override;
    void Load() override;
    BOOL Apply() override;

private:
    CButton m_korean;
    CButton m_english;
    CEdit m_group;
};

// Recording folder, automatic saving, size, quality, frame rate and the
// video compressor.
class CDlgSetConfigRecord : public CConfigPage
{
public:
    CDlgSetConfigRecord();
    BOOL OnInitDialog() override;
    void Load() override;
    BOOL Apply() override;

    // The compressor chooser (button "Select").
    void ChooseCompressor();

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ChooseFolder();

    CButton m_autoSave;
    CEdit m_path;
    CEdit m_codec;
    CSliderCtrl m_resolution;
    CSliderCtrl m_frame;
    CSliderCtrl m_quality;

    // Filled by the compressor chooser.
    CStringW m_codecName;
    int m_fccType;
    int m_fccHandler;
    int m_codecQuality;
};

// Conference video size and quality.
class CDlgSetConfigH264 : public CConfigPage
{
public:
    CDlgSetConfigH264();
    BOOL OnInitDialog() override;
    void Load() override;
    BOOL Apply() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    CSliderCtrl m_resolution;
    CSliderCtrl m_quality;
};

class CDlgSetConfig : public CSettingsDialog
{
public:
    // owner: the window that knows the dialog as its open one, if any.
    explicit CDlgSetConfig(CWnd* parent = nullptr, CSettingsDialogOwner* owner = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;

    CDlgSetConfigGeneral& GeneralPage() { return m_general; }
    CDlgSetConfigRecord& RecordPage() { return m_record; }
    CDlgSetConfigH264& ConferencePage() { return m_conference; }

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    void ShowPage(CConfigPage& page);

    CDlgSetConfigGeneral m_general;
    CDlgSetConfigRecord m_record;
    CDlgSetConfigH264 m_conference;
    CStatic m_pageFrame;
};
