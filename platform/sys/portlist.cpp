/*
 * Lists serial devices by scanning sysfs and one environment variable, then shows the same list
 * through registry-style calls. FindDevices does the scan; the plain list, the path lookup and the
 * registry tree are built on it, uncached. Opening HKEY_LOCAL_MACHINE builds a new tree from a
 * fresh scan, while a key opened from another key shares that key's tree, so a walk sees one
 * unchanging snapshot. Open keys sit in g_Keys under g_KeysLock, and a handle counts only while it
 * is in that set. SetSerialDeviceRoot moves the sysfs and /dev paths of later scans, but not the
 * virtual ports.
 */
#include "sys/portlist.h"

#include "sys/utf8.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// Virtual ports are pseudo-terminals only (Unix98 pty slaves, majors 136..143): no other device
// named in the environment becomes a port.
bool IsPseudoTerminal(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a pty slave passes; a relative path, a missing
    // file or a regular file does not.
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

// Empty stands for "/". FindDevices reads it anew on each scan.
std::string g_Root;

// First line of a small attribute file, without the line end; empty when unreadable.
std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

// Natural order: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
    // The two positions move separately because equal numbers may differ in width: "ttyS02" and
    // "ttyS2" end up equivalent, neither less than the other.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            // Leading zeros are dropped down to the last digit, so "000" becomes "0" and no run
            // becomes empty.
            std::string_view na(a.data() + i, ie - i), nb(b.data() + j, je - j);
            while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
            while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
            // Without leading zeros the longer run is the larger number ("2" before "10"), and no
            // conversion is needed that a long run could overflow.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One text is used up here; the one with less left comes first, so "ttyS" sorts before
    // "ttyS0".
    return a.size() - i < b.size() - j;
}

struct S_Found {
    S_SerialDevice dev;
    std::string enumerator; // USB, SERIAL or VIRTUAL
};

// The USB device above a tty's device: the first folder upwards with a "product" file, within sysfs.
std::string UsbName(const fs::path& sysRoot, const fs::path& deviceLink) {
    std::error_code ec;
    // The device entry is a symbolic link. Its resolved path has the parent devices as its parent
    // folders, which the climb below depends on.
    fs::path dir = fs::canonical(deviceLink, ec);
    if (ec) return {};
    const fs::path top = fs::weakly_canonical(sysRoot, ec);
    // The relative-path test ends the climb at "/", which is its own parent, in case top is not
    // met on the way.
    while (!dir.empty() && dir != top && dir.has_relative_path()) {
        if (fs::exists(dir / "product", ec)) {
            const std::string product = ReadAttribute(dir / "product");
            const std::string maker = ReadAttribute(dir / "manufacturer");
            // The first folder with a product file ends the search even if that file reads as
            // empty. An empty result sends FindDevices on to the by-id name.
            if (product.empty()) return maker;
            return maker.empty() ? product : maker + " " + product;
        }
        dir = dir.parent_path();
    }
    return {};
}

// The name of the /dev/serial/by-id link that leads to the kernel name.
std::string ByIdName(const fs::path& byId, const std::string& kernelName) {
    std::error_code ec;
    std::vector<std::string> names;
    // A missing folder sets ec and the loop is skipped. increment sets ec anew, so one unreadable
    // link does not end the scan.
    for (fs::directory_iterator it(byId, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_symlink(ec)) continue;
        const fs::path target = fs::read_symlink(it->path(), ec);
        // Link targets are usually relative, such as "../../ttyUSB0", so only the last part is
        // compared.
        if (!ec && target.filename() == kernelName) names.push_back(it->path().filename().string());
    }
    if (names.empty()) return {};
    // Directory order is not fixed; sorting makes the same link win on each scan when several lead
    // to one port.
    std::sort(names.begin(), names.end());
    return names.front();
}

