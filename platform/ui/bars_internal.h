// The Qt side of the control bars, shared by the frame, toolbar and status bar sources of the window layer
// (pointers only: no Qt header is needed here).
#pragma once

#include "app/cstring.h"
#include "win/windef.h"

#include <vector>

class QToolBar;
class QStatusBar;
class QLabel;
class QAction;
class QMainWindow;

struct S_StatusPane {
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    CString text;
    QLabel* label = nullptr;
};

// What a toolbar button shows, as last set: the idle update compares with it before it touches Qt.
struct S_ButtonState {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

struct S_ControlBarImpl {
    QToolBar* toolBar = nullptr;
    QStatusBar* statusBar = nullptr;
    std::vector<QAction*> actions;    // toolbar: one per item (separators included), left to right
    std::vector<UINT> ids;            // toolbar: the items' command ids (0 for separators)
    std::vector<S_ButtonState> shown; // toolbar: one per item
    std::vector<S_StatusPane> panes;
    bool hidden = false; // hidden by the program or the user (View menu)
};

// The frame's window is gone and its widgets with it: the bar forgets them.
void VazBarDetach(S_ControlBarImpl& impl);

// The Qt main window of a frame that hosts its bars (frame.cpp).
QMainWindow* VazFrameBarHost(class CFrameWnd* frame);
// Part `part` (0: the prompt, 1: the tip) of string nID of the current resource module, parts separated
// by "\n"; empty when missing.
CString VazStringPart(UINT nID, int part);

// The frame's list of bars (for the idle update and the View commands).
void VazFrameAddBar(class CFrameWnd* frame, class CControlBar* bar);
void VazFrameRemoveBar(class CFrameWnd* frame, class CControlBar* bar);
// Shows a command's prompt in the frame's message pane; 0 restores the idle text.
void VazFrameShowPrompt(class CFrameWnd* frame, UINT nID);
// Sends a command to the frame as a menu or toolbar button does (after the current event).
void VazFramePostCommand(class CFrameWnd* frame, UINT nID);
