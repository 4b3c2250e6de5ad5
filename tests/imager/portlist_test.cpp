// The serial device list and its registry view, over a fake sysfs tree and virtual ports.
#include "CommsPort.h"
#include "pty.h"
#include "sys/portlist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

namespace {

namespace fs = std::filesystem;

// The parent directories are made first because an ofstream does not create them. The text ends in
// a newline, yet the names expected by the tests have none, so whoever reads these files has to
// strip it.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// A fake machine:
//   ttyUSB0  USB adapter with manufacturer and product strings
//   ttyUSB2  USB device without strings or by-id link
//   ttyACM0  named by its /dev/serial/by-id link only
//   ttyS0, ttyS10  UARTs; ttyS1 a UART node without hardware (type 0)
//   tty0, ptmx  no device behind them
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's trees.
        // The tree is deleted first because a run that died before TearDown may have left one
        // under the same id, and create_symlink throws on a name that exists.
        root = fs::temp_directory_path() / ("vaz_sysfs_" + std::to_string(::getpid()));
        fs::remove_all(root);
        // The two strings sit in 1-1, two levels above the directory that ttyUSB0's device link
        // names, so the display name is found only by climbing from that directory.
        const fs::path usb = root / "sys/devices/pci0000:00/usb1/1-1";
        WriteText(usb / "manufacturer", "FTDI");
        WriteText(usb / "product", "FT232R USB UART");
        AddTty("ttyUSB0", usb / "1-1:1.0/ttyUSB0");
        AddTty("ttyUSB2", root / "sys/devices/pci0000:00/usb2/2-1/2-1:1.0/ttyUSB2");
        AddTty("ttyACM0", root / "sys/devices/pci0000:00/usb3/3-1/3-1:1.0");
        fs::create_directories(root / "dev/serial/by-id");
        // The target, dev/ttyACM0 under the root, is never created, so this link dangles. The
        // display name must come from the link's own name and the target's text, not from opening
        // the device.
        fs::create_symlink("../../ttyACM0", root / "dev/serial/by-id/usb-Maker_Probe_1234-if00");
        AddTty("ttyS10", root / "sys/devices/platform/serial8250/tty/ttyS10", "4");
        AddTty("ttyS0", root / "sys/devices/pnp0/00:01/tty/ttyS0", "4");
        AddTty("ttyS1", root / "sys/devices/platform/serial8250/tty/ttyS1", "0");
        fs::create_directories(root / "sys/class/tty/tty0");
        fs::create_directories(root / "sys/class/tty/ptmx");
        SetSerialDeviceRoot(root.string());
        ::unsetenv("VAZ_VIRTUAL_PORTS");
    }
    // The device root and the environment variable outlive the fixture object, so both are set
    // again here, before the tree they refer to is deleted.
    void TearDown() override {
        SetSerialDeviceRoot("");
        ::unsetenv("VAZ_VIRTUAL_PORTS");
        fs::remove_all(root);
    }
    // Without a type no type file is written, as for the USB ports; "4" and "0" tell a UART with
    // hardware from a bare node. A name can be added once per tree, since create_symlink throws
    // when the device link is already there.
    void AddTty(const std::string& name, const fs::path& device, const std::string& type = "") {
        fs::create_directories(device);
        const fs::path entry = root / "sys/class/tty" / name;
        fs::create_directories(entry);
        fs::create_symlink(device, entry / "device");
        if (!type.empty()) WriteText(entry / "type", type);
    }
    fs::path root;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Of the five virtual entries one survives: the relative path, the missing device and /dev/null
// are dropped, and the second entry for the terminal's path does not replace the first one's name.
TEST_F(FakeSysfs, ListsPortsWithHardwareInNaturalOrderWithNamedDisplayNames) {
    TestPty pty;
    const std::string vars =
        pty.path + "|Imager simulator;relative/path|x;/dev/vaz-missing|y;/dev/null|z;" + pty.path + "|Again";
    ::setenv("VAZ_VIRTUAL_PORTS", vars.c_str(), 1);
    Pairs got;
    for (const S_SerialDevice& d : EnumerateSerialDevices()) got.emplace_back(d.PortName, d.FriendlyName);
    // Order counts in this comparison: the virtual port comes after the hardware ones. ttyUSB2
    // stays listed with an empty name, while ttyS1, tty0 and ptmx must be absent.
    const Pairs want = {
        {"ttyACM0", "usb-Maker_Probe_1234-if00 (ttyACM0)"},
        {"ttyS0", "Serial port (ttyS0)"},
        {"ttyS10", "Serial port (ttyS10)"},
        {"ttyUSB0", "FTDI FT232R USB UART (ttyUSB0)"},
        {"ttyUSB2", ""},
        {pty.path, "Imager simulator (" + pty.path + ")"},
    };
    EXPECT_EQ(got, want);
}

