// The port selection dialog, run modally through real Qt input: the port list of a fake machine and the
// imager simulator's terminal in the walk's order, the choice written into the caller's record at once,
// Test Port against the simulator and against ports that cannot be opened, and ports that share a
// display name.
#include "CommsDlg.h"
#include "ZidoredApp.h"
#include "pty.h"
#include "sim_process.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace vaztest;
namespace fs = std::filesystem;

namespace {

CListBox& List(cCommsDlg& dlg) {
    return *dynamic_cast<CListBox*>(dlg.GetDlgItem(cCommsDlg::kPortListId));
}
CEdit& Field(cCommsDlg& dlg) {
    return *dynamic_cast<CEdit*>(dlg.GetDlgItem(cCommsDlg::kSelectedPortId));
}

std::vector<std::wstring> Items(cCommsDlg& dlg) {
    std::vector<std::wstring> out;
    for (int i = 0; i < List(dlg).GetCount(); ++i) {
        std::wstring t;
        List(dlg).GetText(i, t);
        out.push_back(t);
    }
    return out;
}

void ClickItem(cCommsDlg& dlg, int i) {
    CRect r;
    ASSERT_NE(List(dlg).GetItemRect(i, &r), LB_ERR) << i;
    MouseClick(List(dlg), r.CenterPoint());
}
void DoubleClickItem(cCommsDlg& dlg, int i) {
    CRect r;
    ASSERT_NE(List(dlg).GetItemRect(i, &r), LB_ERR) << i;
    MouseClick(List(dlg), r.CenterPoint());
    MouseDoubleClick(List(dlg), r.CenterPoint());
}

// The field's background: a pixel inside its edge at the right end, where no text reaches.
COLORREF FieldColour(cCommsDlg& dlg) {
    PumpMessages();
    CRect r;
    Field(dlg).GetClientRect(&r);
    return RenderedPixel(Field(dlg), r.right - 4, r.Height() / 2);
}

// A fake machine: a UART (its device node missing, so it cannot be opened), a UART node without
// hardware, an FTDI adapter, two USB ports without any name, and the simulator's terminal.
class CommsDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Root = fs::temp_directory_path() / ("vaz_commsdlg_" + std::to_string(::getpid()));
        fs::remove_all(m_Root);
        const fs::path usb = m_Root / "sys/devices/pci0000:00/usb1/1-1";
        WriteText(usb / "manufacturer", "FTDI");
        WriteText(usb / "product", "FT232R USB UART");
        AddTty("ttyUSB0", usb / "1-1:1.0/ttyUSB0");
        AddTty("ttyUSB2", m_Root / "sys/devices/pci0000:00/usb2/2-1/2-1:1.0/ttyUSB2");
        AddTty("ttyUSB3", m_Root / "sys/devices/pci0000:00/usb2/2-2/2-2:1.0/ttyUSB3");
        AddTty("ttyS0", m_Root / "sys/devices/pnp0/00:01/tty/ttyS0", "4");
        AddTty("ttyS1", m_Root / "sys/devices/platform/serial8250/tty/ttyS1", "0");
        SetSerialDeviceRoot(m_Root.string());
        ASSERT_EQ(m_Sim.path.rfind("/dev/", 0), 0u) << m_Sim.path;
        ::setenv("VAZ_VIRTUAL_PORTS", (m_Sim.path + "|Imager simulator").c_str(), 1);
        m_SimName = L"Imager simulator (" + CString::FromUtf8(m_Sim.path).str() + L")";
        m_App = std::make_unique<CZidoredApp>();
        m_App->m_UseLanguage = false; // the program's own texts
    }
    void TearDown() override {
        ClearScript();
        m_App.reset();
        SetSerialDeviceRoot("");
        ::unsetenv("VAZ_VIRTUAL_PORTS");
        fs::remove_all(m_Root);
    }
    static void WriteText(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << text << "\n";
    }
    void AddTty(const std::string& name, const fs::path& device, const std::string& type = "") {
        fs::create_directories(device);
        const fs::path entry = m_Root / "sys/class/tty" / name;
        fs::create_directories(entry);
        fs::create_symlink(device, entry / "device");
        if (!type.empty()) WriteText(entry / "type", type);
    }
    // Runs the dialog on the record with the steps; the last step should end it. Its result.
    INT_PTR Run(S_PortInfo* record, std::vector<std::function<void(cCommsDlg&)>> steps) {
        ScriptFor(std::move(steps));
        cCommsDlg dlg;
        dlg.SetPortInfo(record);
        return dlg.DoModal();
    }

    fs::path m_Root;
    cSimProcess m_Sim;
    std::wstring m_SimName;
    std::unique_ptr<CZidoredApp> m_App;
};

