// Test support for code that uses windows: Qt started offscreen, message pumping, backing-image pixels and
// real Qt input events. Link vaz_platform; no Qt header is needed to use it.
#pragma once

#include "ui/dialog.h"
#include "ui/wnd.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

class CFrameWnd;
class QWidget;

namespace vaztest {

// The Qt application of a test program: offscreen platform, scale factor 1, numbers in the "C" locale.
// Create one in main() before any window, e.g.
//     int main(int argc, char** argv) {
//         vaztest::S_TestApplication app(argc, argv);
//         ::testing::InitGoogleTest(&argc, argv);
//         return RUN_ALL_TESTS();
//     }
class S_TestApplication {
public:
    S_TestApplication(int& argc, char** argv);
    ~S_TestApplication();
    S_TestApplication(const S_TestApplication&) = delete;
    S_TestApplication& operator=(const S_TestApplication&) = delete;

private:
    struct S_Impl;
    std::unique_ptr<S_Impl> m_impl;
};

// Delivers the posted messages and the pending paints (and what they post and invalidate in turn), and
// lets Qt blit.
void PumpMessages();
// Runs the event loop until `done` or the time limit; the result of `done`. The default limit only bounds
// how long a failing wait takes: it is generous so that a loaded machine does not fail a slow wait.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// The window's backing image, and one pixel of it (client coordinates; CLR_INVALID outside). Reading it
// makes its buffer where the window had none yet.
S_Surface WindowSurface(const CWnd& wnd);
COLORREF WindowPixel(const CWnd& wnd, int x, int y);
// The bytes the window's backing image holds: 0 until something but the face colour is drawn into it, or
// it is read.
std::size_t WindowImageBytes(const CWnd& wnd);
// One pixel as the window shows it on screen: its backing image with the Qt widgets of its controls drawn
// over it (client coordinates; CLR_INVALID outside).
COLORREF RenderedPixel(const CWnd& wnd, int x, int y);
// The Qt widget behind a window (e.g. to read its cursor), NULL without a window.
QWidget* WidgetOf(const CWnd& wnd);

// Real Qt input. The events go to the Qt window of wnd's top-level window (when it is shown; else to wnd's
// widget), so that Qt's own routing applies: delivery to the widget under the pointer, the implicit grab
// of a pressed button, enter and leave. Points are in wnd's client coordinates and may lie outside it.
enum class E_Button { Left, Right, Middle };
void MouseMove(const CWnd& wnd, POINT pt);
void MousePress(const CWnd& wnd, POINT pt, E_Button button = E_Button::Left);
void MouseRelease(const CWnd& wnd, POINT pt, E_Button button = E_Button::Left);
// The second click of a double click as Qt gives it to widgets: the double-click event, then the release.
void MouseDoubleClick(const CWnd& wnd, POINT pt, E_Button button = E_Button::Left);
void MouseWheel(const CWnd& wnd, POINT pt, int delta);
// The pointer leaves wnd's top-level window.
void PointerLeavesWindow(const CWnd& wnd);
// A key press or release as the keyboard gives it: to an open pop-up, else to wnd's widget (the control's
// Qt widget when wnd is a control); `qtKey` is a Qt::Key value, `text` its characters; Shift and Ctrl held
// as asked.
void KeyPress(const CWnd& wnd, int qtKey, const wchar_t* text = L"", bool shift = false,
              bool control = false);
void KeyRelease(const CWnd& wnd, int qtKey, bool shift = false, bool control = false);
// Each character of `text` pressed and released as its key (digits, letters, blank, ". , - +"), then the
// messages it posted delivered.
void TypeText(const CWnd& wnd, std::wstring_view text);
// The window's whole text.
std::wstring TextOf(const CWnd& wnd);
// A press and release of the left button, or of a key.
void MouseClick(const CWnd& wnd, POINT pt);
void KeyStroke(const CWnd& wnd, int qtKey);
// Clicks the middle of the dialog's control `id`; false when it has no such control.
bool ClickDlgItem(CDialog& dlg, int id);

// The user's way to a command of a frame, with real Qt mouse input: a click on the menu bar's title of the
// popup that holds `id`, then on the item; or a click on the toolbar's button. False when the popup did not
// open, or the item or button is missing or greyed.
bool ChooseMenuCommand(CFrameWnd& frame, UINT id);
bool ClickToolbarButton(CFrameWnd& frame, UINT id);

// Modal dialog scripts: from the message loop, 10 ms apart, each step runs on the innermost modal dialog
// (for ScriptFor, one of its class) once that dialog is shown and takes input: never on one that has been
// ended (it stays the innermost until its loop unwinds) or that lies under another modal window, nor
// again on the dialog of a step that is still running. A step waits for its dialog up to 30 s after the
// script began or the step before it ended (a limit that only bounds a failing test, so that a slow
// machine does not lose it). A script fails (see OnScriptFailure) when a step's dialog does not come in
// that time, or when, after its last step, a dialog that no step ran on stays open that long; it then
// ends every dialog that is or comes open, so that the test runs to its end. A new script replaces the
// old one; steps left unrun at the end of a test are dropped (ClearScript: the shared test main does so
// after every test).
using DialogStep = std::function<void(CDialog&)>;
void Script(std::vector<DialogStep> steps, std::function<bool(CDialog&)> accepts = {},
            std::source_location where = std::source_location::current());
template <class T>
void ScriptFor(std::vector<std::function<void(T&)>> steps,
               std::source_location where = std::source_location::current()) {
    std::vector<DialogStep> generic;
    for (auto& step : steps)
        generic.push_back([step = std::move(step)](CDialog& d) { step(static_cast<T&>(d)); });
    Script(
        std::move(generic), [](CDialog& d) { return dynamic_cast<T*>(&d) != nullptr; }, where);
}
// Drops the steps not yet run, and ends a failed script.
void ClearScript();
// Where a failed script reports: the place of its Script call and what went wrong. A test program's main
// makes it a failure of the running test; without a handler the report goes to standard error.
using ScriptFailureHandler = std::function<void(const char* file, int line, const std::string& what)>;
void OnScriptFailure(ScriptFailureHandler handler);

// Environment variables set for a while: Restore (and the destructor) gives each the value it had
// before its first Set, or unsets it. Set with NULL unsets the variable.
class cScopedEnvironment {
public:
    cScopedEnvironment() = default;
    ~cScopedEnvironment();
    cScopedEnvironment(const cScopedEnvironment&) = delete;
    cScopedEnvironment& operator=(const cScopedEnvironment&) = delete;
    void Set(const std::string& name, const char* value);
    void Restore();

private:
    std::map<std::string, std::optional<std::string>> m_Saved;
};

// For its lifetime the C library's locale (all categories) is German with a decimal comma, made with
// localedef into a temporary folder; Active() is false where no such locale can be made here.
class cDecimalCommaLocale {
public:
    cDecimalCommaLocale();
    ~cDecimalCommaLocale();
    cDecimalCommaLocale(const cDecimalCommaLocale&) = delete;
    cDecimalCommaLocale& operator=(const cDecimalCommaLocale&) = delete;
    bool Active() const { return m_bActive; }

private:
    std::string m_Folder, m_PreviousLocale, m_PreviousLocPath;
    bool m_bHadLocPath = false;
    bool m_bActive = false;
};

} // namespace vaztest
