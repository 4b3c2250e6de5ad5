// Our resource compiler: reads a resource script in a subset of the classic syntax and produces the
// module's resources (sys/resources.h).
//
// Preprocessor: #include "file" (relative to the including file, then the include folders), object-like
// #define and #undef, #if / #ifdef / #ifndef / #elif / #else / #endif, #pragma (ignored); // and /* */
// comments. The usual window, dialog, control and version constants are predefined.
// Statements: STRINGTABLE; LANGUAGE (ignored); and "id TYPE" for MENU (POPUP, MENUITEM with GRAYED,
// INACTIVE, CHECKED, MENUBARBREAK, MENUBREAK, HELP, MENUITEM SEPARATOR), DIALOG / DIALOGEX (STYLE,
// EXSTYLE, CAPTION, FONT, CLASS, MENU and the controls LTEXT, RTEXT, CTEXT, PUSHBUTTON, DEFPUSHBUTTON,
// CHECKBOX, AUTOCHECKBOX, RADIOBUTTON, AUTORADIOBUTTON, STATE3, AUTO3STATE, GROUPBOX, PUSHBOX,
// EDITTEXT, COMBOBOX, LISTBOX, SCROLLBAR, ICON, CONTROL), ICON / BITMAP / CURSOR "file" (relative
// to the script), TOOLBAR and VERSIONINFO. Resource ids are numbers or names defined as numbers.
// Texts are UTF-8.
#pragma once

#include "sys/resources.h"

#include <map>
#include <string>
#include <vector>

class cResourceCompiler {
public:
    void AddIncludeFolder(std::string folder) { m_IncludeFolders.push_back(std::move(folder)); }
    // Defines NAME as the tokens of value (e.g. "1", "\"USA\"") before the script is read.
    void Define(const std::string& name, const std::string& value);

    // Compiles a script file. False with "file:line: message" in error.
    bool CompileFile(const std::string& path, S_ResourceData& out, std::string& error);
    // Compiles script text; file names in it are relative to folder.
    bool CompileText(const std::string& text, const std::string& name, const std::string& folder,
                     S_ResourceData& out, std::string& error);

    // Every file read by the last compile (scripts, headers, pictures), for a dependency file.
    const std::vector<std::string>& Dependencies() const { return m_Dependencies; }

private:
    std::vector<std::string> m_IncludeFolders;
    std::vector<std::pair<std::string, std::string>> m_CommandLineDefines;
    std::vector<std::string> m_Dependencies;
};
