#include "ui/statusbar.h"

CStatusBar::CStatusBar() = default;
CStatusBar::~CStatusBar() = default;
void CStatusBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}
