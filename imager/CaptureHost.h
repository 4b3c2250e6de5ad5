// What the imager link needs of the document it records into: the snapshot record a reply is loaded into,
// adopting that snapshot as a new capture, and the comma-separated export. The document implements it;
// imager/ never sees the document's own class.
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
};
