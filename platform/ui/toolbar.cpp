#include "ui/toolbar.h"

struct S_ControlBarImpl {};

CControlBar::CControlBar() = default;
CControlBar::~CControlBar() = default;
CToolBar::CToolBar() = default;
CToolBar::~CToolBar() = default;
void CToolBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}
