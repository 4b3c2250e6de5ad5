// Cursors: the system cursors by id, the current cursor and a window class's cursor.
#include "ui/wnd_internal.h"

#include <QWidget>

#include <cstdint>

using namespace vaz_wnd;

namespace {
// Ties a system cursor id to the Qt shape shown for it; an id outside the table is refused by
// LoadCursor and shown as a blank cursor by SetCursor.
struct S_CursorDef {
    WORD id;
    Qt::CursorShape shape;
};
constexpr S_CursorDef kCursors[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},        {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32642, Qt::SizeFDiagCursor},    {32643, Qt::SizeBDiagCursor},
    {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},      {32646, Qt::SizeAllCursor},
    {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
};

const S_CursorDef* CursorDef(std::uintptr_t id) {
    for (const S_CursorDef& c : kCursors)
        if (c.id == id) return &c;
    return nullptr;
}
} // namespace

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName) {
    auto id = reinterpret_cast<std::uintptr_t>(lpCursorName);
    // The handle is the id itself, so there is nothing to free: 32513 comes back as a handle of
    // value 32513, which SetCursor maps to the I-beam.
    if (hInstance || !CursorDef(id)) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR hCursor) {
    auto& ui = Ui();
    HCURSOR old = ui.cursor;
    ui.cursor = hCursor;
    // The handle is stored even with no window under the pointer; NULL or an unknown handle hides
    // the pointer over that window.
    if (S_WndRec* w = Find(ui.hover)) {
        const S_CursorDef* def = CursorDef(reinterpret_cast<std::uintptr_t>(hCursor));
        w->widget->setCursor(def ? def->shape : Qt::BlankCursor);
    }
    return old;
}

HCURSOR GetCursor() {
    return Ui().cursor;
}

ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    S_WndRec* w = Find(hWnd);
    // 0 means a failure or that no cursor was set before; the caller can't tell which.
    if (!w || nIndex != GCLP_HCURSOR) return 0;
    HCURSOR old = w->cursor;
    w->cursor = reinterpret_cast<HCURSOR>(dwNewLong);
    return reinterpret_cast<ULONG_PTR>(old);
}

ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
    S_WndRec* w = Find(hWnd);
    return w && nIndex == GCLP_HCURSOR ? reinterpret_cast<ULONG_PTR>(w->cursor) : 0;
}

DWORD SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    // Widened through an unsigned type so that a value with its top bit set isn't sign-extended:
    // -1 arrives as 0xFFFFFFFF.
    return static_cast<DWORD>(
        SetClassLongPtrW(hWnd, nIndex, static_cast<LONG_PTR>(static_cast<std::uint32_t>(dwNewLong))));
}

DWORD GetClassLongW(HWND hWnd, int nIndex) {
    return static_cast<DWORD>(GetClassLongPtrW(hWnd, nIndex));
}
