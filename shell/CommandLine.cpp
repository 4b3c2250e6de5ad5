/*
 * Sorts arguments into one file name and a list of warnings, and works out snapshot names on disk.
 * Parsing never fails: whatever it can't use becomes a warning and the loop goes on. The two path
 * functions are independent of the parser; one only edits text, while the other reads the file
 * system.
 */
#include "CommandLine.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace {

bool IsOption(const std::string& a, std::initializer_list<const char*> names, bool ignoreCase) {
    // Drops exactly one dash, so the caller must pass a non-empty argument; "--pt" becomes "-pt"
    // and matches no name.
    const std::string name = a.substr(1);
    for (const char* n : names) {
        const std::string want(n);
        if (ignoreCase ? std::equal(name.begin(), name.end(), want.begin(), want.end(),
                                    [](char x, char y) {
                                        return std::tolower(static_cast<unsigned char>(x)) ==
                                               std::tolower(static_cast<unsigned char>(y));
                                    })
                       : name == want)
            return true;
    }
    return false;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return s;
}

} // namespace

S_CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    S_CommandLine out;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is too short to be an option and is taken as a file name.
        const bool option = !onlyFiles && a.size() > 1 && a[0] == '-';
        if (!onlyFiles && a == "--") {
            onlyFiles = true;
        } else if (!option) {
            if (out.fileName.empty() && !a.empty())
                out.fileName = a;
            else
                out.warnings.push_back("ignored: " + a + " (one file at a time)");
        } else if (IsOption(a, {"p", "dde"}, false) ||
                   IsOption(a,
                            {"Embedding", "Automation", "Register", "Regserver", "Unregister", "Unregserver"},
                            true)) {
            out.warnings.push_back("ignored: " + a +
                                   " (printing, DDE, OLE and registration are not available)");
        } else if (IsOption(a, {"pt"}, false)) {
            // Printer, driver and port follow.
            std::string taken;
            // Advancing i here keeps the three values from being parsed as files or options; fewer
            // are taken when the arguments run out.
            for (int k = 0; k < 3 && i + 1 < args.size(); ++k) taken += " " + args[++i];
            out.warnings.push_back("ignored: " + a + taken + " (printing is not available)");
        } else {
            out.warnings.push_back("ignored: unknown option " + a);
        }
    }
    return out;
}

std::string DezPathName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // A dot before the name belongs to a folder: "a.b/pic" gives "a.b/pic.dez", while
    // "a.b/pic.bmp" gives "a.b/pic.dez" by replacement.
    if (dot == std::string::npos || dot < nameStart) return path + ".dez";
    return path.substr(0, dot + 1) + "dez";
}

std::string FindDezFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
    const std::size_t slash = path.rfind('/');
    // For a file directly under the root, the text before the slash is empty, so "/" is named
    // explicitly.
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return path;
    const std::string want = Lower(name);
    std::string best;
    while (const dirent* e = ::readdir(dir)) {
        const std::string candidate = e->d_name;
        // Directory order is unspecified, so keeping the smallest match makes the result
        // repeatable; "A.dez" wins over "a.dez".
        if (Lower(candidate) == want && (best.empty() || candidate < best)) best = candidate;
    }
    ::closedir(dir);
    if (best.empty()) return path;
    // Reuses the caller's own prefix, so a bare name stays bare instead of gaining "./".
    return (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + best;
}
