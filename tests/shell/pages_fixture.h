// Shared by the Options page tests: a document that counts the modified marks the pages make, and typing
// into the pages' controls with real Qt input.
#pragma once

#include "ZidoredDoc.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <string>

namespace pagestest {

class cCountingDoc : public CZidoredDoc {
public:
    void SetModifiedFlag(BOOL modified = TRUE) override {
        if (modified) ++marks;
        CZidoredDoc::SetModifiedFlag(modified);
    }
    int marks = 0;
};

inline void Key(const CWnd& wnd, int qtKey, const wchar_t* text = L"", bool shift = false) {
    vaztest::KeyPress(wnd, qtKey, text, shift);
    vaztest::KeyRelease(wnd, qtKey, shift);
    vaztest::PumpMessages();
}

inline CWnd& Item(CWnd& page, int id) {
    CWnd* w = page.GetDlgItem(id);
    EXPECT_NE(w, nullptr) << id;
    return *w;
}

inline void ClickCentre(CWnd& wnd) {
    CRect r;
    wnd.GetClientRect(&r);
    vaztest::MouseClick(wnd, r.CenterPoint());
    vaztest::PumpMessages();
}

// Clicks into the edit, selects its whole text and types `text` over it.
inline void TypeInto(CWnd& page, int id, const std::wstring& text) {
    CWnd& edit = Item(page, id);
    ClickCentre(edit);
    Key(edit, Qt::Key_Home);
    Key(edit, Qt::Key_End, L"", true);
    if (text.empty()) Key(edit, Qt::Key_Delete);
    vaztest::TypeText(edit, text);
}

} // namespace pagestest