std::vector<S_Found> FindDevices() {
    std::vector<S_Found> sysPorts;
    const fs::path root = g_Root.empty() ? fs::path("/") : fs::path(g_Root);
    const fs::path classTty = root / "sys/class/tty";
    std::error_code ec;
    for (fs::directory_iterator it(classTty, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::path entry = it->path();
        std::error_code e2;
        if (!fs::exists(entry / "device", e2)) continue; // virtual consoles, ptmx, pts
        const bool uart = fs::exists(entry / "type", e2);
        // An unreadable type reads as empty, which is not "0", so such a node stays in the list.
        if (uart && ReadAttribute(entry / "type") == "0") continue; // a node without hardware
        S_Found f;
        f.dev.PortName = name;
        f.dev.DevicePath = (root / "dev" / name).string();
        f.enumerator = "SERIAL";
        std::string label = UsbName(root / "sys", entry / "device");
        // Only a name from UsbName makes a device USB; one named through by-id stays SERIAL.
        // BuildTree places PortName by this text.
        if (!label.empty()) f.enumerator = "USB";
        if (label.empty()) label = ByIdName(root / "dev/serial/by-id", name);
        if (label.empty() && uart) label = "Serial port";
        if (!label.empty()) f.dev.FriendlyName = label + " (" + name + ")";
        sysPorts.push_back(std::move(f));
    }
    // Sorted before the virtual ports are appended, so that those keep the order of the variable.
    std::sort(sysPorts.begin(), sysPorts.end(),
              [](const S_Found& a, const S_Found& b) { return NaturalLess(a.dev.PortName, b.dev.PortName); });

    if (const char* var = std::getenv("VAZ_VIRTUAL_PORTS")) {
        std::string_view rest(var);
        while (!rest.empty()) {
            // With "/dev/pts/3|Sim;/dev/pts/4" the first item gives a path and the label "Sim",
            // the second a path alone. When a separator is not found, npos makes substr take all
            // that is left.
            const size_t semi = rest.find(';');
            std::string_view item = rest.substr(0, semi);
            rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
            const size_t bar = item.find('|');
            const std::string path(item.substr(0, bar));
            const std::string label(bar == std::string_view::npos ? std::string_view()
                                                                  : item.substr(bar + 1));
            // This also drops empty items, as between two semicolons, since their path is empty.
            if (!IsPseudoTerminal(path)) continue;
            S_Found f;
            f.dev.PortName = path;
            f.dev.DevicePath = path;
            f.dev.FriendlyName = (label.empty() ? std::string("Virtual port") : label) + " (" + path + ")";
            f.enumerator = "VIRTUAL";
            sysPorts.push_back(std::move(f));
        }
    }

    std::vector<S_Found> out;
    std::set<std::string> seen;
    // The first entry of a port name wins, so a path given twice keeps its first label.
    for (auto& f : sysPorts)
        if (seen.insert(f.dev.PortName).second) out.push_back(std::move(f));
    return out;
}

// ---------------------------------------------------------------------------------------------------------
// The registry tree

struct Node {
    std::wstring name;
    // Held by pointer so that a node keeps its address when the vector grows; Add and KeyObject
    // hand on raw Node pointers.
    std::vector<std::unique_ptr<Node>> children; // in enumeration order
    std::vector<std::pair<std::wstring, std::wstring>> values;

    // The sizes are compared first because this form of std::equal reads as many characters from
    // the child's name as n has.
    Node* Child(std::wstring_view n) {
        for (auto& c : children)
            if (c->name.size() == n.size() &&
                std::equal(n.begin(), n.end(), c->name.begin(),
                           [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); }))
                return c.get();
        return nullptr;
    }
    // Looks for the name before creating it, so devices of one enumerator gather under a single
    // key.
    Node* Add(std::wstring n) {
        if (Node* c = Child(n)) return c;
        children.push_back(std::make_unique<Node>());
        children.back()->name = std::move(n);
        return children.back().get();
    }
};

struct Tree {
    Node root; // HKEY_LOCAL_MACHINE
};

std::shared_ptr<Tree> BuildTree() {
    auto tree = std::make_shared<Tree>();
    // Created even when there are no devices: opening Enum then succeeds and its enumeration ends
    // at index 0.
    Node* en = tree->root.Add(L"SYSTEM")->Add(L"CurrentControlSet")->Add(L"Enum");
    for (const S_Found& f : FindDevices()) {
        std::wstring device = WideFromUtf8(f.dev.PortName);
        // "/dev/pts/3" becomes the key "#dev#pts#3"; the PortName value below keeps the slashes.
        std::replace(device.begin(), device.end(), L'/', L'#'); // a key name holds no separator
        Node* inst = en->Add(WideFromUtf8(f.enumerator))->Add(device)->Add(L"0000");
        inst->values.emplace_back(L"Class", L"Ports");
        inst->values.emplace_back(L"ClassGUID", L"{4d36e978-e325-11ce-bfc1-08002be10318}");
        if (!f.dev.FriendlyName.empty())
            inst->values.emplace_back(L"FriendlyName", WideFromUtf8(f.dev.FriendlyName));
        Node* holder = f.enumerator == "USB" ? inst->Add(L"Device Parameters") : inst;
        holder->values.emplace_back(L"PortName", WideFromUtf8(f.dev.PortName));
    }
    return tree;
}

// node points into tree, so each key shares ownership of it. The nodes live until the last key of
// that snapshot is closed.
struct KeyObject {
    std::shared_ptr<Tree> tree;
    Node* node = nullptr;
};

std::mutex g_KeysLock;
std::set<KeyObject*> g_Keys;

// Compares the handle's address without reading through it, so a closed or unknown handle gives
// nullptr.
KeyObject* Lookup(HKEY key) {
    std::lock_guard lock(g_KeysLock);
    auto* k = reinterpret_cast<KeyObject*>(key);
    return g_Keys.count(k) ? k : nullptr;
}

bool SameText(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towupper(x) == std::towupper(y);
           });
}

} // namespace

void SetSerialDeviceRoot(const std::string& root) {
    // Keys that are already open keep the tree they were opened with.
    g_Root = root;
}

std::vector<S_SerialDevice> EnumerateSerialDevices() {
    std::vector<S_SerialDevice> out;
    for (S_Found& f : FindDevices()) out.push_back(std::move(f.dev));
    return out;
}

