// The modeless property sheet: pages on tabs, no OK/Cancel/Apply buttons. Created with WS_CHILD it is a
// child of its parent at (0, 0) with its natural size (the largest page plus the tabs' frame); created
// with WS_POPUP (usually WS_POPUP | WS_CAPTION | WS_SYSMENU and WS_EX_TOOLWINDOW) it is a tool window
// that stays above the parent's top-level window.
//
// A page gets its window only when it is first shown (the active page at Create, the others when their
// tab is chosen); until then GetSafeHwnd() is NULL. Pages are dialogs built from their template (in dialog
// units), with OnInitDialog and data exchange as CDialog has them.
//
// The close box of the floating sheet does not destroy it: the sheet hides itself and calls its close
// handler, so the owner can note that it is no longer shown. A page holding a value it refuses keeps the
// sheet shown, with the user back in the page.
#pragma once

#include "app/cstring.h"
#include "ui/dialog.h"

#include <functional>
#include <memory>
#include <vector>

class CPropertySheet;

inline constexpr DWORD PSP_DEFAULT = 0x0000;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSH_DEFAULT = 0x0000;
inline constexpr DWORD PSH_MODELESS = 0x0400;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;

struct PROPSHEETPAGE {
    DWORD dwSize = sizeof(PROPSHEETPAGE);
    DWORD dwFlags = PSP_DEFAULT;
    LPCTSTR pszTitle = nullptr; // the tab's text when PSP_USETITLE is set
};

struct PROPSHEETHEADER {
    DWORD dwSize = sizeof(PROPSHEETHEADER);
    DWORD dwFlags = PSH_DEFAULT;
    UINT nStartPage = 0;
};

class CPropertyPage : public CDialog {
public:
    // The tab's text is string nIDCaption when given, else the template's caption.
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    PROPSHEETPAGE m_psp;

    // The tab's text: m_psp.pszTitle with PSP_USETITLE, else the caption string or the template's.
    CString GetTabTitle() const;
    UINT GetTemplateId() const { return m_nIDTemplate; }
    CPropertySheet* GetParentSheet() const { return m_pSheet; }

    // The page became / stops being the active one. OnKillActive's FALSE keeps it active.
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive(); // UpdateData(TRUE)
    void SetModified(BOOL bChanged = TRUE) { m_bModified = bChanged; }
    BOOL IsModified() const { return m_bModified; }

    // Escape and Return in a page of a modeless sheet do nothing (there are no OK/Cancel buttons).
    void OnOK() override;
    void OnCancel() override;
    // The sheet's keys first (page changes, Tab across the tabs and the page), then the dialog's.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    // Creates the page's window as a child of the sheet (the template's WS_DISABLED and WS_VISIBLE are
    // dropped); OnInitDialog runs as for a dialog.
    BOOL CreatePage(CPropertySheet* pSheet);
    void PostNcDestroy() override;

private:
    UINT m_nIDCaption = 0;
    CPropertySheet* m_pSheet = nullptr;
    BOOL m_bModified = FALSE;
    friend class CPropertySheet;
};

struct S_SheetImpl;

class CPropertySheet : public CWnd {
public:
    CPropertySheet();
    // The caption is string nIDCaption of the current resource module.
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCTSTR pszCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    PROPSHEETHEADER m_psh;

    // Pages are not owned by the sheet. A page added after Create gets its tab at once.
    void AddPage(CPropertyPage* pPage);
    void RemovePage(CPropertyPage* pPage);
    void RemovePage(int nPage);

    // dwStyle (DWORD)-1: WS_SYSMENU | WS_POPUP | WS_CAPTION | WS_VISIBLE. With WS_CHILD the
    // sheet is a child of pParentWnd at (0, 0); otherwise a tool window owned by pParentWnd's top-level
    // window, placed near pParentWnd's top-left corner. The active page gets its window. WS_VISIBLE shows it.
    virtual BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1),
                        DWORD dwExStyle = 0);
    using CWnd::Create;

    int GetPageCount() const;
    CPropertyPage* GetPage(int nPage) const;
    int GetPageIndex(CPropertyPage* pPage) const; // -1 when not in the sheet
    int GetActiveIndex() const;
    CPropertyPage* GetActivePage() const;
    // Before Create: the page to start with. After: shows that page (creating its window when it has none).
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage* pPage);

    void SetTitle(LPCTSTR lpszText, UINT nStyle = 0);
    CString GetTitle() const;

    // Called after the close box hid the floating sheet (not for a docked sheet, nor for DestroyWindow).
    void SetCloseHandler(std::function<void()> handler);
    // The natural size: the largest page (from the templates, in the pages' dialog units) plus the tabs.
    CSize GetNaturalSize() const;
    // The page area in the sheet's client coordinates (where page windows are placed): inside the panel's
    // frame, whatever size the sheet's window was given after it was made.
    CRect GetPageRect() const;

    CWnd* m_pParentWnd = nullptr;

    // Keys in the sheet: Ctrl+Tab and Ctrl+PgDn show the next page, Ctrl+Shift+Tab and Ctrl+PgUp the one
    // before (wrapping), as a click on its tab does; Tab and Shift+Tab go round the tab control and the
    // active page's controls.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Hides the sheet and calls the close handler, once the focus has left the pages (FocusLeavesPages).
    virtual void OnCloseBox();
    // The focus leaves a page for the sheet itself, as a click elsewhere would: the page's control takes
    // what was typed into it. False when the page took the focus back (it refused the value, after its
    // message) or the sheet went meanwhile.
    bool FocusLeavesPages();

private:
    // Shows the page, as a click on its tab does: the focus leaves the old page (its control takes what was
    // typed into it), the old page's OnKillActive, then the new page's OnSetActive. A page that keeps the
    // focus or refuses to go stays, with its tab.
    void ShowPage(int nPage);
    void KeepTab(int nPage);
    void StepPage(int step);
    void TabToNextStop(bool back);
    std::unique_ptr<S_SheetImpl> m_impl;
    friend struct S_SheetImpl;
};