// The device-enumeration walk as the port dialog makes it: three levels below ENUM, ports class by CLASS
// or CLASSGUID, PORTNAME in the instance or its DEVICE PARAMETERS, FRIENDLYNAME or "<no details>".
LSTATUS OpenByIndex(HKEY key, DWORD index, REGSAM access, HKEY* out) {
    std::vector<wchar_t> name(4); // small on purpose: the walk grows it on ERROR_MORE_DATA
    // Going in, the length is the buffer's room in characters with the terminator; coming out, it
    // is the name's length without it. For ttyUSB0 the first call fails with 7, and the buffer
    // grows to 2 * 7 + 4 = 18.
    DWORD len = static_cast<DWORD>(name.size());
    LSTATUS rc = RegEnumKeyExW(key, index, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) {
        name.resize(2 * len + 4);
        len = static_cast<DWORD>(name.size());
        rc = RegEnumKeyExW(key, index, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
    }
    // The error past the last index goes back unchanged and ends the caller's loop. On success the
    // caller owns the opened key and must close it.
    if (rc != ERROR_SUCCESS) return rc;
    return RegOpenKeyExW(key, name.data(), 0, access, out);
}

// Sizes here are in bytes, not characters. With a wchar_t of 4 bytes the first buffer holds one
// character and a terminator, so "Ports" fails at first, reports 24 and is read by the second
// call. On failure the text is left as it was.
LSTATUS QueryString(HKEY key, const wchar_t* value, std::wstring& text) {
    std::vector<BYTE> buf(8);
    DWORD size = static_cast<DWORD>(buf.size());
    LSTATUS rc = RegQueryValueExW(key, value, nullptr, nullptr, buf.data(), &size);
    if (rc == ERROR_MORE_DATA) {
        buf.resize(size);
        rc = RegQueryValueExW(key, value, nullptr, nullptr, buf.data(), &size);
    }
    // The text is taken up to its terminator, which the stored value includes, so the byte count
    // is not needed.
    if (rc == ERROR_SUCCESS) text.assign(reinterpret_cast<const wchar_t*>(buf.data()));
    return rc;
}

// The checks are EXPECT, not ASSERT, because ASSERT can only be used in a function that returns
// void.
std::vector<S_PortInfo> Walk() {
    std::vector<S_PortInfo> out;
    HKEY en = nullptr;
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CURRENTCONTROLSET\\ENUM", 0, KEY_ENUMERATE_SUB_KEYS, &en),
        ERROR_SUCCESS);
    HKEY l1, l2, inst;
    for (DWORD i = 0; OpenByIndex(en, i, KEY_ENUMERATE_SUB_KEYS, &l1) == ERROR_SUCCESS; ++i) {
        for (DWORD j = 0; OpenByIndex(l1, j, KEY_ENUMERATE_SUB_KEYS, &l2) == ERROR_SUCCESS; ++j) {
            for (DWORD k = 0; OpenByIndex(l2, k, KEY_READ, &inst) == ERROR_SUCCESS; ++k) {
                std::wstring cls, port, friendly;
                EXPECT_EQ(QueryString(inst, L"CLASS", cls), ERROR_SUCCESS);
                EXPECT_EQ(cls, L"Ports");
                LSTATUS rc = QueryString(inst, L"PORTNAME", port);
                // Only a missing value leads to the subkey. Another error stays in rc and fails
                // the check below.
                if (rc == ERROR_FILE_NOT_FOUND) {
                    HKEY params;
                    EXPECT_EQ(RegOpenKeyExW(inst, L"DEVICE PARAMETERS", 0, KEY_READ, &params), ERROR_SUCCESS);
                    rc = QueryString(params, L"PORTNAME", port);
                    RegCloseKey(params);
                }
                EXPECT_EQ(rc, ERROR_SUCCESS);
                // Ties the two views together: a port found through the registry must also be
                // accepted by the device list.
                EXPECT_TRUE(IsListedSerialPort(port));
                if (QueryString(inst, L"FRIENDLYNAME", friendly) == ERROR_FILE_NOT_FOUND)
                    friendly = L"<no details>";
                out.push_back({CString(port), CString(friendly)});
                RegCloseKey(inst);
            }
            RegCloseKey(l2);
        }
        RegCloseKey(l1);
    }
    RegCloseKey(en);
    return out;
}

