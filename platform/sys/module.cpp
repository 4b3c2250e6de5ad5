/*
 * Keeps the program's resource module and the loaded libraries, and answers resource lookups in
 * them. All functions share one state, created on first use, which holds the set of live
 * libraries, the current module, the folder override and the last load error. LoadLibrary finds
 * the file in the program's folder, reads and checks its resources, and only then maps it and adds
 * it to the set. Lookups first turn the handle into a live module with Resolve, then search that
 * module's tables with Find. FreeLibrary takes a module out of the state before destroying it.
 */
#include "sys/module.h"

#include "io.h"
#include "sys/format.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// The program's resource blob, when the executable links one (see shell/res).
extern "C" {
// Weak symbols have a null address when nothing defines them, so State tests the addresses before
// reading the blob.
[[gnu::weak]] extern const unsigned char vaz_program_resources[];
[[gnu::weak]] extern const std::size_t vaz_program_resources_size;
}

// A resource module: its checked resources and, for a library, the mapped shared object.
struct HINSTANCE__ {
    S_ResourceData data;
    // Stays null for the program's own module, which FreeLibrary refuses to unload.
    void* library = nullptr;
    std::string path;
    std::set<UINT> refusedFormats; // reported once each
};

namespace {

// 64 MiB.
constexpr std::size_t kMaxLibraryFileSize = 64u << 20;

// Every handle in libraries is a module owned by this state until FreeLibrary deletes it. The
// current module is either the program's or one of these.
struct S_ModuleState {
    HINSTANCE__ program;
    std::set<HINSTANCE> libraries;
    HINSTANCE current = nullptr;
    std::string folderOverride;
    std::string lastError;
};

// Created on first use and never destroyed, so that an application object's destructor can still
// free its library at exit.
S_ModuleState& State() {
    static S_ModuleState* state = [] {
        auto* s = new S_ModuleState;
        s->current = &s->program;
        if (&vaz_program_resources_size != nullptr && vaz_program_resources != nullptr) {
            std::string error;
            const std::span<const std::uint8_t> blob(vaz_program_resources, vaz_program_resources_size);
            // A refused blob is only reported; the program's module still exists and its handle
            // stays valid.
            if (!ParseResourceBlob(blob, s->program.data, &error))
                std::fprintf(stderr, "program resources refused: %s\n", error.c_str());
        }
        return s;
    }();
    return *state;
}

// Compares the handle with the known ones and never looks inside it, so any pointer value can be
// asked about.
bool IsLive(HINSTANCE module) {
    auto& s = State();
    return module == &s.program || (module && s.libraries.count(module));
}

// Null stands for the current module. An unknown handle gives null rather than the current module,
// so a lookup with it fails instead of answering from somewhere else.
HINSTANCE Resolve(HINSTANCE module) {
    if (!module) return State().current;
    return IsLive(module) ? module : nullptr;
}

template <class Map> const typename Map::mapped_type* Find(const Map& map, UINT id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// Records the reason and returns null, so that LoadLibrary can refuse in a single return
// statement.
HINSTANCE Fail(std::string why) {
    State().lastError = std::move(why);
    return nullptr;
}

// An open descriptor, closed when it goes: whatever leaves the load on the way (a refusal or an
// exception), the descriptor goes with it.
class cOwnedFd {
public:
    // A negative descriptor is accepted and never closed, so the result of an open can be wrapped
    // before it is checked. Copying is barred because two owners would close the same descriptor
    // twice.
    explicit cOwnedFd(int fd) : m_fd(fd) {}
    ~cOwnedFd() {
        if (m_fd >= 0) ::close(m_fd);
    }
    cOwnedFd(const cOwnedFd&) = delete;
    cOwnedFd& operator=(const cOwnedFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

HINSTANCE AfxGetInstanceHandle() {
    return &State().program;
}

HINSTANCE AfxGetResourceHandle() {
    return State().current;
}

void AfxSetResourceHandle(HINSTANCE module) {
    // Null is tested separately so that it leaves the current module unchanged.
    if (module && IsLive(module)) State().current = module;
}

std::string AfxGetProgramFolder() {
    const auto& s = State();
    if (!s.folderOverride.empty()) return s.folderOverride;
    char buffer[PATH_MAX];
    // readlink adds no terminating NUL, so the path is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // An executable directly under the root keeps "/" as its folder; "/opt/x/app" gives "/opt/x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

BOOL AfxSetProgramFolder(const std::string& folder) {
    // An empty folder passes this test and clears the override, which brings back the executable's
    // own folder.
    if (!folder.empty() && folder.front() != '/') return FALSE;
    State().folderOverride = folder;
    return TRUE;
}

std::string LanguageLibraryFileName(std::string_view languageName) {
    return "DEZ " + std::string(languageName) + ".so";
}

const std::string& AfxGetLastLoadError() {
    return State().lastError;
}

BOOL AfxLibraryFilePresent(std::string_view fileName) {
    const std::string folder = AfxGetProgramFolder();
    // The length 2 makes the NUL part of the searched set; without it the literal would end after
    // '/'. A NUL inside a name would cut the path short at c_str(). An unknown folder or such a
    // name answers TRUE, as absence cannot be shown.
    if (folder.empty() || fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return TRUE;
    const std::string path = (folder == "/" ? "" : folder) + "/" + std::string(fileName);
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone counts as present. Only "no such
    // file" and "not a directory" mean absence; other errors, such as a denied permission, answer
    // TRUE.
    return ::lstat(path.c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

HINSTANCE LoadLibrary(std::string_view fileName) {
    auto& s = State();
    // Cleared first, so after a success the error text is empty.
    s.lastError.clear();
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return Fail("not a plain file name: " + std::string(fileName));
    const std::string folder = AfxGetProgramFolder();
    if (folder.empty()) return Fail("the program's folder is unknown");
    // With "/" as the folder the prefix is left out, giving "/name" rather than "//name".
    const std::string path = (folder == "/" ? "" : folder) + "/" + std::string(fileName);

    // Opened once, without blocking (a FIFO or a device in the folder must not stall start-up); only a
    // regular file is read, checked and then mapped through this very descriptor, so a file swapped in
    // under the same name after the check can never run.
    int err = 0;
    // Must stay open until dlopen returns, since the library is mapped through its number. It is
    // closed on every way out; the mapping does not need it afterwards.
    const cOwnedFd fd(OpenFileForRead(path, err));
    if (fd.Get() < 0) return Fail("cannot open " + path + ": " + FileErrorText(err));
    std::vector<std::uint8_t> file;
    std::uint64_t length = 0;
    // Allowing one byte beyond the limit lets a file that is too large be told from one of exactly
    // 64 MiB.
    err = ReadOpenFile(fd.Get(), kMaxLibraryFileSize + 1, file, length);
    if (err != 0 || length == 0 || length > kMaxLibraryFileSize)
        return Fail("cannot read " + path + (err != 0 ? ": " + FileErrorText(err) : std::string()));

    // Owned here until the release at the end, so each refusal below destroys the half-built
    // module.
    auto module = std::make_unique<HINSTANCE__>();
    module->path = path;
    std::span<const std::uint8_t> blob;
    std::string error;
    // The blob is a view into file, so it must be parsed before file is emptied below and not used
    // after that.
    if (!FindElfSection(file, kResourceSectionName, blob, &error) ||
        !ParseResourceBlob(blob, module->data, &error))
        return Fail(path + ": " + error);
    file = {};

    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd.Get());
    module->library = ::dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->library) {
        // dlerror may return null, and constructing a string from null is not allowed, hence the
        // fallback text.
        const char* why = ::dlerror();
        return Fail(path + ": " + (why ? why : "cannot be loaded"));
    }
    // Inserted before ownership is released, so if the insertion throws, the module is still
    // destroyed.
    s.libraries.insert(module.get());
    return module.release();
}

BOOL FreeLibrary(HINSTANCE module) {
    auto& s = State();
    // The program's module is never in the set, so this refuses it as well as unknown handles and
    // a second call for the same library.
    if (!module || !s.libraries.count(module)) return FALSE;
    s.libraries.erase(module);
    // The current module is moved back to the program's before the delete, so the state never
    // points at a destroyed module.
    if (s.current == module) s.current = &s.program;
    ::dlclose(module->library);
    delete module;
    return TRUE;
}

// The text is cleared first, so each FALSE leaves it empty. A missing or refused library string is
// not replaced by the program's own.
BOOL LoadResourceString(HINSTANCE module, UINT id, std::string& text) {
    text.clear();
    module = Resolve(module);
    if (!module) return FALSE;
    const std::string* found = Find(module->data.strings, id);
    if (!found) return FALSE;
    auto& program = State().program;
    if (module != &program) {
        // A library's text for an id that the program uses as a format must take the same values.
        const std::string* own = Find(program.data.strings, id);
        // Only a program string that is a valid format with at least one directive is compared. If
        // it is "X %d Y %d" (signature "dd"), a library's "X %d" ("d") is refused, while "%d / %d"
        // is accepted.
        const auto ownSignature = own ? FormatSignature(*own) : std::nullopt;
        if (ownSignature && !ownSignature->empty() && FormatSignature(*found) != ownSignature) {
            // insert tells whether the id is new, so each id is reported once per loaded module
            // although every lookup is refused.
            if (module->refusedFormats.insert(id).second)
                std::fprintf(stderr, "%s: string %u refused: its placeholders differ from the program's\n",
                             module->path.c_str(), id);
            return FALSE;
        }
    }
    text = *found;
    return TRUE;
}

std::string LoadString(UINT id) {
    std::string text;
    // The result can be ignored because a failed lookup leaves the text empty.
    LoadResourceString(nullptr, id, text);
    return text;
}

BOOL CheckLanguageMarker(HINSTANCE module, std::string_view marker) {
    constexpr UINT kMarkerId = 1156;
    std::string text;
    return LoadResourceString(module, kMarkerId, text) && text == marker;
}

const S_Menu* FindMenuResource(HINSTANCE module, UINT id) {
    // Resolve comes before any access to the module, here and in the lookups below, so an unknown
    // handle yields null without being dereferenced.
    module = Resolve(module);
    return module ? Find(module->data.menus, id) : nullptr;
}

const S_DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id) {
    module = Resolve(module);
    return module ? Find(module->data.dialogs, id) : nullptr;
}

const S_ToolBar* FindToolBarResource(HINSTANCE module, UINT id) {
    module = Resolve(module);
    return module ? Find(module->data.toolBars, id) : nullptr;
}

const S_VersionInfo* FindVersionResource(HINSTANCE module, UINT id) {
    module = Resolve(module);
    return module ? Find(module->data.versions, id) : nullptr;
}

const std::vector<std::uint8_t>* FindPictureResource(HINSTANCE module, ResourceType type, UINT id) {
    module = Resolve(module);
    if (!module) return nullptr;
    // Each picture type has its own table, so the same id may name an icon, a bitmap and a cursor
    // at once.
    switch (type) {
    case ResourceType::Icon:
        return Find(module->data.icons, id);
    case ResourceType::Bitmap:
        return Find(module->data.bitmaps, id);
    case ResourceType::Cursor:
        return Find(module->data.cursors, id);
    default:
        return nullptr;
    }
}
