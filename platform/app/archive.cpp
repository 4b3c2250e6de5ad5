/*
 * Backs an archive with memory when storing and with an open file when loading. Write only gathers
 * bytes for the caller to fetch through Bytes, while ReadFromStart reads the file afresh on each
 * call. OpenForLoad supplies a descriptor for the loading constructor, which takes over closing
 * it.
 */
#include "app/archive.h"

#include "io.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

CArchive::CArchive(const CString& path) : m_nMode(store), m_strPath(path) {}

CArchive::CArchive(const CString& path, int fd) : m_nMode(load), m_strPath(path), m_fd(fd) {
    struct stat st {};
    // With a bad descriptor or a failed fstat the length stays 0.
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) m_nLength = static_cast<std::uint64_t>(st.st_size);
}

CArchive::~CArchive() {
    if (m_fd >= 0) ::close(m_fd);
}

void CArchive::Write(const void* data, std::size_t size) {
    // Tested before the size, so even an empty write to a loading archive throws.
    if (!IsStoring()) throw CArchiveException(L"archive is open for loading");
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), p, p + size);
}

std::size_t CArchive::ReadFromStart(void* buffer, std::size_t size) {
    if (!IsLoading() || m_fd < 0) throw CArchiveException(L"archive is open for storing");
    // The bytes and the length of one version, read together.
    std::vector<std::uint8_t> bytes;
    std::uint64_t length = 0;
    int err = ReadOpenFile(m_fd, size, bytes, length);
    // The length told before belongs to another version of the file: neither is taken.
    if (err == 0 && length != m_nLength) err = kFileKeptChanging;
    if (err != 0) throw CFileException(m_strPath, CString::FromUtf8(FileErrorText(err)));
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    return bytes.size();
}

int CArchive::OpenForLoad(const CString& path, std::uint64_t* length, CString* error) {
    int err = 0;
    const int fd = OpenFileForRead(path.ToUtf8(), err, length);
    if (fd < 0 && error) *error = CString::FromUtf8(FileErrorText(err));
    return fd;
}
