// Test support for code that uses windows: Qt started offscreen, message pumping, backing-image pixels and
// real Qt input events. Link vaz_platform; no Qt header is needed to use it.
#pragma once

#include "ui/wnd.h"

#include <functional>
#include <memory>
#include <string>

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
// Runs the event loop until `done` or the time limit; the result of `done`.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// The window's backing image, and one pixel of it (client coordinates; CLR_INVALID outside).
S_Surface WindowSurface(const CWnd& wnd);
COLORREF WindowPixel(const CWnd& wnd, int x, int y);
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
// A key press or release given to wnd's widget: `qtKey` is a Qt::Key value, `text` its characters.
void KeyPress(const CWnd& wnd, int qtKey, const wchar_t* text = L"", bool shift = false);
void KeyRelease(const CWnd& wnd, int qtKey, bool shift = false);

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
