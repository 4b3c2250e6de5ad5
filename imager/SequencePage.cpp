/*
 * Connects the sequence controls to the recorder and keeps the display in step with it. Start
 * gathers the fields into an S_SequenceSettings, passes it through the recorder's check, the
 * document's save question and the recorder's start, then sets the capture timer. From then on two
 * timers drive the recorder, and after each of their ticks ShowRunState copies its state to the
 * controls. A run can also end inside the recorder, so ShowRunState finds that out by comparing
 * IsIdle with m_ShownIdle.
 */
#include "SequencePage.h"

#include "CommsDlg.h"
#include "DialogTexts.h"
#include "DisplayDocument.h"
#include "FolderDialog.h"
#include "gdi/gdi.h"
#include "resource.h"
#include "sys/utf8.h"
#include "ui/ctl_updown.h"

#include <filesystem>
#include <string>

namespace {

// The controls a run may not change, disabled while it is in progress.
constexpr int kSettingControls[] = {2055, 2048, 2050, 2038, 2031, 2033, 2035, 2049, 2051, 2039, 2032, 2034,
                                    2036, 2046, 2053, 2044, 2030, 2047, 2054, 2037, 2052, 2057, 1047};

// The status line: the recorder's state, or the file a capture could not be saved to (by its name: the line
// is short, and the page shows the folder).
CString StatusText(const cSequenceRecorder& r) {
    const unsigned id = r.GetStatusId();
    if (id == 0) return {};
    if (id != cSequenceRecorder::kSaveFailedStatus) return Text(id);
    std::string name = std::filesystem::path(r.GetUnsavedFile()).filename().string();
    // A path ending in a slash has no last component: for a folder recorded as /data/run/ the
    // whole text is shown instead of empty quotes.
    if (name.empty()) name = r.GetUnsavedFile();
    const CString what = L"\"" + CString::FromUtf8(name) + L"\"";
    CString text;
    // When the text from the resources cannot be formatted, a built-in English sentence still
    // names the file.
    if (!text.Format(Text(id), what)) text = L"Cannot save the file " + what + L".";
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(cSequencePage, CPropertyPage)
ON_BN_CLICKED(cSequencePage::kStartStopId, OnBnClickedStartStop)
ON_WM_TIMER()
ON_WM_DESTROY()
ON_BN_CLICKED(cSequencePage::kChangeId, OnBnClickedChangePort)
ON_UDN_DELTAPOS(cSequencePage::kDelayMinutesSpinId, OnDeltaposDelayMinutes)
ON_UDN_DELTAPOS(cSequencePage::kDelaySecondsSpinId, OnDeltaposDelaySeconds)
ON_UDN_DELTAPOS(cSequencePage::kLimitSpinId, OnDeltaposImageLimit)
ON_BN_CLICKED(cSequencePage::kBrowseId, OnBnClickedBrowse)
ON_UDN_DELTAPOS(cSequencePage::kPeriodHoursSpinId, OnDeltaposPeriodHours)
ON_UDN_DELTAPOS(cSequencePage::kPeriodMinutesSpinId, OnDeltaposPeriodMinutes)
ON_UDN_DELTAPOS(cSequencePage::kPeriodSecondsSpinId, OnDeltaposPeriodSeconds)
END_MESSAGE_MAP()

cSequencePage::cSequencePage(iCommsPort* port, cSequenceRecorder::Clock clock)
    : CPropertyPage(IDD, kTitleId) {
    if (!port) {
        m_pOwnPort = std::make_unique<cCommsPort>();
        port = m_pOwnPort.get();
    }
    m_pRecorder = std::make_unique<cSequenceRecorder>(*port, std::move(clock));
}

cSequencePage::~cSequencePage() {
    m_pRecorder.reset(); // closes the port before the port goes
}

void cSequencePage::SetDocument(cCaptureHost* host) {
    m_pHost = host;
    // The recorder gets its own pointer because it reads the record and adopts captures itself;
    // the page uses the host only for the questions before a start.
    m_pRecorder->SetHost(host);
}

void cSequencePage::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kProgressId, m_Progress);
    DDX_Control(pDX, kPortStatusId, m_PortStatus);
    DDX_Control(pDX, kStartPickerId, m_StartPicker);
    DDX_Control(pDX, kStopPickerId, m_StopPicker);
}

