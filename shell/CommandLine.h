// The program's command line and the names File Open turns into snapshot names.
#pragma once

#include <string>
#include <vector>

struct S_CommandLine {
    std::string fileName;              // empty: start with a new document
    std::vector<std::string> warnings; // one line per ignored option, for standard error
};

// The arguments after the program's name (the windowing system's own options already removed). The
// first argument not starting with '-' is the file, as is any argument after "--"; arguments starting
// with '/' are paths. The print, DDE, OLE and registration options of the original program do nothing
// here and are ignored with a warning, as are unknown options and further file names.
S_CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A chosen picture name turned into the snapshot's name: the suffix of the file-name part (after its
// last '.') becomes "dez"; a name without a suffix gets ".dez". Folders are never touched.
std::string DezPathName(const std::string& path);

// The file to open for a snapshot name: the name itself when it exists, else the one file in its folder
// whose name matches it ignoring ASCII case (first in name order when several do), else the name
// unchanged (the open then reports it missing).
std::string FindDezFile(const std::string& path);
