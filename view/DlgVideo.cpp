#include "view/DlgVideo.h"

CDlgVideo::CDlgVideo(UINT templateId, CWnd* parent) : CDialog(templateId, parent)
{
}
