// Copy and Copy To Bitmap of the view. Placeholders until the copy dialog and the bitmap writing land
// here: the commands are routed, and do nothing yet.
#include "ZidoredView.h"

void CZidoredView::OnEditCopy() {}

void CZidoredView::OnCopyToBitmap() {}

BOOL CZidoredView::SaveWindowBitmap(LPCTSTR) {
    return FALSE;
}