BOOL cSequencePage::OnInitDialog() {
    // First, because the base class runs DoDataExchange, which attaches m_Progress, m_PortStatus
    // and the pickers to their controls; the calls below need them attached.
    CPropertyPage::OnInitDialog();
    m_Progress.SetRange32(0, kReplyProgressRange);
    SetItemTexts(*this, {
                            {kPortLabelId, IDS_SELECTED_PORT},
                            {kChangeId, IDS_SEQ_CHANGE},
                            {kDelayLabelId, IDS_SEQ_CAPTURE_DELAY},
                            {kPeriodCheckId, IDS_SEQ_CAPTURE_PERIOD},
                            {kStartCheckId, IDS_SEQ_START_TIME},
                            {kStopCheckId, IDS_SEQ_STOP_TIME},
                            {kLimitCheckId, IDS_SEQ_LIMIT_IMAGES},
                            {kFolderLabelId, IDS_SEQ_FOLDER},
                            {kSaveImagesId, IDS_SEQ_SAVE_IMAGES},
                            {kSaveExcelId, IDS_SEQ_SAVE_EXCEL},
                            {kBrowseId, IDS_SEQ_BROWSE},
                            {kStartStopId, IDS_SEQ_START},
                        });
    SetDlgItemText(kStatusId, L"");
    SetDlgItemText(kPercentId, L"0%");
    // This timer runs for as long as the window does, with or without a run; the capture timer is
    // set by a start and killed when the run ends.
    SetTimer(ID_TIMER_SEQUENCE_READ, kReplyPollMs, nullptr);
    ShowPortStatus(cSequenceRecorder::kPortNone);
    const std::tuple<int, int, int> fields[] = {{kDelayMinutesId, 2, 0},  {kDelaySecondsId, 2, 10},
                                                {kPeriodHoursId, 2, 0},   {kPeriodMinutesId, 2, 1},
                                                {kPeriodSecondsId, 2, 0}, {kLimitId, 7, 10}};
    // Each entry is a control, its maximum number of characters and its first value, so a new page
    // shows a delay of 0:10, a period of 0:01:00 and a limit of 10 images.
    for (const auto& [id, limit, value] : fields) {
        if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(id))) edit->LimitText(limit);
        WriteField(id, value);
    }
    SetDlgItemText(kCountId, std::to_wstring(m_pRecorder->GetImageCount()).c_str());
    SetDlgItemText(kPortNameId, m_PortInfo.FriendlyName);
    SetDlgItemText(kFolderId, m_Folder);
    m_StartPicker.SetFormat(L"HH:mm:ss");
    m_StopPicker.SetFormat(L"HH:mm:ss");
    return TRUE;
}

void cSequencePage::OnDestroy() {
    // A page destroyed during a run ends it without a word; the timers go with the window.
    m_pRecorder->Stop();
    // ShowRunState is not called here since the controls are going; the flag is set by hand to
    // match a window that would be built showing Start.
    m_ShownIdle = true;
    CPropertyPage::OnDestroy();
}

int cSequencePage::ReadField(int id) const {
    return ReadSignedNumber(GetDlgItemText(id));
}

void cSequencePage::WriteField(int id, int value) {
    SetDlgItemText(id, std::to_wstring(value).c_str());
}

