// The program's string-table texts for dialogs and pages: one text by id, and a table of control texts set
// at once.
#pragma once

#include "DisplayDocument.h"
#include "app/cstring.h"
#include "ui/dialog.h"

#include <initializer_list>
#include <utility>

inline CString Text(UINT id) {
    return CString(ZidoredString(id).c_str());
}

// Each control of the dialog listed gets its text.
inline void SetItemTexts(CDialog& dialog, std::initializer_list<std::pair<int, UINT>> texts) {
    for (const auto& [id, text] : texts) dialog.SetDlgItemText(id, Text(text));
}
