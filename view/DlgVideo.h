// The video pane, as far as the main dialog reaches it: a dialog that is
// enabled and disabled together with the main dialog. The pane itself comes
// with the camera view.
#pragma once

#include "classlib/window/Dialog.h"
#include "foundation/MultiThreadSync.h"

class CDlgVideo : public CDialog, public CMultiThreadSync<CDlgVideo>
{
public:
    explicit CDlgVideo(UINT templateId, CWnd* parent = nullptr);
};
