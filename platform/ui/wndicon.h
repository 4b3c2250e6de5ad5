// A top-level window's icon (title bar, task list) from an icon resource of a module.
#pragma once

#include "ui/wnd.h"

// Sets the icon of pWnd's top-level window from icon nIconId of the module (NULL: the current module);
// every size the icon holds is offered. FALSE when the window, the icon or its pictures are missing.
BOOL AfxSetWindowIcon(CWnd* pWnd, HINSTANCE hModule, UINT nIconId);
// TRUE when pWnd's top-level window has an icon set.
BOOL AfxHasWindowIcon(CWnd* pWnd);
