#include "IRFileDialog.h"

#include "DisplayDocument.h"
#include "dez.h"
#include "dibbuffer.h"
#include "io.h"
#include "palette.h"
#include "sys/utf8.h"
#include "ui/filedlg_hooks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <random>

namespace {

constexpr int kThumbWidth = 160, kThumbHeight = 120;
// A thumbnail's headers (the bitmap file's and the picture's), and its whole length: three bytes a pixel.
constexpr std::size_t kBmpHeaderBytes = 14 + 40;
constexpr off_t kThumbnailBytes = kBmpHeaderBytes + kThumbWidth * kThumbHeight * 3;

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

std::vector<std::wstring> Tokens(const std::wstring& list) {
    std::vector<std::wstring> out;
    std::wstring token;
    for (wchar_t c : list) {
        if (c == L',' || c == L';' || c == L'#') {
            if (!token.empty()) out.push_back(token);
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty()) out.push_back(token);
    return out;
}

// A plain file (also behind a link) that opens for reading. Nothing else is opened: opening a device may act
// on it.
bool ReadablePlainFile(const std::string& folder, int folderFd, const char* name) {
    struct stat st {};
    if (::fstatat(folderFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) return false;
    int error = 0;
    const int fd = OpenFileForRead(folder + "/" + name, error);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The palette a thumbnail is drawn in: the snapshot's palette id in its own numbering, which older
// snapshots (format 0 up to version 2) count differently.
std::unique_ptr<cColourPalette> PaletteFor(const cDEZ& dez) {
    const bool old = dez.m_nFormat == 0 && dez.m_nVersion <= 2;
    switch (dez.m_nPaletteId) {
    case 0:
        if (old) return std::make_unique<cRainbowLookup>();
        return std::make_unique<cGreyLookup>();
    case 2:
        if (old) return std::make_unique<cGreyLookup>();
        return std::make_unique<cRainbowLookup>();
    case 3:
        return std::make_unique<cHighContrastLookup>();
    default:
        return std::make_unique<cIronbowLookup>();
    }
}

// Renders the snapshot loaded in `dez`, 160 x 120 in its own palette and span, into `buffer` (left as it was
// when no image was built): whether it was.
bool Draw(cDEZ& dez, cDIBBuffer& buffer) {
    dez.SetPalette(*PaletteFor(dez));
    dez.UnpackPixels(kThumbWidth, kThumbHeight);
    dez.Resample(kThumbWidth, kThumbHeight, 1);
    int low = dez.m_nSpanLow, high = dez.m_nSpanHigh;
    if (low == 0 && high == 0) dez.RobustRange(low, high);
    const std::uint8_t* image = dez.BuildImage(kThumbWidth, kThumbHeight, 1, low, high, 0);
    return image && buffer.Create(kThumbWidth, kThumbHeight, image);
}

// Loads the snapshot into `dez` (whatever it held before) and renders it into `buffer` (`drawn` says whether
// an image was built). False when the snapshot cannot be loaded.
bool Render(cDEZ& dez, const std::wstring& path, cDIBBuffer& buffer, bool& drawn) {
    drawn = false;
    if (!dez.LoadFile(Utf8FromWide(path)) || !dez.m_bLoaded) return false;
    drawn = Draw(dez, buffer);
    return true;
}

// A loading archive over the first bytes of a snapshot file read elsewhere, without a copy of them.
class cReadBytes : public cSnapshotArchive {
public:
    cReadBytes(const std::vector<std::uint8_t>& bytes, std::uint64_t length)
        : m_Bytes(bytes), m_nLength(length) {}
    bool IsLoading() const override { return true; }
    bool HasFile() const override { return true; }
    void Write(const std::uint8_t*, std::size_t) override { throw cFileError("archive is open for loading"); }
    std::size_t ReadFromStart(std::uint8_t* buffer, std::size_t maxBytes) override {
        const std::size_t n = std::min(maxBytes, m_Bytes.size());
        if (n != 0) std::memcpy(buffer, m_Bytes.data(), n);
        return n;
    }
    std::uint64_t GetLength() override { return m_nLength; }

private:
    const std::vector<std::uint8_t>& m_Bytes;
    std::uint64_t m_nLength;
};

// What a folder's thumbnails are made in, one after the other: the snapshot record, the picture and the
// file's bytes each keep their memory for the next.
struct S_ThumbnailWork {
    cDEZ dez;
    cDIBBuffer picture;
    std::vector<std::uint8_t> snapshot; // the snapshot file's first bytes
    std::uint64_t length = 0;           // and its whole length
    std::vector<std::uint8_t> bytes;    // the thumbnail file's
};

// Whether the file `old` under a thumbnail's name is one of ours cut short (a power cut after it was named,
// before its bytes reached the disk): empty, or the first bytes of `bytes`' headers and shorter than
// `bytes`. Anything else may be the user's own picture.
bool CutThumbnail(const std::string& path, const struct stat& old, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> start;
    std::uint64_t length = 0;
    if (ReadFileStart(path, kBmpHeaderBytes, start, length) != 0) return false;
    const std::size_t compared = std::min(start.size(), std::min(kBmpHeaderBytes, bytes.size()));
    return length == static_cast<std::uint64_t>(old.st_size) && length < bytes.size() &&
           std::equal(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(compared), bytes.begin());
}

// Puts `bytes` under `path` in place of the cut thumbnail `old`: written whole under a hidden name first,
// then traded with what the name holds, which is removed only when it is still that very file (otherwise
// it goes back under its name). Where the file system cannot trade names the name is checked once more and
// the new file renamed over it.
bool ReplaceCutThumbnail(const std::string& path, const struct stat& old,
                         const std::vector<std::uint8_t>& bytes) {
    std::random_device random;
    std::string temp;
    int error = EEXIST;
    for (int attempt = 0; attempt < 10 && error == EEXIST; ++attempt) {
        temp = path.substr(0, path.rfind('/') + 1) + ".vaz-thumb-" + std::to_string(random());
        error = WriteNewFile(temp, bytes.data(), bytes.size());
    }
    if (error != 0) return false;
    const auto same = [&old](const std::string& name) {
        struct stat st {};
        return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == old.st_dev &&
               st.st_ino == old.st_ino;
    };
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        if (same(temp)) {
            ::unlink(temp.c_str());
            return true;
        }
        // Someone put another file there meanwhile: it goes back, over the new thumbnail.
        ::rename(temp.c_str(), path.c_str());
        return false;
    }
    const bool replaced = (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) && same(path) &&
                          ::rename(temp.c_str(), path.c_str()) == 0;
    if (!replaced) ::unlink(temp.c_str());
    return replaced;
}

// Renders the snapshot read into `work` and writes it as the thumbnail `thumbnail`: a new file, or in place
// of `old` (the file under that name) when that is a thumbnail cut short. False when nothing was written.
bool Make(S_ThumbnailWork& work, const std::wstring& thumbnail, const struct stat* old) {
    work.dez.Reset();
    cReadBytes archive(work.snapshot, work.length);
    if (!work.dez.ReadArchive(archive) || !work.dez.m_bLoaded || !Draw(work.dez, work.picture)) return false;
    work.picture.BmpBytes(work.bytes);
    const std::string path = Utf8FromWide(thumbnail);
    if (!old) return WriteNewFile(path, work.bytes.data(), work.bytes.size()) == 0;
    return CutThumbnail(path, *old, work.bytes) && ReplaceCutThumbnail(path, *old, work.bytes);
}

} // namespace

cIRFileDialog::cIRFileDialog(BOOL bOpenFileDialog, int nViewCommand, LPCTSTR lpszDefExt, LPCTSTR lpszFileName,
                             DWORD dwFlags, LPCTSTR lpszFilter, CWnd* pParentWnd)
    : CFileDialog(bOpenFileDialog, lpszDefExt, lpszFileName, dwFlags, lpszFilter, pParentWnd),
      m_nViewCommand(nViewCommand) {}

BOOL cIRFileDialog::Ask(const CString& title, LPCTSTR defExt, LPCTSTR filter, CString& path) {
    m_ofn.lpstrTitle = title;
    m_ofn.lpstrDefExt = defExt;
    m_ofn.lpstrFilter = filter;
    m_ofn.Flags |= OFN_EXPLORER;
    if (DoModal() != IDOK) return FALSE;
    path = GetPathName();
    return TRUE;
}

BOOL cIRFileDialog::OnInitDialog() {
    BOOL result = CFileDialog::OnInitDialog();
    // The view is chosen before the list is first shown.
    FileDialogSetViewMode(*this, static_cast<UINT>(m_nViewCommand));
    return result;
}

void cIRFileDialog::OnFolderChange() {
    if (m_bMakeThumbnails) MakeThumbnails(GetFolderPath().str());
    CFileDialog::OnFolderChange();
}

BOOL cIRFileDialog::FindFiles(const std::wstring& folder, const std::wstring& extensions,
                              std::vector<std::wstring>& names) {
    const std::vector<std::wstring> wanted = Tokens(extensions);
    if (wanted.empty()) return FALSE;
    const std::string dir = Utf8FromWide(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return FALSE; // a folder that cannot be listed holds no snapshots
    std::vector<std::wstring> found;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) {
                const int error = errno;
                ::closedir(d);
                ZidoredShowMessageText(WideFromUtf8(std::strerror(error)), MB_ICONHAND | MB_OK);
                return FALSE;
            }
            break;
        }
        const std::string name = e->d_name;
        if (name.empty() || name[0] == '.') continue; // hidden, and the folder's own entries
        const std::wstring wide = WideFromUtf8(name);
        const std::size_t dot = wide.rfind(L'.');
        if (dot == std::wstring::npos) continue;
        const std::wstring ext = wide.substr(dot + 1);
        bool match = false;
        for (const std::wstring& w : wanted) match = match || EqualNoCase(ext, w);
        if (match && ReadablePlainFile(dir, ::dirfd(d), name.c_str())) found.push_back(wide);
    }
    ::closedir(d);
    if (found.empty()) return FALSE;
    names = std::move(found);
    return TRUE;
}

