// Menus as data: loading menu 149, finding items by position and by command anywhere below, changing
// them, and the lifetime of a menu that a window shows. How the shown menus look: the highlight follows
// the keys onto greyed items too.
#include "sys/module.h"
#include "ui/menu.h"
#include "ui/testing.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

// Drives CMenu through what its calls return: a failed lookup gives null or -1 as an unsigned
// number, and a changed item gives back its former state. One test toggles items of a loaded menu,
// the next builds a bar and follows who owns the popup hung into it, and the third keeps a handle
// alive past its CMenu by a counted reference. The last test takes a plain QMenu instead, sends it
// key events and measures the painted pixels. Each test makes its own menus, so none needs another
// to run first.
TEST(Menu, LoadedMenuMatchesTheResourceAndFindsCommandsInItsPopups) {
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(149));
    EXPECT_FALSE(menu.LoadMenu(149)) << "already holds one";
    ASSERT_EQ(menu.GetMenuItemCount(), 5);
    EXPECT_EQ(menu.GetMenuItemID(0), static_cast<UINT>(-1)) << "a popup";
    CMenu* file = menu.GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetMenuItemCount(), 10);
    EXPECT_EQ(file->GetMenuItemID(0), 57601u);
    EXPECT_EQ(file->GetMenuItemID(4), 0u) << "a separator";
    EXPECT_EQ(file->GetMenuItemID(99), static_cast<UINT>(-1));
    EXPECT_EQ(file->GetSubMenu(0), nullptr);
    CString text;
    menu.GetMenuString(32789, text, MF_BYCOMMAND); // in the View popup
    EXPECT_EQ(text, CString(L"&Hot && Cold Cursors"));
    // A popup's state in Win32 carries its item count in the high byte as well, so only the popup
    // bit is compared.
    EXPECT_EQ(menu.GetMenuState(4, MF_BYPOSITION) & MF_POPUP, MF_POPUP);
    EXPECT_EQ(menu.GetMenuState(12345, MF_BYCOMMAND), static_cast<UINT>(-1));

    // Enabling and checks by command reach the popup's item and give the old state.
    EXPECT_EQ(menu.EnableMenuItem(32789, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(menu.EnableMenuItem(32789, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(menu.CheckMenuItem(32789, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    // The same item by position, sixth in the third popup. The exact match with MF_CHECKED also
    // shows that the greying was undone.
    EXPECT_EQ(menu.GetSubMenu(2)->GetMenuState(5, MF_BYPOSITION), MF_CHECKED);
    EXPECT_EQ(menu.EnableMenuItem(12345, MF_BYCOMMAND), static_cast<UINT>(-1));
}

TEST(Menu, ItemsAreInsertedModifiedAndDeleted) {
    CMenu bar, popup;
    ASSERT_TRUE(bar.CreateMenu());
    ASSERT_TRUE(popup.CreatePopupMenu());
    ASSERT_TRUE(popup.AppendMenu(MF_STRING, 10, L"Ten"));
    ASSERT_TRUE(popup.AppendMenu(MF_SEPARATOR));
    ASSERT_TRUE(popup.InsertMenu(99, MF_BYPOSITION | MF_STRING, 11, L"Eleven")) << "past the end appends";
    ASSERT_TRUE(popup.InsertMenu(10, MF_BYCOMMAND | MF_STRING, 9, L"Nine")) << "before item 10";
    // The popup now reads 9, 10, separator, 11, so position 3 is its last item.
    EXPECT_EQ(popup.GetMenuItemID(0), 9u);
    EXPECT_EQ(popup.GetMenuItemID(3), 11u);
    ASSERT_TRUE(popup.ModifyMenu(11, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 12, L"Twelve"));
    EXPECT_EQ(popup.GetMenuItemID(3), 12u);
    EXPECT_EQ(popup.GetMenuState(12, MF_BYCOMMAND), MF_GRAYED);
    // The change above replaced the id as well, so 11 is no longer found.
    EXPECT_FALSE(popup.ModifyMenu(11, MF_BYCOMMAND, 13, L"x"));

    // Detach takes the handle from the popup object, so the bar's item can own it and the object's
    // destructor has nothing left to destroy.
    const HMENU sub = popup.Detach();
    ASSERT_TRUE(bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&Popup"));
    EXPECT_FALSE(bar.AppendMenu(MF_POPUP, 0x7777, L"bad")) << "not a menu";
    EXPECT_TRUE(bar.RemoveMenu(0, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(sub)) << "removed, not destroyed";
    ASSERT_TRUE(bar.InsertMenu(0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&Popup"));
    EXPECT_TRUE(bar.DeleteMenu(10, MF_BYCOMMAND)) << "found in the popup";
    // 9, 10, a separator and 12 were there; 10 is gone.
    EXPECT_EQ(CMenu::FromHandle(sub)->GetMenuItemCount(), 3);
    EXPECT_TRUE(bar.DeleteMenu(0, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(sub)) << "a deleted popup item takes its menu";
    EXPECT_EQ(bar.GetMenuItemCount(), 0);
}

TEST(Menu, AMenuInUseOutlivesItsObjectUntilTheWindowDropsIt) {
    HMENU h = nullptr;
    {
        CMenu menu;
        ASSERT_TRUE(menu.LoadMenu(149));
        h = menu.m_hMenu;
        VazMenuAddRef(h); // a window shows it
    }
    ASSERT_TRUE(IsMenu(h));
    EXPECT_EQ(CMenu::FromHandle(h)->GetMenuItemCount(), 5);
    // The CMenu gave up its own hold at the end of its scope, so this is the last one and the menu
    // goes with it.
    VazMenuRelease(h);
    EXPECT_FALSE(IsMenu(h));
    EXPECT_EQ(CMenu::FromHandle(h), nullptr);
}

TEST(MenuLook, TheKeysHighlightGreyedItemsAsOthers) {
    QMenu menu;
    QAction* open = menu.addAction(QStringLiteral("&Open"));
    QAction* greyed = menu.addAction(QStringLiteral("&Hot && Cold Cursors"));
    QAction* exit = menu.addAction(QStringLiteral("E&xit"));
    greyed->setEnabled(false);
    menu.popup(QPoint(10, 10));
    vaztest::PumpMessages();
    ASSERT_TRUE(menu.isVisible());
    const QRgb highlight = menu.palette().color(QPalette::Active, QPalette::Highlight).rgb();
    // Most of an item's pixels are the highlight's when it is highlighted, none when not.
    const auto highlightShare = [&](QAction* item) {
        const QImage image = menu.grab(menu.actionGeometry(item)).toImage();
        int n = 0;
        // With no match the share is exactly 0.0, which the equality check below relies on.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == highlight;
        return double(n) / (image.width() * image.height());
    };
    // Nothing is active when the menu opens, so the first Down reaches the first item; the fourth
    // wraps from the last back to it.
    for (QAction* reached : {open, greyed, exit, open}) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(&menu, &down);
        vaztest::PumpMessages();
        ASSERT_EQ(menu.activeAction(), reached) << reached->text().toStdString();
        for (QAction* item : {open, greyed, exit}) {
            if (item == reached)
                EXPECT_GT(highlightShare(item), 0.5) << item->text().toStdString() << " reached";
            else
                EXPECT_EQ(highlightShare(item), 0.0) << item->text().toStdString() << " left";
        }
    }
    menu.hide();
    vaztest::PumpMessages();
}

} // namespace
