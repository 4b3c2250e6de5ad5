/*
 * Changes one font through its setters and reads the result from both the kept description and the
 * GDI object. SetHeight and SetWeight return the value they replace, while SetFaceName returns the
 * face now in force.
 */
#include "autofont.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Copies the array into a string, so that comparisons look at the text and not at addresses.
std::wstring Face(const LOGFONTW& lf) {
    return lf.lfFaceName;
}

TEST(AutoFont, StartsAsTimesNewRomanAndRecreatesTheFontOnEveryChange) {
    cAutoFont font;
    const LOGFONTW& d = font.GetDescription();
    EXPECT_EQ(d.lfHeight, -12);
    EXPECT_EQ(d.lfWeight, 400);
    EXPECT_EQ(d.lfQuality, PROOF_QUALITY);
    EXPECT_EQ(d.lfPitchAndFamily, 0x12);
    EXPECT_EQ(Face(d), L"Times New Roman");
    ASSERT_NE(font.GetSafeHandle(), nullptr) << "the GDI font exists at once";

    EXPECT_EQ(font.SetHeight(15), -12);
    EXPECT_EQ(font.SetHeight(16), 15);
    EXPECT_STREQ(font.SetFaceName(L"Arial"), L"Arial");
    EXPECT_EQ(font.SetWeight(600), 400);

    // The GDI font behind the handle carries the latest description.
    LOGFONTW gdi{};
    ASSERT_NE(font.GetLogFont(&gdi), 0);
    EXPECT_EQ(gdi.lfHeight, 16);
    EXPECT_EQ(gdi.lfWeight, 600);
    EXPECT_EQ(Face(gdi), L"Arial");
}

TEST(AutoFont, SetBoldReportsWhetherThePreviousWeightWasBold) {
    cAutoFont font;
    EXPECT_EQ(font.SetBold(true), FALSE); // 400 before
    EXPECT_EQ(font.SetBold(true), TRUE);  // 700 before
    EXPECT_EQ(font.SetBold(false), TRUE);
    EXPECT_EQ(font.GetDescription().lfWeight, 400);
    // 500 is the lowest weight reported as bold and 499 the highest reported as not bold.
    font.SetWeight(500);
    EXPECT_EQ(font.SetBold(false), TRUE) << "500 counts as bold";
    font.SetWeight(499);
    EXPECT_EQ(font.SetBold(false), FALSE);
}

TEST(AutoFont, FaceNameKeepsAtMost31Characters) {
    cAutoFont font;
    const std::wstring longName(40, L'a');
    // lfFaceName has room for 32 characters including the terminator, so 31 of the 40 remain.
    EXPECT_EQ(std::wstring(font.SetFaceName(longName.c_str())), std::wstring(31, L'a'));
    EXPECT_EQ(std::wstring(font.SetFaceName(L"Arial")), L"Arial") << "a shorter name leaves no tail";
    EXPECT_EQ(std::wstring(font.SetFaceName(nullptr)), L"Arial");
}

} // namespace
