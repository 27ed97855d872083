// The pen dialog: the pen width of every drawing tool, 1 to 20 points.
#pragma once

#include "classlib/window/Controls.h"
#include "classlib/window/Dialog.h"

class CDlgSetPen : public CDialogEx
{
public:
    explicit CDlgSetPen(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange() override;

private:
    CComboBox m_penSize;
};
