/*
 * Keeps the paths of recently used files in memory, newest at index 0, and moves them from and to
 * numbered profile entries. One list serves the application through TheList: AfxLoadRecentFileList
 * makes it when given a positive size, and the other free functions cope with there being none.
 * Add and Remove change memory only, so their effect reaches the profile with the next WriteList.
 * No path is held twice, and there are never more than m_nSize.
 */
#include "app/recentfiles.h"

#include "app/document.h"
#include "app/profile.h"
#include "app/winapp.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

CRecentFileList::CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize)
    : m_nStart(nStart), m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat),
      m_nSize(std::max(nSize, 0)) {}

CString CRecentFileList::operator[](int nIndex) const {
    if (nIndex < 0 || nIndex >= GetCount()) return CString();
    return m_Names[static_cast<std::size_t>(nIndex)];
}

void CRecentFileList::Add(LPCTSTR lpszPathName) {
    if (!lpszPathName || !*lpszPathName || m_nSize == 0) return;
    const CString path = AbsolutePathName(CString(lpszPathName));
    // Erasing before inserting is what moves a known path up: with a, b, c in a list of three,
    // adding c gives c, a, b, and adding d then gives d, c, a.
    std::erase(m_Names, path);
    m_Names.insert(m_Names.begin(), path);
    if (GetCount() > m_nSize) m_Names.resize(static_cast<std::size_t>(m_nSize));
}

void CRecentFileList::Remove(int nIndex) {
    if (nIndex >= 0 && nIndex < GetCount()) m_Names.erase(m_Names.begin() + nIndex);
}

void CRecentFileList::ReadList() {
    m_Names.clear();
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        // Entries are numbered from 1 and indexes from 0. Gaps close up on reading: File1=a, File2
        // empty, File3=b puts b at index 1.
        entry.Format(m_strEntryFormat, i + 1);
        const CString value = app->GetProfileString(m_strSectionName, entry, L"");
        // Empty places are skipped; a repeated name is kept once.
        if (!value.IsEmpty() && std::find(m_Names.begin(), m_Names.end(), value) == m_Names.end())
            m_Names.push_back(value);
    }
}

BOOL CRecentFileList::WriteList() {
    CWinApp* app = AfxGetApp();
    if (!app) return FALSE;
    const std::string path = app->GetProfilePath();
    if (path.empty()) return FALSE;
    // Each place set or cleared on its own, in one write: a list as it was changes nothing in the file.
    std::vector<cProfileFile::S_Change> changes;
    for (int i = 0; i < m_nSize; ++i) {
        CString entry;
        entry.Format(m_strEntryFormat, i + 1);
        std::optional<std::string> name;
        // Places past the last name keep nullopt, which removes their entry: two names in a list
        // of four set File1 and File2 and clear File3 and File4.
        if (i < GetCount()) name = m_Names[static_cast<std::size_t>(i)].ToUtf8();
        changes.push_back({m_strSectionName.ToUtf8(), entry.ToUtf8(), std::move(name)});
    }
    return cProfileFile(path).Store(changes) != cProfileFile::E_Stored::Failed;
}

namespace {

std::unique_ptr<CRecentFileList>& TheList() {
    static std::unique_ptr<CRecentFileList> list;
    return list;
}

} // namespace

void AfxLoadRecentFileList(int nMaxMRU) {
    TheList().reset();
    if (nMaxMRU <= 0) return;
    TheList() = std::make_unique<CRecentFileList>(57616, L"Recent File List", L"File%d", nMaxMRU);
    TheList()->ReadList();
}

CRecentFileList* AfxGetRecentFileList() {
    return TheList().get();
}

void AfxAddToRecentFileList(LPCTSTR lpszPathName) {
    if (TheList()) TheList()->Add(lpszPathName);
}

BOOL AfxWriteRecentFileList() {
    // Having no list counts as success, since there is nothing to store.
    return TheList() ? TheList()->WriteList() : TRUE;
}

void AfxFreeRecentFileList() {
    TheList().reset();
}

CDocTemplate::E_OpenResult AfxOpenRecentFile(CDocTemplate* pTemplate, int nIndex) {
    CRecentFileList* list = TheList().get();
    if (!pTemplate || !list || nIndex < 0 || nIndex >= list->GetCount())
        return CDocTemplate::E_OpenResult::Failed;
    const CString path = (*list)[nIndex];
    const CDocTemplate::E_OpenResult result = pTemplate->OpenDocumentFileEx(path).status;
    // The open may have reordered the list: remove the entry by its name.
    if (result == CDocTemplate::E_OpenResult::Failed)
        for (int i = 0; i < list->GetCount(); ++i)
            if ((*list)[i] == path) list->Remove(i);
    return result;
}
