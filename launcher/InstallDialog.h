// The install window: unpacks a zip package over the program folder with a
// progress bar. Before anything is written every entry is judged: a plain
// name (PlainName.h) of a kind the product ships within the size bounds
// (PackageRules.h), with room for it on the disks. Entries are extracted
// into a staging folder; only when every entry's CRC-32 matched, every
// program (a file that begins with "MZ", or is named .exe, .dll, .ocx or
// .ax) is one of the product's programs for this machine signed by a pinned
// signer as the name it goes in under, and a product record in the package
// is one the launcher's start takes (LauncherSettings.h) naming such a
// program for its client, are they moved into place, all or nothing
// (InstallJournal.h), the record last. Otherwise the program folder is left
// as it was.
#pragma once

#include <string>

#include "classlib/window/Dialog.h"
#include "launcher/PercentProgressCtrl.h"

class InstallDialog : public CDialog
{
public:
    InstallDialog(const std::wstring& archivePath, const std::wstring& destination, const std::wstring& unused,
                  int visible = 1);
    ~InstallDialog() override;

    // 1 when every entry was unpacked and moved into destination; 0 without
    // touching anything while another launcher holds the destination's
    // install guard (InstallGuard.h).
    int Extract(const std::wstring& archivePath, const std::wstring& destination);
    int GetEntriesDone() const { return m_entriesDone; }
    CPercentProgressCtrl& Progress() { return m_progress; }

    // The install window that is open, for the extraction's progress callback.
    static InstallDialog* Current();

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    static bool OnExtractProgress(void* userData);

    std::wstring m_archivePath;
    std::wstring m_destination;
    std::wstring m_unused;
    int m_visible;
    int m_entriesDone = 0;
    CPercentProgressCtrl m_progress;
};