std::time_t cSequencePage::PickerTime(const CDateTimeCtrl& picker) const {
    SYSTEMTIME st{};
    // A picker without a valid time counts as time 0.
    if (picker.GetTime(&st) != GDT_VALID) return 0;
    std::tm t{};
    // std::tm counts years from 1900 and months from 0: March 2024 is 124 and 2.
    t.tm_year = st.wYear - 1900;
    t.tm_mon = st.wMonth - 1;
    t.tm_mday = st.wDay;
    t.tm_hour = st.wHour;
    t.tm_min = st.wMinute;
    t.tm_sec = st.wSecond;
    // A negative value makes mktime work out for itself whether daylight saving applies on that
    // date.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

void cSequencePage::OnBnClickedStartStop() {
    // One button does both jobs, and the recorder's state decides which, not the caption.
    if (!m_pRecorder->IsIdle()) {
        StopRecording();
        return;
    }
    if (m_bStarting) return; // a click that reached the page under its own question
    // The message boxes and the save question process messages while StartRecording waits, and the
    // recorder is still idle then, so IsIdle alone would let a second click begin another start.
    m_bStarting = true;
    StartRecording();
    m_bStarting = false;
}

void cSequencePage::StartRecording() {
    // A value still being typed into another page is taken first, as before a command: the boxes below
    // would take it with the focus, and a refused one tell its message again once the focus came back.
    if (m_pHost && !m_pHost->TakeTypedValue()) return;
    S_SequenceSettings s = ReadSettings();
    const std::wstring port = m_PortInfo.PortName.str();
    // Check corrects the delay and limit in s itself, so Refused gets both the verdict and the
    // values to show.
    if (Refused(m_pRecorder->Check(port, s), s)) return;
    // The run's first snapshot replaces the document's: an edited one is offered for saving before the
    // first request, the one question of a run (every snapshot is then adopted unasked). Cancel, or a save
    // that failed, starts nothing.
    if (m_pHost && !m_pHost->SaveModified()) return;
    if (!m_hWnd) return; // the page went under the question
    // Checked again: the stop time may have come while the question was up.
    if (Refused(m_pRecorder->Start(port, s), s)) return;
    // Start has already tried the first request unless a start time lies ahead; the timer brings
    // the later ticks, spaced by the corrected delay.
    SetTimer(ID_TIMER_SEQUENCE_CAPTURE, m_pRecorder->GetDelayMs(), nullptr);
    ShowRunState();
}

S_SequenceSettings cSequencePage::ReadSettings() const {
    S_SequenceSettings s;
    s.delay = {ReadField(kDelayMinutesId), ReadField(kDelaySecondsId)};
    s.periodOn = IsDlgButtonChecked(kPeriodCheckId) == BST_CHECKED;
    s.periodHours = ReadField(kPeriodHoursId);
    s.periodMinutes = ReadField(kPeriodMinutesId);
    s.periodSeconds = ReadField(kPeriodSecondsId);
    s.startTimeOn = IsDlgButtonChecked(kStartCheckId) == BST_CHECKED;
    s.startTime = PickerTime(m_StartPicker);
    s.stopTimeOn = IsDlgButtonChecked(kStopCheckId) == BST_CHECKED;
    s.stopTime = PickerTime(m_StopPicker);
    s.limitOn = IsDlgButtonChecked(kLimitCheckId) == BST_CHECKED;
    s.limit = ReadField(kLimitId);
    s.saveImages = IsDlgButtonChecked(kSaveImagesId) == BST_CHECKED;
    s.saveExcel = IsDlgButtonChecked(kSaveExcelId) == BST_CHECKED;
    s.folder = m_Folder.ToUtf8();
    return s;
}

// Called after both Check and Start. Only fields that differ from the corrected values are
// rewritten, so an accepted entry is left untouched, and the corrections are in place before the
// message box appears.
bool cSequencePage::Refused(eStartRefusal refusal, const S_SequenceSettings& corrected) {
    // The corrections stay in the fields even when the start is refused.
    if (corrected.delay.minutes != ReadField(kDelayMinutesId))
        WriteField(kDelayMinutesId, corrected.delay.minutes);
    if (corrected.delay.seconds != ReadField(kDelaySecondsId))
        WriteField(kDelaySecondsId, corrected.delay.seconds);
    if (corrected.limit != ReadField(kLimitId)) WriteField(kLimitId, corrected.limit);
    UINT message = 0;
    switch (refusal) {
    case eStartRefusal::NoPort:
        message = IDS_SEQ_SELECT_PORT;
        break;
    case eStartRefusal::NoFolder:
        message = IDS_SEQ_SELECT_FOLDER;
        break;
    case eStartRefusal::StopTimeReached:
        message = IDS_SEQ_STOP_TIME_REACHED;
        break;
    case eStartRefusal::None:
        return false;
    }
    if (message) AfxMessageBox(Text(message), MB_OK);
    return true;
}

void cSequencePage::StopRecording() {
    m_pRecorder->Stop();
    ShowRunState();
}

// Poll ticks reach the recorder even when it is idle; capture ticks are ignored by it then. Other
// timers go to the base class and leave the display alone.
void cSequencePage::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == ID_TIMER_SEQUENCE_READ) {
        m_pRecorder->OnPoll();
    } else if (nIDEvent == ID_TIMER_SEQUENCE_CAPTURE) {
        m_pRecorder->OnCaptureTick();
    } else {
        CPropertyPage::OnTimer(nIDEvent);
        return;
    }
    ShowRunState();
}

void cSequencePage::ShowRunState() {
    const cSequenceRecorder& r = *m_pRecorder;
    const bool idle = r.IsIdle();
    // The button, the capture timer and the enabled state change only when the run begins or ends.
    // A run that stopped itself, say at its image limit, is noticed on the same tick, and its
    // timer is killed here.
    if (idle != m_ShownIdle) {
        m_ShownIdle = idle;
        if (idle) KillTimer(ID_TIMER_SEQUENCE_CAPTURE);
        SetDlgItemText(kStartStopId, Text(idle ? IDS_SEQ_START : IDS_SEQ_STOP));
        EnableControls(idle);
    }
    ShowPortStatus(r.GetPortStatus());
    SetDlgItemText(kStatusId, StatusText(r));
    SetDlgItemText(kPercentId, WideFromUtf8(r.GetPercentText()).c_str());
    m_Progress.SetPos(r.GetProgressPos());
    SetDlgItemText(kCountId, std::to_wstring(r.GetImageCount()).c_str());
}

