// The timed recording behind the Sequence page, without windows: Start's checks, the capture tick, the
// receive poll, adoption and the files of each snapshot, Stop. The page forwards its buttons and two timers
// here and shows the state; the port, the clock and the document come from outside, so tests run it on
// fakes.
#pragma once

#include "CaptureHost.h"
#include "CommsPort.h"
#include "SequenceRules.h"
#include "SnapshotReply.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>

// The page's settings as its controls hold them; Start writes its corrections back.
struct S_SequenceSettings {
    S_DelayFields delay;
    bool periodOn = false;
    int periodHours = 0, periodMinutes = 1, periodSeconds = 0;
    bool startTimeOn = false;
    std::time_t startTime = 0;
    bool stopTimeOn = false;
    std::time_t stopTime = 0;
    bool limitOn = false;
    int limit = 10;
    bool saveImages = false;
    bool saveExcel = false;
    std::string folder;
};

class cSequenceRecorder {
public:
    using Clock = std::function<std::time_t()>;

    // Port states as the page shows them.
    static constexpr int kPortNone = 0;
    static constexpr int kPortOpen = 1;
    static constexpr int kPortError = 2;
    // The status of a run that lost a capture's file: the framework's "Cannot save the file %s.", shown with
    // GetUnsavedFile.
    static constexpr unsigned kSaveFailedStatus = 0xF001;

    // clock: local wall-clock time in whole seconds (time(nullptr) when empty).
    cSequenceRecorder(iCommsPort& port, Clock clock = {});
    ~cSequenceRecorder();

    void SetHost(cCaptureHost* host) { m_pHost = host; }

    // Start's checks alone, nothing started: the refusal, or None when Start would start. The delay and
    // image limit corrections stay in the settings either way once the port check has passed.
    eStartRefusal Check(const std::wstring& portName, S_SequenceSettings& settings) const;
    // Checks and starts a run on the port of that name; the refusal when it does not start (the corrections
    // as Check makes them).
    eStartRefusal Start(const std::wstring& portName, S_SequenceSettings& settings);
    void Stop();
    // The capture tick (every GetDelayMs while recording).
    void OnCaptureTick();
    // The receive poll (every 200 ms, recording or not).
    void OnPoll();

    bool IsIdle() const { return m_Idle; }
    unsigned GetDelayMs() const { return m_DelayMs; }
    std::uint32_t GetImageCount() const { return m_ImageCount; }
    int GetPortStatus() const { return m_PortStatus; }
    // String id of the status line, 0 for an empty line. Once a file of the run could not be written, the
    // line says so (kSaveFailedStatus) where it would otherwise be empty or say that a snapshot is requested,
    // until the next Start: an unattended run must not lose its captures unseen.
    unsigned GetStatusId() const;
    // The last file of the run that could not be written (a folder when no name could be found in it);
    // empty when none failed.
    const std::string& GetUnsavedFile() const { return m_UnsavedFile; }
    const std::string& GetPercentText() const { return m_PercentText; }
    int GetProgressPos() const { return m_Receiver->GetProgressPos(); }
    const cReplyReceiver& GetReceiver() const { return *m_Receiver; }
    // Base names of the files written for the last snapshot (empty when none were asked for).
    const std::string& GetLastName() const { return m_LastName; }

private:
    void RequestSnapshot();
    void ResetReceive();
    void ClosePort();
    void SaveFiles();
    std::time_t Now() const;

    iCommsPort& m_Port;
    Clock m_Clock;
    cCaptureHost* m_pHost = nullptr;
    std::unique_ptr<cReplyReceiver> m_Receiver;
    S_SequenceSettings m_Settings;
    CString m_DevicePath;
    bool m_Idle = true;
    bool m_FirstRequestPending = true;
    bool m_InHandler = false; // the timers never run into each other's work
    std::uint32_t m_ImageCount = 0;
    std::uint32_t m_PeriodSeconds = 0;
    std::time_t m_StartTime = 0;
    unsigned m_DelayMs = kMinCaptureDelayMs;
    int m_PortStatus = kPortNone;
    unsigned m_StatusId = 0;
    std::string m_PercentText = "0%";
    std::string m_LastName;
    std::string m_UnsavedFile;
};