int cIRFileDialog::MakeThumbnails(const std::wstring& folder) {
    CWaitCursor wait;
    std::vector<std::wstring> names;
    FindFiles(folder, L"dez", names);
    // One working set for the whole folder: each snapshot reuses the memory of the one before instead of
    // the allocator handing back, and the system faulting in again, half a megabyte for every file.
    S_ThumbnailWork work;
    // Snapshots that someone may be writing are read again after one quiet time for all of them.
    cQuietReads reads;
    struct S_Later {
        std::string snapshot;
        std::wstring thumbnail;
        bool exists;
        struct stat old;
    };
    std::vector<S_Later> later;
    int made = 0;
    for (const std::wstring& name : names) {
        const std::wstring base = folder + L"/" + name.substr(0, name.rfind(L'.'));
        const std::wstring thumbnail = base + L".bmp";
        // A file under the name is kept (a link, a folder, a picture of the user's), unless it may be a
        // thumbnail of ours cut short: a plain file of one name, shorter than a thumbnail.
        struct stat st {};
        const bool exists = ::lstat(Utf8FromWide(thumbnail).c_str(), &st) == 0;
        if (exists && (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size >= kThumbnailBytes)) continue;
        const std::string snapshot = Utf8FromWide(folder + L"/" + name);
        const int read = reads.First(snapshot, kDezMaxFileRead, work.snapshot, work.length);
        if (read == kReadAgainLater)
            later.push_back({snapshot, thumbnail, exists, st});
        else if (read == 0 && Make(work, thumbnail, exists ? &st : nullptr))
            ++made;
    }
    if (!later.empty()) reads.Wait();
    for (const S_Later& l : later) {
        if (reads.Again(l.snapshot, kDezMaxFileRead, work.snapshot, work.length) == 0 &&
            Make(work, l.thumbnail, l.exists ? &l.old : nullptr))
            ++made;
    }
    return made;
}

BOOL cIRFileDialog::RenderThumbnail(const std::wstring& path, cDIBBuffer& buffer) {
    cDEZ dez;
    bool drawn = false;
    return Render(dez, path, buffer, drawn);
}