std::string ResolveSerialDevicePath(std::wstring_view path) {
    constexpr std::wstring_view prefix = L"\\\\.\\";
    if (path.substr(0, prefix.size()) != prefix) return Utf8FromWide(path);
    // The name must match in case, unlike registry names. For a virtual port it is the whole path,
    // as in "\\.\/dev/pts/3".
    const std::string name = Utf8FromWide(path.substr(prefix.size()));
    for (const S_SerialDevice& d : EnumerateSerialDevices())
        if (d.PortName == name) return d.DevicePath;
    return {};
}

BOOL IsListedSerialPort(std::wstring_view portName) {
    const std::string name = Utf8FromWide(portName);
    // Each call scans again, so the answer follows devices being plugged in and out.
    for (const S_SerialDevice& d : EnumerateSerialDevices())
        if (d.PortName == name) return TRUE;
    return FALSE;
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM access, PHKEY result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    // An access of 0x0002, for example, has a bit outside KEY_READ and is refused.
    if ((access & ~KEY_READ) != 0) return ERROR_ACCESS_DENIED;
    std::shared_ptr<Tree> tree;
    Node* node = nullptr;
    if (key == HKEY_LOCAL_MACHINE) {
        tree = BuildTree();
        node = &tree->root;
    } else if (KeyObject* k = Lookup(key)) {
        tree = k->tree;
        node = k->node;
    } else {
        return ERROR_INVALID_HANDLE;
    }
    std::wstring_view rest = subKey ? std::wstring_view(subKey) : std::wstring_view();
    // Goes down one name at a time. A leading or doubled backslash gives an empty part and fails,
    // while a single one at the end is accepted because nothing is left after it.
    while (!rest.empty()) {
        const size_t sep = rest.find(L'\\');
        const std::wstring_view part = rest.substr(0, sep);
        rest = sep == std::wstring_view::npos ? std::wstring_view() : rest.substr(sep + 1);
        if (part.empty()) return ERROR_FILE_NOT_FOUND;
        node = node->Child(part);
        if (node == nullptr) return ERROR_FILE_NOT_FOUND;
    }
    // The key object is made only after the whole path is found, so the failures above have
    // nothing to free.
    auto* obj = new (std::nothrow) KeyObject{std::move(tree), node};
    if (obj == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::lock_guard lock(g_KeysLock);
    g_Keys.insert(obj);
    *result = reinterpret_cast<HKEY>(obj);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPWSTR, LPDWORD,
                      void*) {
    // HKEY_LOCAL_MACHINE is not in the set; a caller opens it first, with an empty subkey if need
    // be, and enumerates the handle it gets.
    KeyObject* k = Lookup(key);
    if (k == nullptr) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameChars == nullptr) return ERROR_INVALID_PARAMETER;
    if (index >= k->node->children.size()) return ERROR_NO_MORE_ITEMS;
    const std::wstring& n = k->node->children[index]->name;
    // The terminator needs room too: "0000" takes a buffer of 5 characters.
    if (n.size() + 1 > *nameChars) {
        *nameChars = static_cast<DWORD>(n.size());
        return ERROR_MORE_DATA;
    }
    std::copy(n.begin(), n.end(), name);
    name[n.size()] = L'\0';
    *nameChars = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataBytes) {
    KeyObject* k = Lookup(key);
    if (k == nullptr) return ERROR_INVALID_HANDLE;
    if (data != nullptr && dataBytes == nullptr) return ERROR_INVALID_PARAMETER;
    // A NULL name is looked up as the empty name, which BuildTree gives to no value.
    const std::wstring_view wanted = valueName ? std::wstring_view(valueName) : std::wstring_view();
    for (const auto& [n, v] : k->node->values) {
        if (!SameText(n, wanted)) continue;
        // Bytes, not characters, with the terminator: "Ports" takes 6 * sizeof(wchar_t).
        const DWORD size = static_cast<DWORD>((v.size() + 1) * sizeof(wchar_t));
        if (type) *type = REG_SZ;
        // A size query. dataBytes may be NULL as well, and the call then tells only the type and
        // that the value exists.
        if (data == nullptr) {
            if (dataBytes) *dataBytes = size;
            return ERROR_SUCCESS;
        }
        if (*dataBytes < size) {
            *dataBytes = size;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, v.c_str(), size);
        *dataBytes = size;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegCloseKey(HKEY key) {
    // The predefined key has no KeyObject, so closing it does nothing.
    if (key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    KeyObject* obj = nullptr;
    {
        std::lock_guard lock(g_KeysLock);
        auto it = g_Keys.find(reinterpret_cast<KeyObject*>(key));
        if (it == g_Keys.end()) return ERROR_INVALID_HANDLE;
        obj = *it;
        // Removed under the lock before the delete, so of two closes of one handle only the first
        // finds it and the second gets ERROR_INVALID_HANDLE.
        g_Keys.erase(it);
    }
    delete obj;
    return ERROR_SUCCESS;
}
