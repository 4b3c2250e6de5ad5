/*
 * Lists the serial ports found in the registry, lets the user choose one and tests whether it
 * opens. OnInitDialog calls FillPortList, which has EnumeratePorts build m_PortList and then ties
 * each list row to its entry by a plain pointer. Choosing a row writes both names into the
 * caller's m_pPortInfo at once, not on OK, and the test button works from that record rather than
 * from the row. ShowPortStatus shows the outcome by colour and text.
 */
#include "CommsDlg.h"

#include "DialogTexts.h"
#include "DisplayDocument.h"
#include "resource.h"
#include "sys/module.h"

#include <cwctype>
#include <string>

namespace {

// Registry key and value names ignore case, so these capitals match however Windows spelled them.
// Value contents do not, which is why the class texts go through EqualNoCase.
constexpr const wchar_t* kEnumKey = L"SYSTEM\\CURRENTCONTROLSET\\ENUM";
constexpr const wchar_t* kPortsClass = L"PORTS";
constexpr const wchar_t* kPortsClassGuid = L"{4D36E978-E325-11CE-BFC1-08002BE10318}";
constexpr const wchar_t* kNoDetails = L"<no details>";

bool EqualNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

// The text of a value read into a fixed buffer of `chars` characters, terminator included: TRUE only
// when it fits.
bool ReadFixed(HKEY key, LPCWSTR name, DWORD chars, std::wstring& text) {
    // Callers size the buffer to the text they look for: "PORTS" is 5 characters plus a
    // terminator, so 6 characters or 12 bytes. A longer class name does not fit, the query fails,
    // and the instance counts as no match.
    const DWORD bytes = chars * static_cast<DWORD>(sizeof(wchar_t));
    std::vector<BYTE> buf(bytes);
    DWORD size = bytes;
    if (RegQueryValueExW(key, name, nullptr, nullptr, buf.data(), &size) != ERROR_SUCCESS) return false;
    text.assign(reinterpret_cast<const wchar_t*>(buf.data()), std::min<DWORD>(size, bytes) / sizeof(wchar_t));
    // A stored string may or may not include its terminator, so the text is cut at the first null;
    // c_str() supplies one if the data had none.
    text.resize(std::wcslen(text.c_str()));
    return true;
}

// The text of a buffer filled by QueryRegString.
std::wstring TextOf(const std::vector<BYTE>& buffer) {
    std::wstring text(reinterpret_cast<const wchar_t*>(buffer.data()), buffer.size() / sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

// Closes a key on every way out of a scope.
struct S_Key {
    HKEY h = nullptr;
    S_Key() = default;
    // Copying is barred because two owners would close the same handle twice.
    S_Key(const S_Key&) = delete;
    S_Key& operator=(const S_Key&) = delete;
    ~S_Key() { Close(); }
    void Close() {
        if (h) RegCloseKey(h);
        h = nullptr;
    }
};

} // namespace

BEGIN_MESSAGE_MAP(cCommsDlg, CDialog)
ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
ON_LBN_SELCHANGE(cCommsDlg::kPortListId, OnLbnSelchangePorts)
ON_BN_CLICKED(cCommsDlg::kTestPortId, OnBnClickedTestPort)
ON_LBN_DBLCLK(cCommsDlg::kPortListId, OnLbnDblclkPorts)
END_MESSAGE_MAP()

cCommsDlg::cCommsDlg(CWnd* pParent) : CDialog(IDD, pParent) {
    // The template is the program's own; the texts may come from the module current before, made current
    // again once the dialog is up.
    m_hTextResources = AfxGetResourceHandle();
    AfxSetResourceHandle(AfxGetInstanceHandle());
}

cCommsDlg::~cCommsDlg() {
    m_PortList.clear();
    if (m_hWnd) DestroyWindow();
}

void cCommsDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPortListId, m_PortListBox);
    DDX_Control(pDX, kSelectedPortId, m_SelectedPort);
}

