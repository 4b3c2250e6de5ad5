// What the imager link needs of the document it records into: the snapshot record a reply is loaded into,
// adopting that snapshot as a new capture, the comma-separated export, and the document's own save question
// before a recording starts. The document implements it; imager/ never sees the document's own class.
#pragma once

#include <string>

class cDEZ;

class cCaptureHost {
public:
    virtual ~cCaptureHost() = default;
    virtual cDEZ* GetCaptureRecord() = 0;
    // The record was just loaded: it becomes the document's snapshot, "New Capture.DEZ", modified.
    virtual void AdoptCapture() = 0;
    // Writes the temperatures of the record as comma-separated text; raises on a write error.
    virtual void WriteCaptureCsv(const std::string& path) = 0;
    // Takes the value still being typed into an Options page, as a command does before it acts; false when
    // the page refused it (its message shown once).
    virtual bool TakeTypedValue() = 0;
    // The document's "Save changes to ...?" when it is modified: Yes saves, No goes on; false for Cancel or
    // a save that failed or was cancelled.
    virtual bool SaveModified() = 0;
};
