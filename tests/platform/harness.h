// Shared pieces of the window tests: a window that records the messages it gets, and a shown top-level
// window to put children into.
#pragma once

#include "ui/testing.h"
#include "ui/wnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

// Records every message (then handles it as CWnd does).
class cRecordingWnd : public CWnd {
public:
    std::vector<MSG> log;
    // When set, every message is also noted here with its window, to check the order across windows.
    std::vector<std::pair<const CWnd*, UINT>>* journal = nullptr;

    // The messages of the given kinds, in order.
    std::vector<UINT> Kinds(std::initializer_list<UINT> kinds) const {
        std::vector<UINT> out;
        for (const MSG& m : log)
            if (std::find(kinds.begin(), kinds.end(), m.message) != kinds.end()) out.push_back(m.message);
        return out;
    }
    std::vector<MSG> Of(UINT kind) const {
        std::vector<MSG> out;
        for (const MSG& m : log)
            if (m.message == kind) out.push_back(m);
        return out;
    }
    int Count(UINT kind) const { return static_cast<int>(Of(kind).size()); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        log.push_back(MSG{m_hWnd, message, wParam, lParam, 0, {0, 0}});
        if (journal) journal->emplace_back(this, message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

inline CPoint LParamPoint(const MSG& m) {
    return CPoint(GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam));
}

// A shown top-level window at screen (100, 50), 300 x 200, with the messages flushed.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(top.CreateEx(0, nullptr, L"test", WS_VISIBLE, 100, 50, 300, 200, nullptr, nullptr));
        vaztest::PumpMessages();
    }
    void TearDown() override {
        top.DestroyWindow();
        vaztest::PumpMessages();
    }
    cRecordingWnd top;
};