constexpr COLORREF kWhite = RGB(255, 255, 255), kGreen = RGB(0, 255, 0), kRed = RGB(255, 100, 100);

TEST_F(CommsDlgTest, ListsPortsInWalkOrderAndWritesTheChoiceAtOnceKeptOnCancel) {
    S_PortInfo record;
    const INT_PTR result = Run(
        &record,
        {[&](cCommsDlg& dlg) {
             EXPECT_EQ(TextOf(dlg), L"Imager Comms Config");
             EXPECT_EQ(TextOf(*dlg.GetDlgItem(cCommsDlg::kSelectedLabelId)), L"Selected Port:");
             EXPECT_EQ(TextOf(*dlg.GetDlgItem(cCommsDlg::kAvailableLabelId)), L"Available Ports:");
             EXPECT_EQ(TextOf(*dlg.GetDlgItem(cCommsDlg::kTestPortId)), L"Test Port");
             // The walk's order (enumerators, then devices), not the list box's sorting.
             EXPECT_EQ(Items(dlg),
                       (std::vector<std::wstring>{L"Serial port (ttyS0)", L"<no details>", L"<no details>",
                                                  L"FTDI FT232R USB UART (ttyUSB0)", m_SimName}));
             EXPECT_EQ(List(dlg).GetCurSel(), LB_ERR);
             EXPECT_EQ(TextOf(Field(dlg)), L"");
             ClickItem(dlg, 3);
         },
         [&](cCommsDlg& dlg) {
             EXPECT_EQ(record.PortName.str(), L"ttyUSB0");
             EXPECT_EQ(record.FriendlyName.str(), L"FTDI FT232R USB UART (ttyUSB0)");
             EXPECT_EQ(TextOf(Field(dlg)), L"FTDI FT232R USB UART (ttyUSB0)");
             EXPECT_EQ(FieldColour(dlg), kWhite);
             EXPECT_TRUE(ClickDlgItem(dlg, IDCANCEL));
         }});
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(record.PortName.str(), L"ttyUSB0");

    // Opened again, the dialog shows the chosen port selected on white.
    Run(&record, {[&](cCommsDlg& dlg) {
        EXPECT_EQ(List(dlg).GetCurSel(), 3);
        EXPECT_EQ(TextOf(Field(dlg)), L"FTDI FT232R USB UART (ttyUSB0)");
        EXPECT_EQ(FieldColour(dlg), kWhite);
        EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
    }});
}

