// The recent-file list: the last files opened or saved, newest first, kept in the profile as the class
// library keeps it (section "Recent File List", values "File1".."FileN"; absent values for empty places).
#pragma once

#include "app/cstring.h"
#include "app/doctemplate.h"

#include <vector>

class CRecentFileList {
public:
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_nSize; }
    // The entry at an index (0 newest); empty when there is none.
    CString operator[](int nIndex) const;
    int GetCount() const { return static_cast<int>(m_Names.size()); }

    // Puts the path (made absolute) first; an equal entry moves up, the oldest falls off a full list.
    virtual void Add(LPCTSTR lpszPathName);
    virtual void Remove(int nIndex);

    // From and to the application's profile (AfxGetApp). WriteList replaces the whole section; FALSE when it
    // could not (a list left pending, stored at exit, counts as written).
    virtual void ReadList();
    virtual BOOL WriteList();

    UINT m_nStart; // the command id of the first entry

private:
    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nSize;
    std::vector<CString> m_Names;
};

// The application's list: made and read from the profile by AfxLoadRecentFileList (nMaxMRU entries, 0:
// none), written back by AfxWriteRecentFileList (at exit). Add does nothing while there is no list.
void AfxLoadRecentFileList(int nMaxMRU = 6);
CRecentFileList* AfxGetRecentFileList();
void AfxAddToRecentFileList(LPCTSTR lpszPathName);
BOOL AfxWriteRecentFileList();
// Forgets the list (tests; the application's exit).
void AfxFreeRecentFileList();
// The recent-file command: opens entry nIndex of the application's list through the template. An entry
// that cannot be opened (the template reports the failure) leaves the list; a cancelled save question
// keeps it.
CDocTemplate::E_OpenResult AfxOpenRecentFile(CDocTemplate* pTemplate, int nIndex);
