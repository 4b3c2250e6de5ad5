// "Imager Comms Config": lists the machine's serial ports, writes the chosen one into the caller's port
// record as soon as the selection changes, and tests a port by opening and closing it (nothing is sent).
#pragma once

#include "ColourEdit.h"
#include "CommsPort.h"
#include "sys/portlist.h"
#include "ui/ctl_list.h"
#include "ui/dialog.h"

#include <memory>
#include <vector>

class cCommsDlg : public CDialog {
public:
    enum { IDD = 139 };
    static constexpr int kSelectedPortId = 1043;
    static constexpr int kPortListId = 1049;
    static constexpr int kTestPortId = 4;
    static constexpr int kSelectedLabelId = 2000;
    static constexpr int kAvailableLabelId = 2001;

    // Status of the selected-port field.
    static constexpr int kStatusPlain = 0;
    static constexpr int kStatusOk = 1;
    static constexpr int kStatusError = 2;

    explicit cCommsDlg(CWnd* pParent = nullptr);
    ~cCommsDlg() override;

    // The record edited in place; set it before DoModal.
    void SetPortInfo(S_PortInfo* pPortInfo) { m_pPortInfo = pPortInfo; }

    // The ports found by the walk, in its order.
    const std::vector<std::unique_ptr<S_PortInfo>>& GetPortList() const { return m_PortList; }

    // The walk of the device registry: every instance of the ports class whose port name the port list
    // knows, with its display name or "<no details>", first of each port name kept. FALSE (with the error
    // in GetWalkError) when a registry error ended it; what was found up to then stays.
    BOOL EnumeratePorts();
    LONG GetWalkError() const { return m_WalkError; }
    // Opens the subkey at index of key with the access given: 0 or the first error.
    static LONG OpenSubKeyByIndex(HKEY key, DWORD index, REGSAM access, HKEY* pResult);
    // Reads a text value into buffer (resized as needed; kept by the caller between reads): 0 or the error.
    static LONG QueryRegString(HKEY key, LPCWSTR valueName, std::vector<BYTE>& buffer);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void FillPortList();
    void SelectPort();
    void ShowPortStatus(int status);

    void OnLbnSelchangePorts();
    void OnLbnDblclkPorts();
    void OnBnClickedTestPort();
    void OnBnClickedCancel();

    std::vector<std::unique_ptr<S_PortInfo>> m_PortList;
    S_PortInfo* m_pPortInfo = nullptr;
    LONG m_WalkError = 0;
    HINSTANCE m_hTextResources = nullptr;
    CListBox m_PortListBox;
    cColourEdit m_SelectedPort;

    DECLARE_MESSAGE_MAP()
};
