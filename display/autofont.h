// A font that keeps its whole logical description and makes the GDI font again whenever a property changes.
#pragma once

#include "gdi/gdi.h"
#include "win/windef.h"

class cAutoFont : public CFont {
public:
    // Times New Roman, 12 pixels high (character height), normal weight, proof quality.
    cAutoFont();

    int SetHeight(int height); // returns the previous height
    int SetWeight(int weight); // returns the previous weight
    BOOL SetBold(bool bold);   // 700 or 400; TRUE when the previous weight was 500 or more
    // At most 31 characters are kept; returns the stored name. NULL leaves the name unchanged.
    LPCWSTR SetFaceName(LPCWSTR name);

    const LOGFONTW& GetDescription() const { return m_LogFont; }

private:
    void Recreate();

    LOGFONTW m_LogFont;
};
