// Archives and file errors of the document framework. A loading archive reads from a file opened for
// reading; a storing archive collects the bytes in memory, and the document writes them to disk in one
// step (temporary file, flush, rename) only when the whole store succeeded.
#pragma once

#include "app/cstring.h"
#include "app/exceptions.h"

#include <cstdint>
#include <string>
#include <vector>

// A file that could not be opened, read or written; m_strFileName names it, m_strError says why (a reason
// that messages put inside a sentence: without a full stop, as the system's own).
class CFileException : public CException {
public:
    CFileException(CString fileName, CString error)
        : m_strFileName(std::move(fileName)), m_strError(std::move(error)) {}
    CString m_strFileName;
    CString m_strError;
};

// Contents that could not be stored or loaded (the archive's data was refused); m_strError as above.
class CArchiveException : public CException {
public:
    explicit CArchiveException(CString error = CString()) : m_strError(std::move(error)) {}
    CString m_strError;
};

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    // A storing archive in memory for the file at path.
    explicit CArchive(const CString& path);
    // A loading archive over an open file descriptor (owned and closed by the archive).
    CArchive(const CString& path, int fd);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_nMode == load; }
    BOOL IsStoring() const { return m_nMode == store; }
    const CString& GetFilePath() const { return m_strPath; }

    // Storing: appends the bytes. Throws CArchiveException on a loading archive.
    void Write(const void* data, std::size_t size);
    const std::vector<std::uint8_t>& Bytes() const { return m_Bytes; }

    // Loading: reads up to size bytes from the file's start (offset 0); returns the count. Throws
    // CFileException when the file cannot be read.
    std::size_t ReadFromStart(void* buffer, std::size_t size);
    // Loading: the file's length in bytes.
    std::uint64_t GetLength() const { return m_nLength; }

    // Opens a regular file for reading, never blocking on a FIFO or device (OpenFileForRead); -1 and an
    // error text when it cannot be opened or is no regular file.
    static int OpenForLoad(const CString& path, std::uint64_t* length, CString* error);

private:
    Mode m_nMode;
    CString m_strPath;
    std::vector<std::uint8_t> m_Bytes;
    int m_fd = -1;
    std::uint64_t m_nLength = 0;
};