void cSequencePage::EnableControls(BOOL enable) {
    for (int id : kSettingControls)
        if (CWnd* control = GetDlgItem(id)) control->EnableWindow(enable);
}

void cSequencePage::ShowPortStatus(int status) {
    // ShowRunState comes here on every poll, so an unchanged status returns before the colour and
    // text are set again.
    if (status == m_ShownPortStatus) return;
    UINT text = 0;
    COLORREF back = 0;
    switch (status) {
    case cSequenceRecorder::kPortNone:
        text = IDS_SEQ_NO_PORT_OPEN;
        back = GetSysColor(COLOR_MENU);
        break;
    case cSequenceRecorder::kPortOpen:
        text = IDS_SEQ_PORT_OPEN;
        back = RGB(0, 255, 0);
        break;
    case cSequenceRecorder::kPortError:
        text = IDS_SEQ_PORT_ERROR;
        back = RGB(255, 100, 100);
        break;
    default:
        return;
    }
    m_ShownPortStatus = status;
    m_PortStatus.SetBackColour(back);
    m_PortStatus.SetWindowText(L"< " + Text(text) + L" >");
}

void cSequencePage::OnBnClickedChangePort() {
    if (m_CommsDialogRunner) {
        m_CommsDialogRunner(m_PortInfo);
    } else {
        cCommsDlg dlg;
        dlg.SetPortInfo(&m_PortInfo);
        dlg.DoModal();
    }
    // The port dialog writes into m_PortInfo as the selection changes, so the name is refreshed
    // however the dialog was closed.
    SetDlgItemText(kPortNameId, m_PortInfo.FriendlyName);
}

void cSequencePage::OnBnClickedBrowse() {
    BOOL chosen;
    if (m_FolderChooser) {
        chosen = m_FolderChooser(m_Folder);
    } else {
        // The dialog writes m_Folder only on Select, so a cancelled choice keeps the earlier
        // folder.
        cFolderDialog dlg(&m_Folder);
        chosen = dlg.DoModal() == IDOK;
    }
    if (chosen) SetDlgItemText(kFolderId, m_Folder);
}

// The new value is worked out from the text in the fields, not from the spin control's position,
// so typed numbers count. Zero in *pResult lets the control carry out its own position change. The
// same holds for the other spin handlers.
void cSequencePage::OnDeltaposDelayMinutes(NMHDR* pNMHDR, LRESULT* pResult) {
    S_DelayFields d{ReadField(kDelayMinutesId), ReadField(kDelaySecondsId)};
    const int seconds = d.seconds;
    SpinDelayMinutes(d, reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta);
    WriteField(kDelayMinutesId, d.minutes);
    // A step of the minutes may change the seconds as well; they are written only then.
    if (d.seconds != seconds) WriteField(kDelaySecondsId, d.seconds);
    *pResult = 0;
}

void cSequencePage::OnDeltaposDelaySeconds(NMHDR* pNMHDR, LRESULT* pResult) {
    S_DelayFields d{ReadField(kDelayMinutesId), ReadField(kDelaySecondsId)};
    SpinDelaySeconds(d, reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta);
    WriteField(kDelaySecondsId, d.seconds);
    *pResult = 0;
}

void cSequencePage::OnDeltaposPeriodHours(NMHDR* pNMHDR, LRESULT* pResult) {
    WriteField(kPeriodHoursId,
               SpinPeriodHours(ReadField(kPeriodHoursId), reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta));
    *pResult = 0;
}

// Minutes and seconds of the period share one stepping rule; each field is stepped alone, with no
// carry into the next.
void cSequencePage::OnDeltaposPeriodMinutes(NMHDR* pNMHDR, LRESULT* pResult) {
    WriteField(kPeriodMinutesId,
               SpinPeriodMinSec(ReadField(kPeriodMinutesId), reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta));
    *pResult = 0;
}

void cSequencePage::OnDeltaposPeriodSeconds(NMHDR* pNMHDR, LRESULT* pResult) {
    WriteField(kPeriodSecondsId,
               SpinPeriodMinSec(ReadField(kPeriodSecondsId), reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta));
    *pResult = 0;
}

void cSequencePage::OnDeltaposImageLimit(NMHDR* pNMHDR, LRESULT* pResult) {
    WriteField(kLimitId, SpinImageLimit(ReadField(kLimitId), reinterpret_cast<NMUPDOWN*>(pNMHDR)->iDelta));
    *pResult = 0;
}
