// The child window that hosts one display object: it gives the object the inner rectangle inside a
// sunken frame, has it paint itself on every WM_PAINT and routes mouse and key messages to it with
// coordinates relative to the object's area. The viewer never owns its object.
#pragma once

#include "gdi/gdi.h"
#include "ui/wnd.h"
#include "win/windef.h"

class cVisibleObject;

class cObjectViewer : public CWnd {
public:
    cObjectViewer();
    ~cObjectViewer() override;

    // Creates the child window (empty title; `text` is not used) and attaches `object` when given. Nothing
    // is attached when the window cannot be created.
    virtual BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                        cVisibleObject* object);
    using CWnd::Create;
    // Moves the window, then sets the object's area to the new inner rectangle.
    virtual void MoveWindow(int x, int y, int cx, int cy, BOOL repaint);
    virtual void MoveWindow(const RECT* rect, BOOL repaint);

    // true: 3D frame on, border 4; false: border 0, frame flag left as it is.
    void SetBorder(bool frame);
    // Detaches the current object, attaches the new one (NULL: none) and repaints.
    void SetObject(cVisibleObject* object);

    cVisibleObject* GetObject() const { return m_pObject; }
    int GetBorder() const { return m_nBorder; }
    bool Has3DFrame() const { return m_b3DFrame; }
    bool IsTracking() const { return m_bTracking; }

    // A DELETE key-down reaches the object's OnKeyDown(VK_DELETE, 0, 0) before the usual handling.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    // The window rectangle in the parent's client coordinates, shrunk by the border. False without a window.
    bool GetInnerRect(RECT* out) const;

    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnSize(UINT nType, int cx, int cy);
    void OnMove(int x, int y);
    void OnDestroy();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnRButtonDown(UINT nFlags, CPoint point);
    void OnRButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    UINT OnGetDlgCode();

    DECLARE_MESSAGE_MAP()

private:
    void DrawFrame(CDC& dc);
    // Hands a button or move message to the object in its own coordinates (inside the border).
    void ForwardMouse(int (cVisibleObject::*handler)(UINT, int, int), UINT nFlags, CPoint point);

    cVisibleObject* m_pObject;
    int m_nBorder;
    bool m_b3DFrame;
    bool m_bTracking;
    // COLOR_BTNHIGHLIGHT, COLOR_3DLIGHT, COLOR_BTNSHADOW, COLOR_3DDKSHADOW
    CPen m_Pens[4];
};
