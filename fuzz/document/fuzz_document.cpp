// The document's open path on arbitrary file bytes: the file is read, checked on a scratch record,
// serialised into the document and applied to every display object. A refused file must leave the
// document exactly as it was (snapshot, cursors, path, modified flag); an accepted one must be whole.
// Needs the whole program's libraries (not the core-only fuzz build): scripts/fuzz builds it in
// build-fuzz-doc/ from the whole tree.
#include "ZidoredDoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "fuzz_document: check failed: %s (line %d)\n", #cond, __LINE__);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

int g_File = -1;
std::wstring g_Path;
CZidoredDoc* g_Doc = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetZidoredMessageHandler([](UINT, UINT) { return IDOK; });
    SetZidoredTextMessageHandler([](const std::wstring&, UINT) { return IDOK; });
    // The bytes go into a file in memory, opened by path as the document opens any file.
    g_File = ::memfd_create("fuzz_document.dez", 0);
    FUZZ_CHECK(g_File >= 0);
    g_Path = L"/proc/self/fd/" + std::to_wstring(g_File);
    g_Doc = new CZidoredDoc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_CHECK(::ftruncate(g_File, 0) == 0);
    FUZZ_CHECK(size == 0 || ::pwrite(g_File, data, size, 0) == static_cast<ssize_t>(size));

    cDEZ* snapshot = g_Doc->GetSnapshot();
    const bool hadSnapshot = snapshot->m_bLoaded;
    const int* smoothed = snapshot->GetSmoothed();
    const int firstPixel = smoothed ? smoothed[0] : 0;
    const S_Cursor hot = *g_Doc->GetCursor(kHotCursor);
    const CString path = g_Doc->GetPathName();
    const BOOL modified = g_Doc->IsModified();

    if (g_Doc->OnOpenDocument(g_Path.c_str())) {
        FUZZ_CHECK(snapshot->m_bLoaded && snapshot->GetSmoothed() != nullptr);
        FUZZ_CHECK(g_Doc->m_ImageLoaded == 1 && !g_Doc->IsModified());
        // Markers may lie off the array (a measurement cursor there is kept, never drawn); Cold and Hot
        // always lie on it.
        for (int i : {kColdCursor, kHotCursor}) {
            const S_Cursor* c = g_Doc->GetCursor(i);
            FUZZ_CHECK(c->X >= 0 && c->X < kDezWidth && c->Y >= 0 && c->Y < kDezHeight);
        }
        // Some later inputs change it before the next open.
        if (size > 0 && (data[size - 1] & 1)) g_Doc->SetSpan(data[0], data[0] + 100);
        return 0;
    }
    FUZZ_CHECK(snapshot->m_bLoaded == hadSnapshot);
    FUZZ_CHECK(snapshot->GetSmoothed() == smoothed);
    if (smoothed) FUZZ_CHECK(snapshot->GetSmoothed()[0] == firstPixel);
    FUZZ_CHECK(g_Doc->GetCursor(kHotCursor)->X == hot.X && g_Doc->GetCursor(kHotCursor)->Y == hot.Y);
    FUZZ_CHECK(g_Doc->GetPathName() == path);
    FUZZ_CHECK(g_Doc->IsModified() == modified);
    return 0;
}
