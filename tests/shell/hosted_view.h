// A view of the program's own class in a plain host window, bound to a test's document, as the frame would
// make it (1000 × 700); the view deletes itself when its window is destroyed.
#pragma once

#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/frame.h"

template <class View> class cHostedView {
public:
    // False when a window could not be made.
    bool Create(CZidoredDoc& doc) {
        m_Host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, 0);
        if (!m_Host.GetSafeHwnd()) return false;
        m_pView = new View;
        CCreateContext context;
        context.m_pCurrentDoc = &doc;
        if (!m_pView->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &m_Host,
                             AFX_IDW_PANE_FIRST, &context))
            return false;
        m_hView = m_pView->GetSafeHwnd();
        return true;
    }
    void Destroy() {
        if (m_hView && CWnd::FromHandle(m_hView)) m_pView->DestroyWindow();
        m_hView = nullptr;
        m_Host.DestroyWindow();
    }
    View* operator->() const { return m_pView; }
    View* Get() const { return m_pView; }

private:
    CWnd m_Host;
    View* m_pView = nullptr;
    HWND m_hView = nullptr;
};
