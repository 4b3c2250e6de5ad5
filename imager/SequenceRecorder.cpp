/*
 * Runs a timed sequence on one port through two handlers called from outside. OnCaptureTick lets
 * DecideTick choose between stopping, sending a request and waiting; OnPoll feeds what the port
 * has received to the receiver and acts on its event. A loaded snapshot is adopted by the host,
 * counted and saved, and then either ends the run or clears the receiver for the next reply. Start
 * must come before capture ticks have any effect, and both handlers share one re-entry flag.
 */
#include "SequenceRecorder.h"

#include "dez.h"
#include "resource.h"

#include <filesystem>

namespace {

// Holds the re-entry flag for one handler; a handler that finds it held does nothing.
class cHandlerGuard {
public:
    // m_Entered takes the flag's old state before the body sets it; only the guard that found it
    // clear clears it again, so a nested handler cannot release the outer one's hold.
    explicit cHandlerGuard(bool& flag) : m_Flag(flag), m_Entered(!flag) { flag = true; }
    ~cHandlerGuard() {
        if (m_Entered) m_Flag = false;
    }
    cHandlerGuard(const cHandlerGuard&) = delete;
    cHandlerGuard& operator=(const cHandlerGuard&) = delete;
    bool Entered() const { return m_Entered; }

private:
    bool& m_Flag;
    bool m_Entered;
};

} // namespace

cSequenceRecorder::cSequenceRecorder(iCommsPort& port, Clock clock)
    : m_Port(port), m_Clock(std::move(clock)), m_Receiver(std::make_unique<cReplyReceiver>(kSequenceRules)) {}

cSequenceRecorder::~cSequenceRecorder() {
    ClosePort();
}

std::time_t cSequenceRecorder::Now() const {
    return m_Clock ? m_Clock() : std::time(nullptr);
}

eStartRefusal cSequenceRecorder::Check(const std::wstring& portName, S_SequenceSettings& settings) const {
    S_StartCheck check;
    check.portChosen = !portName.empty();
    // Leaves before the corrections, so without a port the delay and limit stay as they were
    // given.
    if (!check.portChosen) return eStartRefusal::NoPort;
    CorrectDelay(settings.delay);
    CorrectImageLimit(settings.limit);
    check.saveImages = settings.saveImages;
    check.saveExcel = settings.saveExcel;
    check.folderChosen = !settings.folder.empty();
    check.stopTimeOn = settings.stopTimeOn;
    check.stopTime = settings.stopTime;
    check.now = Now();
    return CheckStart(check);
}

eStartRefusal cSequenceRecorder::Start(const std::wstring& portName, S_SequenceSettings& settings) {
    const eStartRefusal refusal = Check(portName, settings);
    if (refusal != eStartRefusal::None) return refusal;

    // For ttyUSB0 this makes \\.\ttyUSB0, the form cCommsPort::Open takes as a listed port's name.
    m_DevicePath.Format(L"\\\\.\\%s", portName.c_str());
    m_DelayMs = CorrectDelay(settings.delay); // corrected already: only the delay in ms
    m_Settings = settings;
    m_ImageCount = 0;
    m_UnsavedFile.clear();
    m_FirstRequestPending = true;
    // With a start time still ahead nothing is sent, and m_FirstRequestPending stays set for the
    // ticks to act on.
    if (!settings.startTimeOn || Now() >= settings.startTime) RequestSnapshot();
    m_PeriodSeconds = PeriodSeconds(settings.periodHours, settings.periodMinutes, settings.periodSeconds);
    m_Idle = false;
    return eStartRefusal::None;
}

void cSequenceRecorder::Stop() {
    m_Idle = true;
    m_FirstRequestPending = true;
    ResetReceive();
    ClosePort();
    m_PortStatus = kPortNone;
    // m_UnsavedFile is kept, so a save failure is still reported after the run; the next Start
    // clears it.
    m_StatusId = 0;
}

unsigned cSequenceRecorder::GetStatusId() const {
    // A save failure gives way to the reading and error states and shows when the status is empty
    // or only requesting.
    if (!m_UnsavedFile.empty() && (m_StatusId == 0 || m_StatusId == IDS_SEQ_REQUESTING))
        return kSaveFailedStatus;
    return m_StatusId;
}

void cSequenceRecorder::OnCaptureTick() {
    cHandlerGuard guard(m_InHandler);
    if (!guard.Entered() || m_Idle) return;
    S_TickState s;
    s.limitOn = m_Settings.limitOn;
    s.limit = m_Settings.limit;
    s.imageCount = m_ImageCount;
    s.startTimeOn = m_Settings.startTimeOn;
    s.startTime = m_Settings.startTime;
    s.stopTimeOn = m_Settings.stopTimeOn;
    s.stopTime = m_Settings.stopTime;
    s.periodOn = m_Settings.periodOn;
    s.period = m_PeriodSeconds;
    s.firstRequestPending = m_FirstRequestPending;
    s.runStart = m_StartTime;
    s.now = Now();
    switch (DecideTick(s)) {
    case eTickAction::Stop:
        Stop();
        break;
    case eTickAction::Request:
        RequestSnapshot();
        break;
    case eTickAction::Nothing:
        break;
    }
}

