// Platform tests run with Qt offscreen at scale factor 1, numbers in the "C" locale. A dialog script's
// steps that a test left unrun end with it: they must not act on a later test's dialog. A script that
// fails is a failure of the running test.
#include "ui/testing.h"

#include <gtest/gtest.h>

namespace {

class cScriptEnd : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { vaztest::ClearScript(); }
};

} // namespace

int main(int argc, char** argv) {
    vaztest::S_TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new cScriptEnd);
    vaztest::OnScriptFailure(
        [](const char* file, int line, const std::string& what) { ADD_FAILURE_AT(file, line) << what; });
    return RUN_ALL_TESTS();
}
