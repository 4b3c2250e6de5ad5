// Copy and Copy To Bitmap: the choice dialog, the area it names, the pixels the windows show there, and the
// clipboard or a ".bmp" file at the screen's depth.
#include "CopyArea.h"
#include "DibWrite.h"
#include "DisplayDocument.h"
#include "IRFileDialog.h"
#include "ScreenGrab.h"
#include "ZidoredApp.h"
#include "ZidoredView.h"
#include "app/winapp.h"
#include "resource.h"
#include "sys/module.h"
#include "ui/clipboard.h"
#include "ui/screen.h"

namespace {

// The main window: the application's, else the view's top-level window.
CWnd* MainWindowOf(CWnd* view) {
    if (CWnd* main = AfxGetMainWnd(); main && main->GetSafeHwnd()) return main;
    CWnd* top = view;
    while (top->GetParent()) top = top->GetParent();
    return top;
}

CRect PlacedIn(const CWnd& child, const CWnd& parent) {
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

S_CopyGeometry MeasureCopyGeometry(CZidoredView& view, CWnd& main) {
    S_CopyGeometry g;
    g.image = PlacedIn(view.ImageViewer(), view);
    g.colourBar = PlacedIn(view.ColourBarViewer(), view);
    POINT at{0, 0};
    view.MapWindowPoints(&main, &at, 1);
    g.viewAt = at;
    // Only an X server shows the frame; elsewhere the whole window is its client area.
    CRect frame;
    if (CanReadScreen() && GetWindowFrameRect(main.GetSafeHwnd(), &frame))
        main.ScreenToClient(&frame);
    else
        main.GetClientRect(&frame);
    g.frame = frame;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    g.maximised = GetWindowPlacement(main.GetSafeHwnd(), &placement) && placement.showCmd == SW_SHOWMAXIMIZED;
    return g;
}

// A new bitmap of the area as the window shows it; NULL for an empty area or without memory.
HBITMAP ReadShownArea(CWnd& window, const CRect& rect, BOOL whole) {
    if (rect.IsRectEmpty()) return nullptr;
    CDC memory;
    CBitmap bitmap;
    if (!memory.CreateCompatibleDC(nullptr) ||
        !bitmap.CreateCompatibleBitmap(&memory, rect.Width(), rect.Height()))
        return nullptr;
    CBitmap* old = memory.SelectObject(&bitmap);
    CopyShownPixels(&memory, 0, 0, rect.Width(), rect.Height(), window.GetSafeHwnd(), whole ? 0 : rect.left,
                    whole ? 0 : rect.top, whole);
    memory.SelectObject(old);
    return static_cast<HBITMAP>(bitmap.Detach());
}

void ReportNotSaved(const CString& path, const std::string& reason) {
    ZidoredShowMessageText(SaveFailedText(path, CString::FromUtf8(reason)).str(), MB_OK | MB_ICONEXCLAMATION,
                           [](const std::wstring& t, UINT type) { return AfxMessageBox(t.c_str(), type); });
}

} // namespace

void CZidoredView::OnEditCopy() {
    UpdateWindow();
    cScreenGrab grab(cScreenGrab::kModeCopy);
    grab.DoModal();
    if (grab.m_bCancelled) return;
    CWnd* main = MainWindowOf(this);
    const S_CopyArea area = CopyArea(false, grab.m_nChoice, MeasureCopyGeometry(*this, *main));
    // Read after the dialog is gone and the windows have painted what it covered.
    HBITMAP bitmap = ReadShownArea(area.source == E_CopySource::View ? *this : *main, area.rect, FALSE);
    if (!bitmap) return;
    if (!OpenClipboard(GetSafeHwnd())) {
        DeleteObject(bitmap);
        return;
    }
    EmptyClipboard();
    if (!SetClipboardData(CF_BITMAP, bitmap)) DeleteObject(bitmap); // else the clipboard owns it
    CloseClipboard();
}

void CZidoredView::OnCopyToBitmap() {
    cScreenGrab grab(cScreenGrab::kModeCopyToBitmap);
    grab.DoModal();
    if (grab.m_bCancelled) return;
    // Thumbnails shown, none made.
    cIRFileDialog dialog(FALSE, FCIDM_SHVIEW_THUMBNAIL, nullptr, nullptr,
                         OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr);
    // The full path chosen: the current folder has nothing to do with it.
    CString path;
    if (!dialog.Ask(CString(ZidoredString(IDS_COPY_TO_BITMAP)), L"bmp", L"Bitmap file(*.bmp)\0*.bmp\0\0",
                    path))
        return;
    UpdateWindow();
    CWnd* main = MainWindowOf(this);
    const S_CopyArea area = CopyArea(true, grab.m_nChoice, MeasureCopyGeometry(*this, *main));
    // Where the screen cannot be read, the whole window is its client area.
    const BOOL whole = area.source == E_CopySource::MainWhole && CanReadScreen();
    CWnd* source = area.source == E_CopySource::View ? static_cast<CWnd*>(this) : main;
    SaveWindowBitmap(path, source, area.rect, whole);
}

BOOL CZidoredView::SaveWindowBitmap(LPCTSTR lpszPathName, CWnd* pWnd, const CRect& rect, BOOL bWhole) {
    if (!pWnd) return FALSE;
    // An empty area (a window too small to show it) or no memory: no file, and nothing to report.
    HBITMAP bitmap = ReadShownArea(*pWnd, rect, bWhole);
    if (!bitmap) return FALSE;
    const PackedDib dib = DdbToDib(bitmap, GetScreenDeviceCaps(PLANES) * GetScreenDeviceCaps(BITSPIXEL));
    DeleteObject(bitmap);
    if (dib.empty()) return FALSE;
    std::string reason;
    if (!WriteDib(lpszPathName, dib, &reason)) ReportNotSaved(CString(lpszPathName), reason);
    return TRUE;
}
