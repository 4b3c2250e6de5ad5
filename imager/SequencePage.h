// "Sequence", the fifth Options page: records a timed sequence of snapshots from the imager on its own
// port. The rules and the run live in cSequenceRecorder; the page reads its controls at Start, forwards its
// buttons and its two timers, and shows the run's state. The document is reached through cCaptureHost.
#pragma once

#include "ColourEdit.h"
#include "CommsPort.h"
#include "SequenceRecorder.h"
#include "ui/ctl_datetime.h"
#include "ui/ctl_progress.h"
#include "ui/propsheet.h"

#include <functional>
#include <memory>

class cSequencePage : public CPropertyPage {
public:
    enum { IDD = 106 };
    static constexpr UINT kTitleId = 14;
    static constexpr UINT_PTR ID_TIMER_SEQUENCE_READ = 4422;
    static constexpr UINT_PTR ID_TIMER_SEQUENCE_CAPTURE = 2222;
    // Controls
    static constexpr int kPortLabelId = 2000, kPortNameId = 2043, kChangeId = 2044, kPortStatusId = 2045;
    static constexpr int kDelayLabelId = 2055, kDelayMinutesId = 2048, kDelayMinutesSpinId = 2049;
    static constexpr int kDelaySecondsId = 2050, kDelaySecondsSpinId = 2051;
    static constexpr int kPeriodCheckId = 2030, kPeriodHoursId = 2031, kPeriodHoursSpinId = 2032;
    static constexpr int kPeriodMinutesId = 2033, kPeriodMinutesSpinId = 2034;
    static constexpr int kPeriodSecondsId = 2035, kPeriodSecondsSpinId = 2036;
    static constexpr int kStartCheckId = 2047, kStartPickerId = 2046, kStopCheckId = 2054,
                         kStopPickerId = 2053;
    static constexpr int kLimitCheckId = 2037, kLimitId = 2038, kLimitSpinId = 2039;
    static constexpr int kFolderLabelId = 2056, kFolderId = 2040, kSaveImagesId = 2052, kSaveExcelId = 2057;
    static constexpr int kBrowseId = 1047, kStatusId = 2042, kProgressId = 2041, kPercentId = 1048;
    static constexpr int kCountId = 1049, kStartStopId = 1045;

    // port: a port put in by tests (the page's own otherwise); clock: local time in whole seconds.
    explicit cSequencePage(iCommsPort* port = nullptr, cSequenceRecorder::Clock clock = {});
    ~cSequencePage() override;

    // The document recorded into (shared with the other pages' SetDocument by the view).
    void SetDocument(cCaptureHost* host);
    void Refresh() {}

    const cSequenceRecorder& GetRecorder() const { return *m_pRecorder; }

    // The page's own port record; the document's is not touched.
    S_PortInfo m_PortInfo;
    CString m_Folder;
    // What tests put in place of the port dialog and the folder chooser (TRUE: a folder was chosen).
    std::function<void(S_PortInfo&)> m_CommsDialogRunner;
    std::function<BOOL(CString&)> m_FolderChooser;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnDestroy();

    void OnBnClickedStartStop();
    // Start: the typed value, the checks, the document's save question, then the run.
    void StartRecording();
    // The settings as the controls hold them.
    S_SequenceSettings ReadSettings() const;
    // Writes Start's corrections back into the fields; true, after the refusal's message, when the start was
    // refused.
    bool Refused(eStartRefusal refusal, const S_SequenceSettings& corrected);
    void StopRecording();
    void OnTimer(UINT_PTR nIDEvent);
    void OnBnClickedChangePort();
    void OnBnClickedBrowse();
    void OnDeltaposDelayMinutes(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeltaposDelaySeconds(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeltaposPeriodHours(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeltaposPeriodMinutes(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeltaposPeriodSeconds(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDeltaposImageLimit(NMHDR* pNMHDR, LRESULT* pResult);

    void EnableControls(BOOL enable);
    void ShowPortStatus(int status);
    // Status line, percentage, progress, count, port status and the Start/Stop state after the run moved.
    void ShowRunState();
    int ReadField(int id) const;
    void WriteField(int id, int value);
    std::time_t PickerTime(const CDateTimeCtrl& picker) const;

    std::unique_ptr<cCommsPort> m_pOwnPort;
    std::unique_ptr<cSequenceRecorder> m_pRecorder;
    cCaptureHost* m_pHost = nullptr;
    CProgressCtrl m_Progress;
    cColourEdit m_PortStatus;
    CDateTimeCtrl m_StartPicker;
    CDateTimeCtrl m_StopPicker;
    int m_ShownPortStatus = -1;
    bool m_ShownIdle = true;
    bool m_bStarting = false; // Start's question is up

    DECLARE_MESSAGE_MAP()
};