TEST_F(CommsDlgTest, TestPortShowsOkOnGreenAndErrorOnRed) {
    TestPty held;
    cCommsPort holder; // another user of a listed port
    ASSERT_TRUE(holder.Open(CString::FromUtf8(held.path)));
    ::setenv("VAZ_VIRTUAL_PORTS", (m_Sim.path + "|Imager simulator;" + held.path + "|Busy").c_str(), 1);
    const std::wstring busyName = L"Busy (" + CString::FromUtf8(held.path).str() + L")";

    struct S_Case {
        int item;
        std::wstring text;
        COLORREF colour;
    };
    const std::vector<S_Case> cases = {
        {4, m_SimName + L" - OK", kGreen},
        {0, L"Serial port (ttyS0) - ERROR", kRed}, // listed, but no device to open
        {5, busyName + L" - ERROR", kRed},         // held open elsewhere
        {4, m_SimName + L" - OK", kGreen},         // the test closed the port again
    };
    S_PortInfo record;
    std::vector<std::function<void(cCommsDlg&)>> steps;
    for (const S_Case& c : cases) {
        steps.push_back([&, c](cCommsDlg& dlg) {
            ClickItem(dlg, c.item);
            EXPECT_EQ(FieldColour(dlg), kWhite) << "a new choice shows plain";
            EXPECT_TRUE(ClickDlgItem(dlg, cCommsDlg::kTestPortId));
        });
        steps.push_back([&, c](cCommsDlg& dlg) {
            EXPECT_EQ(TextOf(Field(dlg)), c.text);
            EXPECT_EQ(FieldColour(dlg), c.colour) << c.item;
        });
    }
    // A double click selects and tests in one go.
    steps.push_back([&](cCommsDlg& dlg) { DoubleClickItem(dlg, 4); });
    steps.push_back([&](cCommsDlg& dlg) {
        EXPECT_EQ(record.PortName, CString::FromUtf8(m_Sim.path));
        EXPECT_EQ(TextOf(Field(dlg)), m_SimName + L" - OK");
        EXPECT_EQ(FieldColour(dlg), kGreen);
        EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(Run(&record, steps), IDOK);
    EXPECT_TRUE(holder.IsOpen());
}

TEST_F(CommsDlgTest, PortsSharingADisplayNameAreToldApart) {
    S_PortInfo record;
    Run(&record, {[&](cCommsDlg& dlg) { ClickItem(dlg, 1); },
                  [&](cCommsDlg& dlg) {
                      EXPECT_EQ(record.PortName.str(), L"ttyUSB2");
                      ClickItem(dlg, 2);
                  },
                  [&](cCommsDlg& dlg) {
                      EXPECT_EQ(record.PortName.str(), L"ttyUSB3")
                          << "the second <no details> port is chosen";
                      EXPECT_EQ(record.FriendlyName.str(), L"<no details>");
                      ClickItem(dlg, 1);
                  },
                  [&](cCommsDlg& dlg) {
                      EXPECT_EQ(record.PortName.str(), L"ttyUSB2");
                      EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
                  }});
    // Reopened, the chosen one of the two is selected, not the last of that name.
    Run(&record, {[&](cCommsDlg& dlg) {
        EXPECT_EQ(List(dlg).GetCurSel(), 1);
        EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
    }});
}

TEST_F(CommsDlgTest, TestPortOpensOnlyPortsTheListProduced) {
    // No port chosen: nothing happens.
    S_PortInfo none;
    Run(&none, {[&](cCommsDlg& dlg) { EXPECT_TRUE(ClickDlgItem(dlg, cCommsDlg::kTestPortId)); },
                [&](cCommsDlg& dlg) {
                    EXPECT_EQ(TextOf(Field(dlg)), L"");
                    EXPECT_TRUE(none.PortName.IsEmpty());
                    EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
                }});

    // A record naming a terminal that the list does not hold: reported as an error, never opened.
    TestPty unlisted;
    S_PortInfo record{CString::FromUtf8(unlisted.path), L"Elsewhere"};
    Run(&record, {[&](cCommsDlg& dlg) {
                      EXPECT_EQ(List(dlg).GetCurSel(), LB_ERR);
                      EXPECT_EQ(TextOf(Field(dlg)), L"Elsewhere");
                      EXPECT_TRUE(ClickDlgItem(dlg, cCommsDlg::kTestPortId));
                  },
                  [&](cCommsDlg& dlg) {
                      EXPECT_EQ(TextOf(Field(dlg)), L"Elsewhere - ERROR");
                      EXPECT_EQ(FieldColour(dlg), kRed);
                      EXPECT_TRUE(ClickDlgItem(dlg, IDOK));
                  }});
    cCommsPort probe; // still free: nobody opened and kept it
    EXPECT_TRUE(probe.Open(CString::FromUtf8(unlisted.path)));
}

} // namespace
