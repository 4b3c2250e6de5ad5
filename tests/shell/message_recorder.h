// Records every message the document and the display objects show (by string id or by text) and answers
// each from a queue (IDOK when it is empty). Installed for the object's lifetime.
#pragma once

#include "DisplayDocument.h"

#include <deque>
#include <string>
#include <vector>

namespace vaztest {

struct S_Message {
    UINT id = 0; // 0: a message of a given text
    std::wstring text;
    UINT type = 0;
};

class cMessageRecorder {
public:
    cMessageRecorder() {
        SetZidoredMessageHandler([this](UINT id, UINT type) { return Record({id, {}, type}); });
        SetZidoredTextMessageHandler([this](const std::wstring& text, UINT type) {
            return Record({0, text, type});
        });
    }
    ~cMessageRecorder() {
        SetZidoredMessageHandler(nullptr);
        SetZidoredTextMessageHandler(nullptr);
    }
    cMessageRecorder(const cMessageRecorder&) = delete;
    cMessageRecorder& operator=(const cMessageRecorder&) = delete;

    // How many messages of that string id were shown.
    int Count(UINT id) const {
        int n = 0;
        for (const auto& m : messages) n += m.id == id;
        return n;
    }

    std::vector<S_Message> messages;
    std::deque<int> answers;

private:
    int Record(S_Message m) {
        messages.push_back(std::move(m));
        if (answers.empty()) return IDOK;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
};

} // namespace vaztest