TEST_F(FakeSysfs, RegistryWalkFindsEveryListedPort) {
    TestPty pty;
    ::setenv("VAZ_VIRTUAL_PORTS", (pty.path + "|Imager \u2013 Wärme").c_str(), 1);
    std::vector<std::pair<std::wstring, std::wstring>> got;
    for (const S_PortInfo& p : Walk()) got.emplace_back(p.PortName.str(), p.FriendlyName.str());
    std::vector<std::pair<std::wstring, std::wstring>> want = {
        {L"ttyACM0", L"usb-Maker_Probe_1234-if00 (ttyACM0)"},
        {L"ttyS0", L"Serial port (ttyS0)"},
        {L"ttyS10", L"Serial port (ttyS10)"},
        {L"ttyUSB0", L"FTDI FT232R USB UART (ttyUSB0)"},
        {L"ttyUSB2", L"<no details>"},
        {CString::FromUtf8(pty.path).str(),
         L"Imager \u2013 W\u00e4rme (" + CString::FromUtf8(pty.path).str() + L")"},
    };
    // The walk yields ports grouped by their registry keys, which need not be the list's order, so
    // both sides are sorted and only the contents are compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

TEST_F(FakeSysfs, RegistryViewIsReadOnlyAndChecksItsArguments) {
    HKEY key = nullptr;
    // The path itself is valid in this mixed case, so the refusal comes from the access mask
    // alone.
    EXPECT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"system\\CurrentControlSet\\enum", 0, 0x20006 /* write */, &key),
        ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\NOPE", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    // The literal holds two backslashes in a row: an empty path component is an error, not
    // skipped.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\\\CURRENTCONTROLSET", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"system\\CurrentControlSet\\enum\\usb", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    wchar_t name[64];
    DWORD len = 64;
    EXPECT_EQ(RegEnumKeyExW(key, 99, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    len = 3;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(len, 7u) << "length of ttyUSB0 without terminator";
    // The smallest room that works: seven characters and the terminator.
    len = 8;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"ttyUSB0");

    HKEY inst = nullptr;
    ASSERT_EQ(RegOpenKeyExW(key, L"ttyUSB0\\0000", 0, KEY_READ, &inst), ERROR_SUCCESS);
    DWORD type = 0, size = 4;
    BYTE small[4];
    EXPECT_EQ(RegQueryValueExW(inst, L"Class", nullptr, &type, small, &size), ERROR_MORE_DATA);
    // Five letters of "Ports" and the terminator. The needed size and the type are reported even
    // though the data did not fit.
    EXPECT_EQ(size, 6 * sizeof(wchar_t));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(RegQueryValueExW(inst, L"Missing", nullptr, nullptr, small, &size), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegCloseKey(inst), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A closed handle must be recognised as such, both by a second close and by a later call that
    // uses it.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
}

TEST_F(FakeSysfs, OnlyListedPortsResolveToADevicePath) {
    TestPty pty;
    ::setenv("VAZ_VIRTUAL_PORTS", (pty.path + "|Simulator").c_str(), 1);
    // No dev/ttyUSB0 exists in this tree, so a listed name resolves without its device node being
    // there.
    const std::string dev = (root / "dev").string();
    const std::vector<std::pair<std::wstring, std::string>> cases = {
        {L"\\\\.\\ttyUSB0", dev + "/ttyUSB0"},
        {L"\\\\.\\ttyS1", ""},            // no hardware behind it
        {L"\\\\.\\tty0", ""},             // not a serial device
        {L"\\\\.\\../../etc/passwd", ""}, // never built from free text
        {L"\\\\.\\", ""},
        {L"\\\\.\\" + std::wstring(pty.path.begin(), pty.path.end()), pty.path},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ResolveSerialDevicePath(in), want);
}

TEST_F(FakeSysfs, PortObjectOpensAListedPortAtItsDevicePath) {
    TestPty pty;
    // The port is listed through sysfs; this link gives it a device node that leads to the
    // pseudo-terminal, so the bytes written can be checked at the other end.
    fs::create_symlink(pty.path, root / "dev/ttyUSB0");
    cCommsPort port;
    EXPECT_TRUE(port.Open(L"\\\\.\\ttyUSB0"));
    EXPECT_EQ(port.Write("hi", 2), 2);
    EXPECT_EQ(pty.Receive(2), "hi");
    port.Close();

    // The same device under a name that the list does not give is refused.
    fs::create_symlink(pty.path, root / "dev/ttyS1");
    // The link leads to a terminal that has just opened under the other name, and the port was
    // closed before, so only the list can be the reason for the refusal.
    EXPECT_FALSE(port.Open(L"\\\\.\\ttyS1"));
}

} // namespace