void cSequenceRecorder::RequestSnapshot() {
    try {
        if (m_Port.IsOpen()) {
            m_Port.Purge();
            m_Port.Close();
            m_PortStatus = kPortNone;
        }
    } catch (const CUserException&) {
    }
    bool opened = false;
    try {
        opened = m_Port.Open(m_DevicePath);
        if (opened) m_Port.Purge();
    } catch (const CUserException&) {
    }
    if (!opened) {
        m_PortStatus = kPortError; // the next tick tries again
        return;
    }
    m_PortStatus = kPortOpen;
    ResetReceive();
    // The run's start is the first time the port opened, not the click: if the first attempt is
    // refused, the flag stays set and a later one sets the time.
    if (m_FirstRequestPending) {
        m_StartTime = Now();
        m_FirstRequestPending = false;
    }
    m_StatusId = IDS_SEQ_REQUESTING;
    try {
        m_Port.Purge();
        m_Port.Write(kSnapshotRequest, sizeof kSnapshotRequest);
    } catch (const CUserException&) {
    }
}

void cSequenceRecorder::ResetReceive() {
    m_Receiver->Reset();
    m_PercentText = "0%";
}

void cSequenceRecorder::ClosePort() {
    if (!m_Port.IsOpen()) return;
    try {
        m_Port.Close();
    } catch (const CUserException&) {
    }
}

void cSequenceRecorder::OnPoll() {
    cHandlerGuard guard(m_InHandler);
    if (!guard.Entered()) return;
    std::uint8_t buffer[kReplyReadSize] = {};
    int n = 0;
    try {
        n = m_Port.Read(buffer, kReplyReadSize);
    } catch (const CUserException&) {
        n = 0; // a failed read brought nothing
    }
    cDEZ* record = m_pHost ? m_pHost->GetCaptureRecord() : nullptr;
    // Called for empty reads too, so the receiver also learns of polls that brought nothing.
    const eReplyEvent event = m_Receiver->Poll(buffer, n, record);
    switch (event) {
    case eReplyEvent::Data:
    case eReplyEvent::Discarded:
        m_StatusId = IDS_READING;
        m_PercentText = m_Receiver->GetPercentText();
        break;
    case eReplyEvent::Invalid:
        m_PercentText = "0%";
        m_StatusId = IDS_ERROR_IMAGER_DATA;
        break;
    case eReplyEvent::NoRecord:
        m_PercentText = "0%";
        m_StatusId = IDS_NO_DATA_SET;
        break;
    case eReplyEvent::Refused:
        m_PercentText = "0%";
        m_StatusId = IDS_ERROR_BUILDING_SNAPSHOT;
        break;
    case eReplyEvent::Loaded:
        m_PercentText = "0%";
        m_StatusId = 0;
        m_pHost->AdoptCapture();
        ++m_ImageCount;
        SaveFiles();
        // Counting and saving come first: with a limit of 10, the tenth image goes through
        // SaveFiles before the run stops.
        if (m_Settings.limitOn && m_ImageCount >= static_cast<std::uint32_t>(m_Settings.limit))
            Stop();
        else
            ResetReceive();
        break;
    case eReplyEvent::Quiet:
        break;
    }
}

void cSequenceRecorder::SaveFiles() {
    m_LastName.clear();
    if (!m_Settings.saveImages && !m_Settings.saveExcel) return;
    // Nothing here interrupts the run: a file that cannot be written is skipped, named on the status line,
    // and the run goes on.
    const std::filesystem::path folder(m_Settings.folder);
    try {
        const std::time_t now = Now();
        std::tm local{};
        localtime_r(&now, &local);
        // One name serves both files, so the .dez and .csv of a snapshot differ only in their
        // extension.
        m_LastName = UniqueSnapshotName(folder, SnapshotBaseName(local));
    } catch (...) {
        // Without a name there is no file to report, so the folder stands in for it.
        m_UnsavedFile = folder.string();
        return;
    }
    if (m_Settings.saveImages) {
        const std::string path = (folder / (m_LastName + ".dez")).string();
        bool saved = false;
        try {
            cDEZ* record = m_pHost->GetCaptureRecord();
            saved = record && record->SaveFile(path);
        } catch (...) {
        }
        // Covers a missing record, a false result and an exception alike, since saved starts out
        // false.
        if (!saved) m_UnsavedFile = path;
    }
    if (m_Settings.saveExcel) {
        const std::string path = (folder / (m_LastName + ".csv")).string();
        try {
            m_pHost->WriteCaptureCsv(path);
        } catch (...) {
            // Overwrites a .dez failure from the same snapshot: the last file that failed is the
            // one named, and a later success does not clear it.
            m_UnsavedFile = path;
        }
    }
}
