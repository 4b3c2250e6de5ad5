// Platform tests run with Qt offscreen at scale factor 1, numbers in the "C" locale.
#include "ui/testing.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    vaztest::S_TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