BOOL cCommsDlg::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the list box and the port field; filling
    // or colouring them has to come after it.
    CDialog::OnInitDialog();
    AfxSetResourceHandle(m_hTextResources);

    SetWindowText(Text(IDS_COMMS_CONFIG_TITLE));
    SetItemTexts(*this, {
                            {kSelectedLabelId, IDS_SELECTED_PORT},
                            {kAvailableLabelId, IDS_AVAILABLE_PORTS},
                            {kTestPortId, IDS_TEST_PORT},
                            {IDOK, IDS_BUTTON_OK},
                            {IDCANCEL, IDS_BUTTON_CANCEL},
                        });

    FillPortList();

    // The chosen port is found by its port name; a record whose port is gone selects the last entry of
    // the same display name, as before.
    if (m_pPortInfo) {
        // Neither search stops at a hit, so the last match wins. If the recorded port is gone and
        // rows 1 and 3 carry its display name, byName stays -1, byDisplay ends at 3 and row 3 is
        // selected. SetCurSel sends no selection message, so the record keeps its old port name
        // until the user picks a row.
        int byName = -1, byDisplay = -1;
        for (int i = 0; i < m_PortListBox.GetCount(); ++i) {
            const auto* entry = reinterpret_cast<const S_PortInfo*>(m_PortListBox.GetItemData(i));
            if (!entry) continue;
            if (!m_pPortInfo->PortName.IsEmpty() && entry->PortName == m_pPortInfo->PortName) byName = i;
            if (entry->FriendlyName == m_pPortInfo->FriendlyName) byDisplay = i;
        }
        int select = byName >= 0 ? byName : byDisplay;
        if (select >= 0) m_PortListBox.SetCurSel(select);
        m_SelectedPort.SetBackColour(RGB(255, 255, 255));
        m_SelectedPort.SetWindowText(m_pPortInfo->FriendlyName);
    }
    return TRUE;
}

void cCommsDlg::FillPortList() {
    EnumeratePorts();
    int index = 0;
    for (const auto& entry : m_PortList) {
        // Explicit positions keep the walk's order although the list box sorts what it is given.
        int at = m_PortListBox.InsertString(index, entry->FriendlyName);
        // The row only borrows the entry, which m_PortList owns. The entry must stay in m_PortList
        // for as long as the row can be read.
        if (at >= 0) m_PortListBox.SetItemData(at, reinterpret_cast<DWORD_PTR>(entry.get()));
        ++index;
    }
}

// Opens the index-th subkey of an open key; the caller closes the result. ERROR_NO_MORE_ITEMS
// comes back unchanged, because the walk takes it as the normal end of a level. Running out of
// memory becomes an error code too, so callers have a single failure path.
LONG cCommsDlg::OpenSubKeyByIndex(HKEY key, DWORD index, REGSAM access, HKEY* pResult) {
    *pResult = nullptr;
    std::vector<wchar_t> name;
    try {
        name.resize(256);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    DWORD chars = static_cast<DWORD>(name.size());
    LONG rc = RegEnumKeyExW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) {
        try {
            // The second and last try enlarges the buffer from the reported count: 256 would give
            // 2 * 256 + 4 = 516 characters.
            name.assign(2 * static_cast<std::size_t>(chars) + 4, L'\0');
        } catch (const std::bad_alloc&) {
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        chars = static_cast<DWORD>(name.size());
        rc = RegEnumKeyExW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr);
    }
    if (rc != ERROR_SUCCESS) return rc;
    return RegOpenKeyExW(key, name.data(), 0, access, pResult);
}

