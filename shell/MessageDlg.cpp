#include "MessageDlg.h"

#include "ZidoredApp.h"
#include "resource.h"

#include <algorithm>

BEGIN_MESSAGE_MAP(cMessageDlg, CDialog)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
ON_BN_CLICKED(IDNO, OnBnClickedNo)
ON_BN_CLICKED(IDYES, OnBnClickedYes)
END_MESSAGE_MAP()

cMessageDlg::cMessageDlg(const CString& text, const CString& caption, int buttons, int icon, CWnd* pParent)
    : CDialog(IDD_MESSAGE, pParent), m_Text(text), m_Caption(caption), m_Type(buttons), m_IconType(icon) {
    if (CZidoredApp* app = GetZidoredApp(); app && app->m_UseLanguage) app->UseProgramResources();
}

std::vector<int> cMessageDlg::ButtonsOf(int buttons) {
    switch (buttons) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    default:
        return {IDOK};
    }
}

LPCTSTR cMessageDlg::IconOf(int icon) {
    switch (icon) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return IDI_EXCLAMATION;
    }
}

std::wstring cMessageDlg::WrapText(std::wstring_view text, int width,
                                   const std::function<int(std::wstring_view)>& measure) {
    std::wstring out;
    // Greedy filling of one paragraph (a run without line feeds).
    auto wrapParagraph = [&](std::wstring_view para) {
        std::wstring line;
        auto flush = [&] {
            while (!line.empty() && line.back() == L' ') line.pop_back();
            out += line;
            out += L'\n';
            line.clear();
        };
        std::size_t pos = 0;
        while (pos < para.size()) {
            // The next word with the blanks before it.
            std::size_t wordStart = para.find_first_not_of(L' ', pos);
            if (wordStart == std::wstring_view::npos) break;
            std::size_t wordEnd = para.find(L' ', wordStart);
            if (wordEnd == std::wstring_view::npos) wordEnd = para.size();
            const std::wstring_view blanks = para.substr(pos, wordStart - pos);
            std::wstring_view word = para.substr(wordStart, wordEnd - wordStart);
            pos = wordEnd;
            if (!line.empty() && measure(line + std::wstring(blanks) + std::wstring(word)) <= width) {
                line.append(blanks).append(word);
                continue;
            }
            if (!line.empty()) flush();
            // A word wider than the field is cut: after the last separator that fits, else at the
            // last character that fits (at least one per line).
            while (measure(word) > width && word.size() > 1) {
                std::size_t fit = 1;
                while (fit < word.size() && measure(word.substr(0, fit + 1)) <= width) ++fit;
                const std::size_t sep = word.substr(0, fit).find_last_of(L"/\\");
                const std::size_t cut = sep != std::wstring_view::npos && sep > 0 ? sep + 1 : fit;
                line.assign(word.substr(0, cut));
                flush();
                word.remove_prefix(cut);
            }
            line.assign(word);
        }
        flush();
    };
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find(L'\n', start);
        std::wstring_view para = text.substr(start, lf == std::wstring_view::npos ? text.npos : lf - start);
        if (!para.empty() && para.back() == L'\r') para.remove_suffix(1);
        wrapParagraph(para);
        if (lf == std::wstring_view::npos) break;
        start = lf + 1;
    }
    out.pop_back(); // the last paragraph's line feed
    return out;
}

void cMessageDlg::FitText() {
    CWnd* field = GetDlgItem(IDC_MESSAGE_TEXT);
    if (!field) return;
    CRect rc;
    field->GetWindowRect(&rc);
    ScreenToClient(&rc);
    CClientDC dc(field);
    CGdiObject* previous = nullptr;
    if (auto font = reinterpret_cast<HFONT>(field->SendMessage(WM_GETFONT)))
        previous = CGdiObject::FromHandle(dc.SelectObject(font));
    const std::wstring wrapped = WrapText(m_Text.str(), rc.Width(), [&](std::wstring_view s) {
        return static_cast<int>(dc.GetTextExtent(s).cx);
    });
    const int lines = 1 + static_cast<int>(std::count(wrapped.begin(), wrapped.end(), L'\n'));
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    if (previous) dc.SelectObject(previous);
    field->SetWindowText(wrapped.c_str());
    const int grow = std::max(0, lines * static_cast<int>(tm.tmHeight) - rc.Height());
    if (grow == 0) return;
    field->MoveWindow(rc.left, rc.top, rc.Width(), rc.Height() + grow);
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO})
        if (CWnd* button = GetDlgItem(id)) {
            CRect b;
            button->GetWindowRect(&b);
            ScreenToClient(&b);
            button->MoveWindow(b.left, b.top + grow, b.Width(), b.Height());
        }
    CRect box;
    GetWindowRect(&box);
    MoveWindow(box.left, box.top - grow / 2, box.Width(), box.Height() + grow);
}

void cMessageDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MESSAGE_ICON, m_IconCtrl);
}

BOOL cMessageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CZidoredApp* app = GetZidoredApp();
    if (app && app->m_UseLanguage) app->UseLanguageResources();
    SetWindowText(m_Caption);
    SetDlgItemText(IDC_MESSAGE_TEXT, m_Text);
    FitText();
    for (int id : ButtonsOf(m_Type))
        if (CWnd* button = GetDlgItem(id)) button->ShowWindow(SW_SHOW);
    m_hIcon = LoadIcon(nullptr, IconOf(m_IconType));
    if (m_hIcon && m_IconCtrl.m_hWnd)
        m_IconCtrl.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);
    if (app) {
        SetDlgItemText(IDOK, app->GetResourceString(IDS_BUTTON_OK));
        SetDlgItemText(IDCANCEL, app->GetResourceString(IDS_BUTTON_CANCEL));
        SetDlgItemText(IDYES, app->GetResourceString(IDS_BUTTON_YES));
        SetDlgItemText(IDNO, app->GetResourceString(IDS_BUTTON_NO));
    }
    return TRUE;
}

void cMessageDlg::Answer(int result) {
    m_Result = result;
    OnOK();
}

void cMessageDlg::OnBnClickedOk() {
    Answer(IDOK);
}

void cMessageDlg::OnBnClickedCancel() {
    Answer(IDCANCEL);
}

void cMessageDlg::OnBnClickedNo() {
    Answer(IDNO);
}

void cMessageDlg::OnBnClickedYes() {
    Answer(IDYES);
}
