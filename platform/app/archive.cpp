#include "app/archive.h"

#include "io.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

CArchive::CArchive(const CString& path) : m_nMode(store), m_strPath(path) {}

CArchive::CArchive(const CString& path, int fd) : m_nMode(load), m_strPath(path), m_fd(fd) {
    struct stat st {};
    if (m_fd >= 0 && ::fstat(m_fd, &st) == 0) m_nLength = static_cast<std::uint64_t>(st.st_size);
}

CArchive::~CArchive() {
    if (m_fd >= 0) ::close(m_fd);
}

void CArchive::Write(const void* data, std::size_t size) {
    if (!IsStoring()) throw CArchiveException(L"archive is open for loading");
    if (size == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_Bytes.insert(m_Bytes.end(), p, p + size);
}

std::size_t CArchive::ReadFromStart(void* buffer, std::size_t size) {
    if (!IsLoading() || m_fd < 0) throw CArchiveException(L"archive is open for storing");
    std::size_t done = 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (done < size) {
        const ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CFileException(m_strPath, CString::FromUtf8(std::strerror(errno)));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int CArchive::OpenForLoad(const CString& path, std::uint64_t* length, CString* error) {
    int err = 0;
    const int fd = OpenFileForRead(path.ToUtf8(), err, length);
    if (fd < 0 && error) *error = CString::FromUtf8(FileErrorText(err));
    return fd;
}
