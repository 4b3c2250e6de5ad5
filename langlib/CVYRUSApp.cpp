// The language library's only code: its application object, constructed when the library is loaded
// and destroyed when it is unloaded. It initialises itself and nothing else; the library exports no
// function (built with hidden visibility) and carries its resources in a read-only section.

namespace {

class CVYRUSApp {
public:
    CVYRUSApp() { m_Initialised = InitInstance(); }
    CVYRUSApp(const CVYRUSApp&) = delete;
    CVYRUSApp& operator=(const CVYRUSApp&) = delete;
    ~CVYRUSApp() { ExitInstance(); }

    bool InitInstance() { return true; }
    void ExitInstance() { m_Initialised = false; }

private:
    bool m_Initialised = false;
};

CVYRUSApp theApp;

} // namespace