// Reads a value of any length into the buffer, whose content counts only when ERROR_SUCCESS is
// returned. The first try offers 128 characters, 256 bytes. A value of 300 bytes fails with
// ERROR_MORE_DATA and sets size to 300, which the second try then allocates.
LONG cCommsDlg::QueryRegString(HKEY key, LPCWSTR valueName, std::vector<BYTE>& buffer) {
    try {
        buffer.assign(128 * sizeof(wchar_t), 0);
        DWORD size = static_cast<DWORD>(buffer.size());
        LONG rc = RegQueryValueExW(key, valueName, nullptr, nullptr, buffer.data(), &size);
        if (rc == ERROR_MORE_DATA) {
            buffer.assign(size, 0);
            rc = RegQueryValueExW(key, valueName, nullptr, nullptr, buffer.data(), &size);
        }
        // Trims the buffer to the bytes really delivered, since TextOf takes its length from the
        // buffer's size.
        if (rc == ERROR_SUCCESS) buffer.resize(std::min<std::size_t>(size, buffer.size()));
        return rc;
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Walks three key levels, enumerator, device and instance, and appends each port it accepts to
// m_PortList. An unexpected registry error ends the whole walk, but the ports gathered so far stay
// in the list and FillPortList shows them.
BOOL cCommsDlg::EnumeratePorts() {
    LONG error = ERROR_SUCCESS;
    std::vector<BYTE> value;
    S_Key root;
    error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kEnumKey, 0, KEY_ENUMERATE_SUB_KEYS, &root.h);
    // Each of the three loops tests error, so a failure set in the innermost one ends them all.
    // Reaching the end of a level only breaks that loop and leaves error untouched.
    for (DWORD i = 0; error == ERROR_SUCCESS; ++i) {
        S_Key enumerator;
        LONG rc = OpenSubKeyByIndex(root.h, i, KEY_ENUMERATE_SUB_KEYS, &enumerator.h);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) {
            error = rc;
            break;
        }
        for (DWORD j = 0; error == ERROR_SUCCESS; ++j) {
            S_Key device;
            rc = OpenSubKeyByIndex(enumerator.h, j, KEY_ENUMERATE_SUB_KEYS, &device.h);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) {
                error = rc;
                break;
            }
            for (DWORD k = 0; error == ERROR_SUCCESS; ++k) {
                S_Key instance;
                rc = OpenSubKeyByIndex(device.h, k, KEY_READ, &instance.h);
                if (rc == ERROR_NO_MORE_ITEMS) break;
                if (rc != ERROR_SUCCESS) {
                    error = rc;
                    break;
                }
                std::wstring cls;
                bool isPort = ReadFixed(instance.h, L"CLASS", 6, cls) && EqualNoCase(cls, kPortsClass);
                // The class GUID is consulted when the class name is absent, too long or
                // different. With its braces it has 38 characters, hence 39 with the terminator.
                if (!isPort)
                    isPort =
                        ReadFixed(instance.h, L"CLASSGUID", 39, cls) && EqualNoCase(cls, kPortsClassGuid);
                if (!isPort) continue;

                rc = QueryRegString(instance.h, L"PORTNAME", value);
                // The port name may sit on the instance itself or in its parameters subkey. If it
                // is in neither place, or the subkey does not open, just this instance is skipped.
                if (rc == ERROR_FILE_NOT_FOUND) {
                    S_Key params;
                    if (RegOpenKeyExW(instance.h, L"DEVICE PARAMETERS", 0, KEY_READ, &params.h) !=
                        ERROR_SUCCESS)
                        continue;
                    rc = QueryRegString(params.h, L"PORTNAME", value);
                }
                if (rc == ERROR_FILE_NOT_FOUND) continue;
                if (rc != ERROR_SUCCESS) {
                    error = rc;
                    break;
                }
                const std::wstring portName = TextOf(value);
                // Only a serial device that the port list knows is a port (and can be opened later).
                if (portName.empty() || !IsListedSerialPort(portName)) continue;

                std::wstring friendly;
                rc = QueryRegString(instance.h, L"FRIENDLYNAME", value);
                // A missing display name is no error: the port is still listed, under a
                // placeholder.
                if (rc == ERROR_FILE_NOT_FOUND)
                    friendly = kNoDetails;
                else if (rc != ERROR_SUCCESS) {
                    error = rc;
                    break;
                } else
                    friendly = TextOf(value);

                // Several instances can name the same port; the first one met keeps its place and
                // its display name.
                bool known = false;
                for (const auto& p : m_PortList) known = known || p->PortName.str() == portName;
                if (known) continue;
                try {
                    m_PortList.push_back(
                        std::make_unique<S_PortInfo>(S_PortInfo{CString(portName), CString(friendly)}));
                } catch (const std::bad_alloc&) {
                    error = ERROR_NOT_ENOUGH_MEMORY;
                }
            }
        }
    }
    m_WalkError = error;
    return error == ERROR_SUCCESS;
}

