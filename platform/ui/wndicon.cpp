/*
 * Puts an icon resource of a module on a window's Qt top-level widget, or tells whether one is
 * set. The resource's address, kept as a property of the widget, marks the icon already shown, so
 * a repeated call skips the decoding.
 */
#include "ui/wndicon.h"

#include "sys/module.h"
#include "ui/wnd_internal.h"

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

namespace {

QWidget* TopLevelWidget(CWnd* pWnd) {
    if (!pWnd || !pWnd->GetSafeHwnd()) return nullptr;
    QWidget* w = VazUiWidgetOf(pWnd->GetSafeHwnd());
    return w ? w->window() : nullptr;
}

} // namespace

BOOL AfxSetWindowIcon(CWnd* pWnd, HINSTANCE hModule, UINT nIconId) {
    QWidget* top = TopLevelWidget(pWnd);
    const std::vector<std::uint8_t>* bytes = FindPictureResource(hModule, ResourceType::Icon, nIconId);
    if (!top || !bytes || bytes->empty()) return FALSE;
    // The window shows this icon already (its frame took it from the same resource).
    constexpr const char* kShown = "vazIconResource";
    // An unset property reads as 0, which no resource address equals.
    if (top->property(kShown).value<quintptr>() == reinterpret_cast<quintptr>(bytes)) return TRUE;
    QByteArray data(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    // An image count of 0 still gets one try at reading.
    for (int i = 0, n = std::max(reader.imageCount(), 1); i < n; ++i) {
        // A failed jump to the first picture is tolerated, as the reader starts there anyway; a
        // later failure ends the loop with the pictures got so far.
        if (!reader.jumpToImage(i) && i > 0) break;
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    if (icon.isNull()) return FALSE;
    top->setWindowIcon(icon);
    top->setProperty(kShown, QVariant::fromValue(reinterpret_cast<quintptr>(bytes)));
    return TRUE;
}

BOOL AfxHasWindowIcon(CWnd* pWnd) {
    QWidget* top = TopLevelWidget(pWnd);
    return top && !top->windowIcon().isNull();
}
