// The machine's serial devices, and a read-only registry view of them for the device-enumeration walk.
//
// Devices come from sysfs: every /sys/class/tty entry with a device behind it, except UART nodes whose
// type reads 0 (no hardware). A port name is the kernel name (ttyUSB0, ttyACM0, ttyS0). Its display name
// is "Manufacturer Product (ttyUSB0)" from the USB strings, else "<by-id link name> (ttyUSB0)" from
// /dev/serial/by-id, else "Serial port (ttyS0)" for a UART; a device with none of these has no display
// name. Virtual ports (the pseudo-terminal of a simulator) are added from the environment variable
// VAZ_VIRTUAL_PORTS: entries "path|display name" separated by ';', each an absolute path of a terminal;
// their port name is the path itself and their display name "display name (path)".
//
// The registry view: under HKEY_LOCAL_MACHINE, key SYSTEM\CURRENTCONTROLSET\ENUM holds one key per
// enumerator (USB, SERIAL, VIRTUAL), one per device below it and one instance key "0000" below that.
// An instance has CLASS "Ports", CLASSGUID of the ports class and FRIENDLYNAME (when known); PORTNAME
// sits in the instance key, or for USB devices in its subkey "DEVICE PARAMETERS". The view is taken
// afresh each time the ENUM key (or a key above it) is opened. Key names compare ignoring case.
#pragma once

#include "win/windef.h"

#include <string>
#include <string_view>
#include <vector>

struct S_SerialDevice {
    std::string PortName;     // kernel name, or the absolute path of a virtual port
    std::string FriendlyName; // empty when nothing is known
    std::string DevicePath;   // what a port object opens
};

// Where the view looks: root + "/sys/class/tty", root + "/dev/serial/by-id", device paths root + "/dev/NAME".
// An empty root (the default) is the real system; tests point it at a fake tree.
void SetSerialDeviceRoot(const std::string& root);

// The devices in a stable order: sysfs ports in natural order of their names (ttyS2 < ttyS10), then the
// virtual ports in the order of the variable. No two share a port name.
std::vector<S_SerialDevice> EnumerateSerialDevices();

// The device path to open for a path a caller formatted: "\\.\NAME" gives the device path of the listed
// port NAME, or an empty text when the list has no such port. Any other text is taken as a device path.
std::string ResolveSerialDevicePath(std::wstring_view path);

// ---------------------------------------------------------------------------------------------------------
// Registry view

VAZ_DECLARE_HANDLE(HKEY);
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u)))

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;

constexpr DWORD REG_SZ = 1;

// Opens subKey (NULL or empty: the key itself again) of an open key. Only read access is granted:
// any other access bit gives ERROR_ACCESS_DENIED.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
// The name of the subkey at index: *nameChars is the buffer's capacity in characters, terminator
// included; on success the length without it. ERROR_MORE_DATA (with the length needed, terminator
// excluded) when it does not fit; ERROR_NO_MORE_ITEMS past the last. The class and time are not kept.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD reserved,
                      LPWSTR className, LPDWORD classChars, void* lastWriteTime);
// A text value, as REG_SZ with its terminator; *dataBytes is the buffer's size in bytes and receives
// the size of the value. No data buffer: the size only. ERROR_MORE_DATA when it does not fit.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataBytes);
LSTATUS RegCloseKey(HKEY key);

// TRUE when portName is the port name of a device that the view lists now (the walk's test that a name
// is a serial port).
BOOL IsListedSerialPort(std::wstring_view portName);