// Copies the chosen row into the caller's record. Choosing the port already recorded changes
// nothing, so a test result on show stays; a different port resets the field to plain.
void cCommsDlg::SelectPort() {
    int i = m_PortListBox.GetCurSel();
    if (i < 0) return;
    const auto* entry = reinterpret_cast<const S_PortInfo*>(m_PortListBox.GetItemData(i));
    if (!entry || !m_pPortInfo) return;
    // Both names: two ports may share a display name.
    if (entry->FriendlyName == m_pPortInfo->FriendlyName && entry->PortName == m_pPortInfo->PortName) return;
    m_pPortInfo->FriendlyName = entry->FriendlyName;
    m_pPortInfo->PortName = entry->PortName;
    ShowPortStatus(kStatusPlain);
}

void cCommsDlg::OnLbnSelchangePorts() {
    SelectPort();
}

// The first click of the pair has already reported the selection change, so the record names the
// clicked row by now.
void cCommsDlg::OnLbnDblclkPorts() {
    OnBnClickedTestPort();
}

void cCommsDlg::OnBnClickedTestPort() {
    if (!m_pPortInfo || m_pPortInfo->PortName.IsEmpty()) return;
    // Only a port name that the walk produced becomes a device path.
    bool listed = false;
    for (const auto& p : m_PortList) listed = listed || p->PortName == m_pPortInfo->PortName;
    // Error is the starting value, so a recorded port that is no longer in the list is reported as
    // failed without being opened.
    int status = kStatusError;
    if (listed) {
        CString path;
        // The device prefix turns COM12 into \\.\COM12; without it, names from COM10 upwards do
        // not open.
        path.Format(L"\\\\.\\%s", m_pPortInfo->PortName);
        cCommsPort port;
        try {
            if (port.Open(path)) {
                // The test proves only that the port opens: it is released at once and nothing is
                // sent. A false return and an exception both count as failure.
                port.Close();
                status = kStatusOk;
            }
        } catch (const CUserException&) {
            status = kStatusError;
        }
    }
    ShowPortStatus(status);
}

void cCommsDlg::OnBnClickedCancel() {
    CDialog::OnCancel();
}

// Shows the recorded port, not the selected row: white with the bare name, green with the OK text,
// or red with the error text. Another status value leaves the field as it was.
void cCommsDlg::ShowPortStatus(int status) {
    if (!m_pPortInfo) return;
    switch (status) {
    case kStatusPlain:
        m_SelectedPort.SetBackColour(RGB(255, 255, 255));
        m_SelectedPort.SetWindowText(m_pPortInfo->FriendlyName);
        break;
    case kStatusOk:
        m_SelectedPort.SetBackColour(RGB(0, 255, 0));
        m_SelectedPort.SetWindowText(m_pPortInfo->FriendlyName + L" - " + Text(IDS_BUTTON_OK));
        break;
    case kStatusError:
        m_SelectedPort.SetBackColour(RGB(255, 100, 100));
        m_SelectedPort.SetWindowText(m_pPortInfo->FriendlyName + L" - " + Text(IDS_ERROR));
        break;
    default:
        break;
    }
}
