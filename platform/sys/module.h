// Resource modules: the program's own module (its resource blob, linked into the executable) and
// language libraries (shared objects carrying their blob in a read-only section). A library is loaded
// only by file name from the folder of the running program, never through a search path or the
// current folder, and its blob is read from the file as data and checked before the library is
// mapped. One module is the current resource module, where lookups without a module look first.
//
// Pointers returned by the lookups point into the module and stay valid until it is freed.
// Everything here runs on the user-interface thread.
#pragma once

#include "sys/resources.h"
#include "win/windef.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The program's own module; always valid (with no resources when the executable carries none).
HINSTANCE AfxGetInstanceHandle();

// The current resource module (the program's module until another is made current).
HINSTANCE AfxGetResourceHandle();
// Makes a live module current; NULL or a handle that is not a live module is ignored.
void AfxSetResourceHandle(HINSTANCE module);

// Loads the language library of that file name from the program's folder. The name must be a plain
// file name (no '/'). The file is opened once (never blocking; only a regular file is accepted), its
// resource section is read through that descriptor and checked, and only then is that same descriptor
// mapped (dlopen of /proc/self/fd/N, RTLD_NOW | RTLD_LOCAL): a file swapped in under the name
// meanwhile is never mapped. NULL on any failure, with the reason in AfxGetLastLoadError.
HINSTANCE LoadLibrary(std::string_view fileName);
// Unloads a library loaded by LoadLibrary. When it was current, the program's module becomes current.
// FALSE for the program's module, NULL or a handle that is not a live library.
BOOL FreeLibrary(HINSTANCE module);
// Why the last LoadLibrary failed (empty after a success).
const std::string& AfxGetLastLoadError();
// Whether anything stands under that plain file name in the program's folder: FALSE only when nothing
// does (a file that cannot be read or used is there).
BOOL AfxLibraryFilePresent(std::string_view fileName);

// The folder that libraries are loaded from: the folder of /proc/self/exe, unless replaced. A
// replacement must be an absolute path; an empty one restores the default. Returns FALSE (and changes
// nothing) for a relative path.
std::string AfxGetProgramFolder();
BOOL AfxSetProgramFolder(const std::string& folder);

// The file name of a language library: "DEZ " + language name + ".so".
std::string LanguageLibraryFileName(std::string_view languageName);

// A string of a module (NULL: the current module). FALSE and an empty text when the module lacks the
// id. A library's string whose id is a format in the program's own table ("X %d Y %d") counts as
// missing unless it carries the same placeholders in the same order.
BOOL LoadResourceString(HINSTANCE module, UINT id, std::string& text);
// The string from the current module, or an empty text.
std::string LoadString(UINT id);

// TRUE when the module's language marker (string 1156) is exactly marker: same case, no blanks added.
BOOL CheckLanguageMarker(HINSTANCE module, std::string_view marker);

// Resource lookups in a module (NULL: the current module); NULL when absent.
const S_Menu* FindMenuResource(HINSTANCE module, UINT id);
const S_DialogTemplate* FindDialogTemplate(HINSTANCE module, UINT id);
const S_ToolBar* FindToolBarResource(HINSTANCE module, UINT id);
const S_VersionInfo* FindVersionResource(HINSTANCE module, UINT id);
// The bytes of an icon (".ico"), bitmap (".bmp") or cursor (".cur") resource; NULL when absent or
// for another type.
const std::vector<std::uint8_t>* FindPictureResource(HINSTANCE module, ResourceType type, UINT id);
