// A settings dialog that the conference window knows as its open dialog from
// its initialisation until it closes or is destroyed.
#pragma once

#include "classlib/window/Dialog.h"

class CSettingsDialog : public CDialogEx
{
public:
    using CDialogEx::CDialogEx;
    ~CSettingsDialog() override;

    BOOL OnInitDialog() override;

protected:
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
};
