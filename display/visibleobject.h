// The base of every drawable, mouse-driven object. An object owns no window: one cObjectViewer hosts it,
// gives it its area and forwards size, move, paint, mouse and key events to it.
#pragma once

#include "bitmap.h"
#include "gdi/gdi.h"
#include "win/windef.h"

#include <functional>

class CWnd;

class cVisibleObject {
public:
    cVisibleObject();
    virtual ~cVisibleObject();
    cVisibleObject(const cVisibleObject&) = delete;
    cVisibleObject& operator=(const cVisibleObject&) = delete;

    virtual int Reserved0(DWORD) { return TRUE; }
    virtual int Reserved1(DWORD, DWORD) { return TRUE; }
    virtual void Reserved2() {}
    virtual void Reserved3(DWORD, DWORD) {}

    virtual void OnSize(UINT type, int cx, int cy);
    // Renders the whole area and puts it on the viewer in one transfer. With a NULL dc the viewer's own
    // window DC is used.
    virtual void Paint(CDC* dc);
    virtual void OnMove(int x, int y);
    virtual void SetDirty();
    // NULL detaches the object and empties its area.
    virtual void SetViewer(CWnd* viewer);
    virtual RECT* GetArea(RECT* out);
    virtual void SetArea(const RECT* area);
    virtual void SetVisible(bool visible);
    virtual bool IsVisible();
    virtual bool HasArea();
    // Invalidates the viewer's whole client area without erasing; nothing without a viewer.
    virtual void Redraw();

    // Layers of a paint: the base bitmap (w x h, filled with the background by default), direct pixel
    // drawing on it, then GDI drawing through a memory DC that has it selected.
    virtual Bitmap* RenderBase(CDC* dc, int w, int h);
    virtual bool DrawOnBitmap(Bitmap* bitmap);
    virtual bool Draw(CDC* memDC);
    virtual bool DrawForeground(CDC* memDC);
    virtual bool DrawBitmapLayer(Bitmap* bitmap);
    virtual bool DrawDCLayer(CDC* memDC);

    // Mouse and keys: x and y relative to the top-left corner of the area. The results are not used.
    virtual int OnLButtonDown(UINT flags, int x, int y);
    virtual int OnLButtonUp(UINT flags, int x, int y);
    virtual int OnLButtonDblClk(UINT flags, int x, int y);
    virtual int OnRButtonDown(UINT flags, int x, int y);
    virtual int OnRButtonUp(UINT flags, int x, int y);
    virtual int OnMouseMove(UINT flags, int x, int y);
    virtual int OnMouseLeave();
    // x and y: the wheel message's screen position minus the viewer's border.
    virtual int OnMouseWheel(UINT flags, short delta, int x, int y);
    virtual int OnKeyDown(UINT key, UINT repeat, UINT flags);

    // The content size wanted for a proposed inner size and the side being moved (WMSZ_ code).
    virtual SIZE* CalcSize(SIZE* out, int cx, int cy, int side);

    CWnd* GetViewer() const { return m_pViewer; }
    COLORREF GetBackground() const { return m_Background; }
    bool IsDirty() const { return m_bDirty; }
    const Bitmap& GetOutput() const { return m_Output; }

protected:
    // For objects that keep their base drawing in m_Cache: on a new size, when dirty or when `stale`, the
    // cache is made again (w x h in the face colour) and `draw` paints it (false: nothing to show). The
    // output is a copy of the cache.
    Bitmap* RenderFromCache(CDC* dc, int w, int h, bool stale, const std::function<bool()>& draw);

    bool m_bVisible;
    RECT m_Area; // in the client coordinates of the viewer's parent
    CWnd* m_pViewer;
    Bitmap m_Output;
    bool m_bDirty;
    COLORREF m_Background;
    Bitmap m_Cache;
    int m_nCachedW = 0;
    int m_nCachedH = 0;
};
