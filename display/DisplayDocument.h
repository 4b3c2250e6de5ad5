// What the display objects need of the document that owns them: the cursor and profile-line records they
// read and change in place, the area-select flag, the operations they call back, the update hints, and
// the program's texts and message box. The document implements cDisplayDocument; display objects never
// see the document's own class.
#pragma once

#include "win/windef.h"

#include <cstdint>
#include <functional>
#include <string>

// One cursor record: 0..9 measurement cursors, 10 Cold, 11 Hot.
struct S_Cursor {
    int Enabled = 0;
    int Shown = 0;
    std::wstring Name;
    int X = 0;
    int Y = 0;
    double Temperature = 0.0;
    std::uint8_t Emissivity = 100;
};

// One profile line, end points in array coordinates.
struct S_ProfileLine {
    int Shown = 0;
    int X0 = 0;
    int Y0 = 0;
    int X1 = 0;
    int Y1 = 0;
};

// Update hints sent to the views.
constexpr int HINT_REFRESH_ALL = 0;
constexpr int HINT_CURSORS = 1;
constexpr int HINT_CURSOR_VALUES = 2;
constexpr int HINT_PROPERTIES = 4;
constexpr int HINT_LAYOUT = 5;

constexpr int kCursorCount = 12;
constexpr int kMeasurementCursors = 10;
constexpr int kColdCursor = 10;
constexpr int kHotCursor = 11;

class cDisplayDocument {
public:
    virtual ~cDisplayDocument() = default;

    // Record i, 0..11, changeable in place.
    virtual S_Cursor* GetCursor(int i) = 0;
    // The horizontal, then the vertical line, changeable in place.
    virtual S_ProfileLine* GetProfileLines() = 0;
    virtual bool GetProfilesShown() const = 0;
    // which = 1: the blue band, any other value: the red band; raw units.
    virtual void GetIsothermBand(int which, int* low, int* high) const = 0;

    virtual void SetViewWindow(const RECT* window) = 0;
    virtual void SetPointerPos(int x, int y) = 0;
    virtual void ClearPointerPos() = 0;
    virtual void OnProfilesChanged(BOOL resync) = 0;
    virtual void ShowCursors(BYTE show) = 0;
    virtual void RefreshCursors() = 0;
    virtual void SetModifiedFlag(BOOL modified = TRUE) = 0;
    virtual void SetSpan(int low, int high) = 0;
    virtual void OnSpanChanged() = 0;
    virtual void SetIsotherms(int flags, int blueLow, int blueHigh, int redLow, int redHigh) = 0;

    // The area box is shown and the readings panel lists the area's statistics.
    std::uint8_t m_AreaSelect = 0;
};

// Program texts by string id, and the program's message box. The application object installs its own
// at start-up; until then the texts come from the program's own string table and a message is answered
// with IDOK without showing anything. An empty function restores that built-in behaviour.
using ZidoredTextSource = std::function<std::wstring(UINT id)>;
using ZidoredMessageHandler = std::function<int(UINT id, UINT type)>;
using ZidoredTextMessageHandler = std::function<int(const std::wstring& text, UINT type)>;
std::wstring ZidoredString(UINT id);
// type: MB_ icon and button flags.
int ZidoredShowMessage(UINT id, UINT type);
void SetZidoredTextSource(ZidoredTextSource source);
void SetZidoredMessageHandler(ZidoredMessageHandler handler);
// A message of a given text (not a string id). Without a handler the text message falls back to
// `fallback` when given one, else it is answered with IDOK.
int ZidoredShowMessageText(const std::wstring& text, UINT type,
                           const ZidoredTextMessageHandler& fallback = nullptr);
void SetZidoredTextMessageHandler(ZidoredTextMessageHandler handler);
