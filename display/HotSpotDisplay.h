// The text table of the cursor readings: the measurement cursors and their difference, Hot, Cold and
// their difference, the image average and, while the area selection is on, the area's statistics.
#pragma once

#include "IRDisplayObject.h"
#include "autofont.h"

#include <string>
#include <vector>

class cHotSpotDisplay : public cIRDisplayObject {
public:
    cHotSpotDisplay();
    ~cHotSpotDisplay() override;

    bool Draw(CDC* memDC) override;

    // One drawn row of the last paint: its top, texts and text colour.
    struct S_Row {
        int top = 0;
        std::wstring text[3];
        COLORREF colour = 0;
        bool title = false;
    };
    const std::vector<S_Row>& GetRows() const { return m_Rows; }
    // The left edges of the three columns for an area width.
    static void ColumnLefts(int width, int out[3]);
    // "%0.01f <unit>" of a temperature, and the difference of two such texts as they read.
    static std::string FormatTemperature(double t, const std::string& unit);
    static std::string FormatDifference(const std::string& a, const std::string& b, const std::string& unit);

protected:
    void DrawRow(CDC* dc, const std::wstring& a, const std::wstring& b, const std::wstring& c, RECT rects[3],
                 int rowHeight, COLORREF colour, bool title = false);
    void Skip(RECT rects[3], int rowHeight);

    cAutoFont m_Font;
    std::vector<S_Row> m_Rows;
};
