/*
 * Routes string lookups and message boxes through three replaceable functions held for the whole
 * process. The setters assign through the accessors' references, and callers test the stored
 * function first, so an empty one selects the built-in answer.
 */
#include "DisplayDocument.h"

#include "sys/module.h"
#include "sys/utf8.h"

#include <utility>

namespace {

ZidoredTextSource& TextSource() {
    // Built on first use, so a setter called during another unit's static initialisation still
    // finds a live object.
    static ZidoredTextSource source;
    return source;
}

ZidoredMessageHandler& MessageHandler() {
    static ZidoredMessageHandler handler;
    return handler;
}

ZidoredTextMessageHandler& TextMessageHandler() {
    static ZidoredTextMessageHandler handler;
    return handler;
}

} // namespace

std::wstring ZidoredString(UINT id) {
    if (TextSource()) return TextSource()(id);
    std::string text;
    LoadResourceString(AfxGetInstanceHandle(), id, text);
    return WideFromUtf8(text);
}

int ZidoredShowMessage(UINT id, UINT type) {
    if (MessageHandler()) return MessageHandler()(id, type);
    return IDOK;
}

void SetZidoredTextSource(ZidoredTextSource source) {
    TextSource() = std::move(source);
}

void SetZidoredMessageHandler(ZidoredMessageHandler handler) {
    MessageHandler() = std::move(handler);
}

int ZidoredShowMessageText(const std::wstring& text, UINT type, const ZidoredTextMessageHandler& fallback) {
    // An installed handler wins even when the caller passes a fallback.
    if (TextMessageHandler()) return TextMessageHandler()(text, type);
    if (fallback) return fallback(text, type);
    return IDOK;
}

void SetZidoredTextMessageHandler(ZidoredTextMessageHandler handler) {
    TextMessageHandler() = std::move(handler);
}
