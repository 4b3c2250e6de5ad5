// Shared by the Options page tests: a document that counts the modified marks the pages make.
#pragma once

#include "ZidoredDoc.h"

namespace pagestest {

class cCountingDoc : public CZidoredDoc {
public:
    void SetModifiedFlag(BOOL modified = TRUE) override {
        if (modified) ++marks;
        CZidoredDoc::SetModifiedFlag(modified);
    }
    int marks = 0;
};

} // namespace pagestest
