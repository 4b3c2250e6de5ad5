/*
 * Compiles resource script text into an S_ResourceData, reporting the first error as a message
 * with file and line. cPreprocessor strips comments, has cLexer turn each line into tokens,
 * follows directives and expands macros into one flat token list. cParser then walks that list
 * statement by statement and fills the output maps, lending its position to cExpression wherever a
 * number is due. The list must end in an End token, because both the parser and the expression
 * reader rely on it to stop. Errors travel as a thrown cCompileError up to CompileText, which
 * clears the output and returns false. Command line macros are read after the predefined text and
 * before the script, so each stage can redefine what came earlier.
 */
#include "rc_compiler.h"

#include "rc_prelude.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Counts nested Text calls, the outermost script being the first. Fifteen levels of #include below
// it still pass and the next one throws, which also ends a file that includes itself.
constexpr int kMaxIncludeDepth = 16;
// Compared with a depth that starts at 0 for the token in the source, so "#define A A" is replaced
// 33 times and then reported instead of recursing without end.
constexpr int kMaxExpansionDepth = 32;

enum class Tok { Ident, Number, String, Punct, End };

// The position travels with each token because the parser runs after all files have been merged
// into one list and could not tell otherwise where a token came from. The file name is held by a
// shared pointer, so the tokens of a file share one string.
struct S_Token {
    Tok kind = Tok::End;
    std::string text; // identifier, punctuator or decoded string
    std::int64_t value = 0;
    std::shared_ptr<const std::string> file;
    int line = 0;
    std::string folder; // folder of the file the token comes from
    bool glued = false; // no blank before it on its line
};

// Thrown through every layer of the compiler and caught in CompileText. It is not derived from
// std::exception, so a handler for that type would not see it.
struct cCompileError {
    std::string message;
};

// Builds the message as "file:line: text". A token without a file is reported as "<input>". Being
// noreturn, it may end functions that return a value, as in Primary and Control.
[[noreturn]] void Throw(const S_Token& at, const std::string& message) {
    throw cCompileError{(at.file ? *at.file : std::string("<input>")) + ":" + std::to_string(at.line) + ": " +
                        message};
}

// The cast to unsigned char matters: std::toupper is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Only the token is converted, so word must be given in upper case. Script keywords thereby match
// in any case, while macro names stay case-sensitive.
bool IsKeyword(const S_Token& t, const char* word) {
    return t.kind == Tok::Ident && Upper(t.text) == word;
}

// Compares the whole punctuator, so asking for "|" does not match the token "||", nor "<" the
// token "<<".
bool IsPunct(const S_Token& t, const char* p) {
    return t.kind == Tok::Punct && t.text == p;
}

// ---------------------------------------------------------------------------------------------------------
// Lexing

// Blanks out comments, keeping newlines and string literals.
std::string StripComments(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (c == '"') {
            out += c;
            ++i;
            while (i < in.size() && in[i] != '\n') {
                // A backslash and the character after it are copied as a pair. Otherwise the quote
                // in \" would seem to close the literal, and text after it could be cut off as a
                // comment.
                if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] != '\n') {
                    out += in[i];
                    out += in[i + 1];
                    i += 2;
                } else if (in[i] == '"' && i + 1 < in.size() && in[i + 1] == '"') {
                    // A doubled quote stands for one quote inside the literal, so it must not end
                    // the loop. Both characters are kept because cLexer::String does the decoding.
                    out += "\"\"";
                    i += 2;
                } else if (in[i] == '"') {
                    out += '"';
                    ++i;
                    break;
                } else {
                    out += in[i++];
                }
            }
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '/') {
            while (i < in.size() && in[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < in.size() && in[i + 1] == '*') {
            i += 2;
            while (i < in.size() && !(in[i] == '*' && i + 1 < in.size() && in[i + 1] == '/')) {
                // Newlines inside a block comment survive, since Text counts lines on the stripped
                // text and error positions would shift without them.
                if (in[i] == '\n') out += '\n';
                ++i;
            }
            i = std::min(in.size(), i + 2);
            out += ' ';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Turns single lines into tokens and stamps them with the file and folder given at construction.
// It keeps no state between lines, so a literal or token cannot span two of them.
class cLexer {
public:
    cLexer(std::shared_ptr<const std::string> file, std::string folder)
        : m_File(std::move(file)), m_Folder(std::move(folder)) {}

    // Expects text without comments and without the line ending. The caller passes the line
    // number, which for a continued directive is the line it starts on.
    std::vector<S_Token> Line(std::string_view s, int line) {
        std::vector<S_Token> out;
        std::size_t i = 0;
        auto make = [&](Tok kind) {
            S_Token t;
            t.kind = kind;
            t.file = m_File;
            t.line = line;
            t.folder = m_Folder;
            // Directive needs this for the '(' after a macro name. Punctuators are made before i
            // moves on, so s[i - 1] is the character in front: in "X(1)" it is 'X' and the flag is
            // set, in "X (1)" it is a blank and the flag stays clear.
            t.glued = i > 0 && !std::isspace(static_cast<unsigned char>(s[i - 1]));
            return t;
        };
        while (i < s.size()) {
            const char c = s[i];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
            } else if (c == '"' || (c == 'L' && i + 1 < s.size() && s[i + 1] == '"')) {
                // The L prefix is dropped, so L"abc" and "abc" give the same token. This case has
                // to come before the identifier case, which would otherwise read the L as a name.
                if (c == 'L') ++i;
                S_Token t = make(Tok::String);
                t.text = String(s, i, t);
                // Adjacent literals join.
                if (!out.empty() && out.back().kind == Tok::String)
                    out.back().text += t.text;
                else
                    out.push_back(std::move(t));
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                const std::size_t start = i;
                while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) ++i;
                S_Token t = make(Tok::Ident);
                t.text = std::string(s.substr(start, i - start));
                out.push_back(std::move(t));
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                // Takes the whole run of letters and digits, so hex digits and suffixes are
                // included. Something like 12abc also arrives as one piece and is rejected by
                // Number rather than split in two.
                const std::size_t start = i;
                while (i < s.size() && std::isalnum(static_cast<unsigned char>(s[i]))) ++i;
                S_Token t = make(Tok::Number);
                t.text = std::string(s.substr(start, i - start));
                t.value = Number(t.text, t);
                out.push_back(std::move(t));
            } else {
                // Two-character operators win over their first character, so "<=" never becomes
                // "<" and "=". Any other character turns into a one-character punctuator, and it
                // is left to the expression reader or parser to refuse it.
                static const char* const kTwo[] = {"==", "!=", "<=", ">=", "&&", "||", "<<", ">>"};
                S_Token t = make(Tok::Punct);
                t.text = std::string(1, c);
                for (const char* two : kTwo)
                    if (s.substr(i, 2) == two) t.text = two;
                i += t.text.size();
                out.push_back(std::move(t));
            }
        }
        return out;
    }

private:
    // Drops trailing L and U suffixes, then picks the base from the prefix as in C: 0x1F is 31,
    // 010 is 8, and a lone 0 stays decimal.
    static std::int64_t Number(const std::string& text, const S_Token& at) {
        std::string digits = text;
        while (!digits.empty() && (std::toupper(static_cast<unsigned char>(digits.back())) == 'L' ||
                                   std::toupper(static_cast<unsigned char>(digits.back())) == 'U'))
            digits.pop_back();
        int base = 10;
        std::size_t start = 0;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            start = 2;
        } else if (digits.size() > 1 && digits[0] == '0') {
            base = 8;
            start = 1;
        }
        if (start >= digits.size()) Throw(at, "bad number '" + text + "'");
        std::uint64_t v = 0;
        for (std::size_t k = start; k < digits.size(); ++k) {
            // Letters count from 10 in every base and are then refused by d >= base, so 09 fails
            // as octal and 12abc fails as decimal.
            const int d = std::isdigit(static_cast<unsigned char>(digits[k]))
                              ? digits[k] - '0'
                              : std::toupper(static_cast<unsigned char>(digits[k])) - 'A' + 10;
            // The bound on v is checked before multiplying. It leaves v far below the 64-bit
            // limit, so a very long digit string ends in an error instead of wrapping round to a
            // small value.
            if (d < 0 || d >= base || v > (0xFFFFFFFFull * 16)) Throw(at, "bad number '" + text + "'");
            v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
        }
        if (v > 0xFFFFFFFFull) Throw(at, "number out of range '" + text + "'");
        return static_cast<std::int64_t>(v);
    }

    // Decodes one literal. On entry i is at the opening quote; on return it is just past the
    // closing one. The token is passed only to give errors a position.
    static std::string String(std::string_view s, std::size_t& i, const S_Token& at) {
        std::string out;
        ++i; // opening quote
        while (true) {
            if (i >= s.size()) Throw(at, "unterminated string");
            const char c = s[i];
            if (c == '"') {
                // Two quotes in a row yield one and the literal goes on, so "a""b" decodes to a"b.
                // Literals separated by a blank, as in "a" "b", are two and are joined by Line
                // into ab.
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    out += '"';
                    i += 2;
                    continue;
                }
                ++i;
                return out;
            }
            if (c != '\\') {
                out += c;
                ++i;
                continue;
            }
            if (++i >= s.size()) Throw(at, "unterminated string");
            const char e = s[i++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case '\'':
                out += '\'';
                break;
            case '?':
                out += '?';
                break;
            case 'x': {
                int v = 0, n = 0;
                // Reads at most two hex digits, so the value fits a byte and \x414 gives 'A'
                // followed by the character 4. The digits are upper-cased first, so one
                // subtraction serves both cases of letter.
                while (n < 2 && i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i]))) {
                    const char h = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i++])));
                    v = v * 16 + (h <= '9' ? h - '0' : h - 'A' + 10);
                    ++n;
                }
                if (n == 0) Throw(at, "bad \\x escape");
                out += static_cast<char>(v);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Reads up to three octal digits, the first being e. Three digits can reach
                    // 511, so \400 (256) is refused while \377 (255) is the largest that fits. \0
                    // puts a zero byte into the string, which std::string carries along.
                    int v = e - '0', n = 1;
                    while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7')
                        v = v * 8 + (s[i++] - '0'), ++n;
                    if (v > 0xFF) Throw(at, "bad octal escape");
                    out += static_cast<char>(v);
                } else {
                    Throw(at, std::string("unknown escape \\") + e);
                }
            }
        }
    }

    std::shared_ptr<const std::string> m_File;
    std::string m_Folder;
};

// ---------------------------------------------------------------------------------------------------------
// Expressions over a token list

class cExpression {
public:
    // allowUndefined: an unknown name counts 0 and "defined" works (#if); otherwise a name is an error.
    cExpression(const std::vector<S_Token>& t, std::size_t& pos, bool allowUndefined,
                const std::map<std::string, std::vector<S_Token>>* defines = nullptr)
        : m_T(t), m_Pos(pos), m_AllowUndefined(allowUndefined), m_Defines(defines) {}

    // Each level below calls the next tighter one for its operands, which yields C precedence. In
    // 4 | 2 + 1 << 1 the sum is 3, shifted it is 6, and the result is 4 | 6 = 6.
    std::int64_t Parse() { return LogicalOr(); }
    // One term of a style: everything but '|' at the top level.
    std::int64_t Term() { return Xor(); }

private:
    // There is no bounds check. The list must end in an End token; since the methods here only
    // step over tokens they have recognised as something else, m_Pos cannot pass it.
    const S_Token& Peek() const { return m_T[m_Pos]; }
    bool Accept(const char* p) {
        if (IsPunct(Peek(), p)) {
            ++m_Pos;
            return true;
        }
        return false;
    }
    std::int64_t LogicalOr() {
        std::int64_t v = LogicalAnd();
        while (Accept("||")) {
            // The right operand is always evaluated, even when the left one already decides the
            // result, because evaluating it is what moves m_Pos past its tokens. LogicalAnd does
            // the same.
            const std::int64_t r = LogicalAnd();
            v = (v || r) ? 1 : 0;
        }
        return v;
    }
    std::int64_t LogicalAnd() {
        std::int64_t v = Or();
        while (Accept("&&")) {
            const std::int64_t r = Or();
            v = (v && r) ? 1 : 0;
        }
        return v;
    }
    std::int64_t Or() {
        std::int64_t v = Xor();
        while (Accept("|")) v |= Xor();
        return v;
    }
    std::int64_t Xor() {
        std::int64_t v = And();
        while (Accept("^")) v ^= And();
        return v;
    }
    std::int64_t And() {
        std::int64_t v = Equality();
        while (Accept("&")) v &= Equality();
        return v;
    }
    std::int64_t Equality() {
        std::int64_t v = Relational();
        // Looping instead of recursing on the right makes the operators group from the left: 3 ==
        // 3 == 1 is (3 == 3) == 1, which gives 1. The levels below follow the same pattern.
        while (true) {
            if (Accept("=="))
                v = v == Relational();
            else if (Accept("!="))
                v = v != Relational();
            else
                return v;
        }
    }
    std::int64_t Relational() {
        std::int64_t v = Shift();
        while (true) {
            if (Accept("<="))
                v = v <= Shift();
            else if (Accept(">="))
                v = v >= Shift();
            else if (Accept("<"))
                v = v < Shift();
            else if (Accept(">"))
                v = v > Shift();
            else
                return v;
        }
    }
    std::int64_t Shift() {
        std::int64_t v = Additive();
        // The count is masked to 0..63, because shifting a 64-bit value by 64 or more is
        // undefined. The left shift goes through an unsigned type so that a set sign bit is no
        // problem.
        while (true) {
            if (Accept("<<"))
                v = static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << (Additive() & 63));
            else if (Accept(">>"))
                v >>= (Additive() & 63);
            else
                return v;
        }
    }
    std::int64_t Additive() {
        std::int64_t v = Multiplicative();
        while (true) {
            if (Accept("+"))
                v = Wrap(v + Multiplicative());
            else if (Accept("-"))
                v = Wrap(v - Multiplicative());
            else
                return v;
        }
    }
    std::int64_t Multiplicative() {
        std::int64_t v = Unary();
        while (true) {
            // Bound before Accept moves on, so it still refers to the operator afterwards. It
            // tells '/' from '%' and gives the position for a division by zero.
            const S_Token& at = Peek();
            if (Accept("*")) {
                v = Wrap(v * Unary());
            } else if (Accept("/") || Accept("%")) {
                const bool div = at.text == "/";
                const std::int64_t r = Unary();
                if (r == 0) Throw(at, "division by zero");
                v = div ? v / r : v % r;
            } else {
                return v;
            }
        }
    }
    std::int64_t Unary() {
        // Prefix operators recurse, so they can be stacked, as in -~0: ~0 is -1 and its negation
        // is 1.
        if (Accept("-")) return Wrap(-Unary());
        if (Accept("+")) return Unary();
        if (Accept("~")) return Wrap(~Unary());
        if (Accept("!")) return Unary() ? 0 : 1;
        return Primary();
    }
    std::int64_t Primary() {
        const S_Token& t = Peek();
        if (t.kind == Tok::Number) {
            ++m_Pos;
            return t.value;
        }
        if (Accept("(")) {
            // Parentheses restart at the loosest level. A '|' inside them therefore belongs to the
            // expression even when the caller asked for a Term.
            const std::int64_t v = LogicalOr();
            if (!Accept(")")) Throw(Peek(), "')' expected");
            return v;
        }
        if (t.kind == Tok::Ident && m_AllowUndefined) {
            ++m_Pos;
            if (t.text == "defined") {
                // Both "defined X" and "defined(X)" are accepted. The name is looked up as
                // written, which works only because Condition copies it without replacing it
                // first.
                const bool paren = Accept("(");
                const S_Token& name = Peek();
                if (name.kind != Tok::Ident) Throw(name, "name expected after 'defined'");
                ++m_Pos;
                if (paren && !Accept(")")) Throw(Peek(), "')' expected");
                return m_Defines && m_Defines->count(name.text) ? 1 : 0;
            }
            return 0;
        }
        if (t.kind == Tok::Ident) Throw(t, "'" + t.text + "' is not defined as a number");
        if (t.kind == Tok::End) Throw(t, "number expected at end of input");
        Throw(t, "number expected before '" + t.text + "'");
    }
    // Values are 32-bit, as in the classic compiler; keep them signed 64-bit but within 32 bits.
    static std::int64_t Wrap(std::int64_t v) {
        // Keeps the low 32 bits and reads them as signed: 0x7FFFFFFF + 1 becomes -2147483648.
        // cParser::U32 converts such a value back to its unsigned bit pattern.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }

    // The tokens and the position belong to the caller. After Parse or Term, m_Pos stands on the
    // first token that was not part of the expression, and the caller goes on from there.
    const std::vector<S_Token>& m_T;
    std::size_t& m_Pos;
    bool m_AllowUndefined;
    const std::map<std::string, std::vector<S_Token>>* m_Defines;
};

// ---------------------------------------------------------------------------------------------------------
// Preprocessing

class cPreprocessor {
public:
    cPreprocessor(const std::vector<std::string>& includeFolders, std::vector<std::string>& dependencies)
        : m_IncludeFolders(includeFolders), m_Dependencies(dependencies) {}

    // Macros and output persist between calls of Text, so several texts can be fed in sequence as
    // if they were one. A macro with an empty body is still a defined name and expands to nothing.
    std::map<std::string, std::vector<S_Token>> defines;
    std::vector<S_Token> output;

    void File(const std::string& path, const S_Token* from) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (from) Throw(*from, "cannot open '" + path + "'");
            throw cCompileError{"cannot open '" + path + "'"};
        }
        std::stringstream ss;
        ss << in.rdbuf();
        // Recorded once the file has opened and before its text is read, so a file comes before
        // those it includes. A file included twice is listed twice.
        m_Dependencies.push_back(path);
        Text(ss.str(), path, fs::path(path).parent_path().string(), from);
    }

    // Processes one text from start to end; #include comes back here through File. The from token
    // is the #include that led here, or null for a text that CompileText feeds in directly, in
    // which case there is no position to report.
    void Text(const std::string& text, const std::string& name, const std::string& folder,
              const S_Token* from) {
        if (++m_Depth > kMaxIncludeDepth) {
            if (from) Throw(*from, "includes nested too deeply");
            throw cCompileError{"includes nested too deeply"};
        }
        auto file = std::make_shared<const std::string>(name);
        cLexer lexer(file, folder);
        // Comments go before the text is split, because a block comment can span lines.
        const std::string clean = StripComments(text);
        std::vector<S_Conditional> conditionals;
        std::istringstream lines(clean);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            const int first = number;
            // Files are read in binary, so lines may end in a carriage return. It has to go first,
            // or a backslash in front of it would not be seen as the last character.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const std::size_t hash = line.find_first_not_of(" \t");
            if (hash != std::string::npos && line[hash] == '#') {
                std::string next;
                // Only directives are continued by a trailing backslash. The next line is fetched
                // before the backslash is removed, so a backslash on the very last line stays. The
                // offset in hash remains valid because only the tail of the line changes.
                while (!line.empty() && line.back() == '\\' && std::getline(lines, next)) {
                    ++number;
                    line.pop_back();
                    if (!next.empty() && next.back() == '\r') next.pop_back();
                    line += ' ' + next;
                }
                // Directives are passed on even in a branch that is being skipped, because nested
                // #if and #endif must still be counted.
                Directive(lexer.Line(std::string_view(line).substr(hash + 1), first), conditionals, file,
                          first);
                continue;
            }
            // Checked before lexing, so ordinary text in a skipped branch may contain things the
            // lexer would refuse, such as an unterminated string.
            if (!Active(conditionals)) continue;
            for (auto& t : lexer.Line(line, first)) Expand(t, 0, output);
        }
        // The stack is local to this text, so an #if must be closed in the file that opens it and
        // an included file cannot close one of its includer's.
        if (!conditionals.empty()) {
            S_Token at;
            at.file = file;
            at.line = number;
            Throw(at, "#if without #endif");
        }
        // Gives the level back, so texts read one after another do not add up. It is not reached
        // after a throw, when CompileText drops the whole preprocessor.
        --m_Depth;
    }

private:
    struct S_Conditional {
        // For "#if 0", "#elif 1", "#else" inside a live branch, active goes false, true, false and
        // taken goes false, true, true. With parent false no branch becomes active.
        bool active; // this branch is being read
        bool taken;  // some branch of this #if has been read
        bool parent; // the enclosing branch is being read
        bool sawElse = false;
    };

    static bool Active(const std::vector<S_Conditional>& c) { return c.empty() || c.back().active; }

    // Appends t, or its replacement if it names a macro, to out. Replacement tokens are expanded
    // in turn, at the time of use, so a macro may refer to another that is defined after it.
    void Expand(const S_Token& t, int depth, std::vector<S_Token>& out) {
        if (t.kind == Tok::Ident) {
            const auto it = defines.find(t.text);
            if (it != defines.end()) {
                if (depth > kMaxExpansionDepth) Throw(t, "'" + t.text + "' expands into itself");
                for (S_Token r : it->second) {
                    // Replacement tokens take on the position of use. Errors then point at the
                    // line that uses the macro, and a file name coming from a macro is resolved
                    // against the folder of the using file.
                    r.line = t.line;
                    r.file = t.file;
                    r.folder = t.folder;
                    Expand(r, depth + 1, out);
                }
                return;
            }
        }
        out.push_back(t);
    }

    bool Condition(const std::vector<S_Token>& tokens, std::size_t from, const S_Token& at) {
        // "defined X" must see names before they are replaced.
        std::vector<S_Token> expanded;
        for (std::size_t i = from; i < tokens.size(); ++i) {
            if (tokens[i].kind == Tok::Ident && tokens[i].text == "defined") {
                expanded.push_back(tokens[i]);
                // Copies the next three tokens for "(X)" or one for "X" untouched. With FOO
                // defined as 3, "defined(FOO) && FOO > 2" becomes defined(FOO) && 3 > 2 and yields
                // 1; without the copy, defined would be handed the number 3.
                const bool paren = i + 1 < tokens.size() && IsPunct(tokens[i + 1], "(");
                for (std::size_t k = 0; k < (paren ? 3u : 1u) && i + 1 < tokens.size(); ++k)
                    expanded.push_back(tokens[++i]);
                continue;
            }
            Expand(tokens[i], 0, expanded);
        }
        // Reached for a bare #if and also when every macro in the condition expands to nothing.
        if (expanded.empty()) Throw(at, "condition expected");
        S_Token end = at;
        end.kind = Tok::End;
        end.text.clear();
        // cExpression needs this end marker to stop. It also carries the directive's position for
        // errors about a condition that breaks off.
        expanded.push_back(end);
        std::size_t pos = 0;
        const std::int64_t v = cExpression(expanded, pos, true, &defines).Parse();
        // Parse stops quietly at the first token it cannot use, so leftovers as in "#if 1 2" have
        // to be caught here.
        if (expanded[pos].kind != Tok::End)
            Throw(expanded[pos], "unexpected '" + expanded[pos].text + "' in condition");
        return v != 0;
    }

    void Directive(const std::vector<S_Token>& t, std::vector<S_Conditional>& cond,
                   const std::shared_ptr<const std::string>& file, int line) {
        S_Token at;
        at.file = file;
        at.line = line;
        if (t.empty()) return; // a lone '#'
        if (t[0].kind != Tok::Ident) Throw(at, "unknown directive");
        const std::string& name = t[0].text;
        const bool active = Active(cond);
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            bool v = false;
            if (active) {
                if (name == "if") {
                    v = Condition(t, 1, at);
                } else {
                    if (t.size() != 2 || t[1].kind != Tok::Ident) Throw(at, "#" + name + " needs one name");
                    v = defines.count(t[1].text) != 0;
                    if (name == "ifndef") v = !v;
                }
            }
            // An entry is pushed even in a skipped branch, so that the matching #endif has
            // something to pop. There v stays false and the condition is not evaluated.
            cond.push_back({active && v, active && v, active});
        } else if (name == "elif") {
            if (cond.empty() || cond.back().sawElse) Throw(at, "#elif without #if");
            auto& c = cond.back();
            // The order of the tests matters: the condition is evaluated only when the enclosing
            // branch is live and no earlier branch was taken, so an error in a condition that no
            // longer counts is not raised.
            const bool v = c.parent && !c.taken && Condition(t, 1, at);
            c.active = v;
            c.taken = c.taken || v;
        } else if (name == "else") {
            if (cond.empty() || cond.back().sawElse) Throw(at, "#else without #if");
            auto& c = cond.back();
            c.active = c.parent && !c.taken;
            // Together with sawElse this closes the chain: a further #elif or #else before the
            // #endif is an error.
            c.taken = true;
            c.sawElse = true;
        } else if (name == "endif") {
            if (cond.empty()) Throw(at, "#endif without #if");
            cond.pop_back();
        } else if (!active) {
            return;
        } else if (name == "define") {
            if (t.size() < 2 || t[1].kind != Tok::Ident) Throw(at, "#define needs a name");
            // "#define X(a)" is refused, while "#define X (1)" is a plain macro whose body is the
            // three tokens in parentheses. Only the blank before the '(' tells them apart.
            if (t.size() > 2 && IsPunct(t[2], "(") && t[2].glued)
                Throw(at, "function-like macros are not supported");
            // The body is stored unexpanded, and a second definition of a name silently replaces
            // the first.
            defines[t[1].text] = std::vector<S_Token>(t.begin() + 2, t.end());
        } else if (name == "undef") {
            if (t.size() != 2 || t[1].kind != Tok::Ident) Throw(at, "#undef needs one name");
            defines.erase(t[1].text);
        } else if (name == "include") {
            if (t.size() != 2 || t[1].kind != Tok::String) Throw(at, "#include needs a quoted file name");
            // Passing this directive's position lets File and Text report a failure at the
            // #include rather than inside the included file.
            File(FindInclude(t[1].text, fs::path(*file).parent_path(), at), &at);
        } else if (name == "pragma") {
            return;
        } else if (name == "error") {
            Throw(at, "#error");
        } else {
            Throw(at, "unknown directive #" + name);
        }
    }

    // Looks in the including file's folder first, then in the include folders in their given
    // order, and the first regular file wins. An absolute name is tried only as it stands.
    std::string FindInclude(const std::string& name, const fs::path& here, const S_Token& at) {
        std::vector<fs::path> candidates;
        if (fs::path(name).is_absolute()) {
            candidates.push_back(name);
        } else {
            candidates.push_back(here / name);
            for (const auto& folder : m_IncludeFolders) candidates.push_back(fs::path(folder) / name);
        }
        for (const auto& c : candidates) {
            // The error_code form makes an unreadable candidate count as absent. The throwing form
            // would raise an exception that CompileText does not catch.
            std::error_code ec;
            if (fs::is_regular_file(c, ec)) return c.string();
        }
        Throw(at, "cannot find include file '" + name + "'");
    }

    const std::vector<std::string>& m_IncludeFolders;
    std::vector<std::string>& m_Dependencies;
    int m_Depth = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Statements

struct S_ControlKind {
    const char* keyword;
    const char* className;
    std::uint32_t style;
    // Says what comes before the control id: a quoted text, nothing, or a text or number naming a
    // picture. Picture also makes the size optional.
    enum Form { WithText, WithoutText, Picture } form;
};

constexpr std::uint32_t kChildVisible = 0x50000000; // WS_CHILD | WS_VISIBLE
constexpr std::uint32_t kGroup = 0x00020000, kTabStop = 0x00010000, kBorder = 0x00800000;

// The style column holds the button or edit type in its low bits plus default flags; Control adds
// kChildVisible. LTEXT thus starts as 0x50020000 and EDITTEXT as 0x50810000, before the script's
// own style terms are applied.
constexpr S_ControlKind kControls[] = {
    {"LTEXT", "Static", 0x0 | kGroup, S_ControlKind::WithText},
    {"RTEXT", "Static", 0x2 | kGroup, S_ControlKind::WithText},
    {"CTEXT", "Static", 0x1 | kGroup, S_ControlKind::WithText},
    {"PUSHBUTTON", "Button", 0x0 | kTabStop, S_ControlKind::WithText},
    {"DEFPUSHBUTTON", "Button", 0x1 | kTabStop, S_ControlKind::WithText},
    {"CHECKBOX", "Button", 0x2 | kTabStop, S_ControlKind::WithText},
    {"AUTOCHECKBOX", "Button", 0x3 | kTabStop, S_ControlKind::WithText},
    {"RADIOBUTTON", "Button", 0x4, S_ControlKind::WithText},
    {"STATE3", "Button", 0x5 | kTabStop, S_ControlKind::WithText},
    {"AUTO3STATE", "Button", 0x6 | kTabStop, S_ControlKind::WithText},
    {"GROUPBOX", "Button", 0x7, S_ControlKind::WithText},
    {"AUTORADIOBUTTON", "Button", 0x9, S_ControlKind::WithText},
    {"PUSHBOX", "Button", 0xA | kTabStop, S_ControlKind::WithText},
    {"EDITTEXT", "Edit", 0x0 | kBorder | kTabStop, S_ControlKind::WithoutText},
    {"COMBOBOX", "ComboBox", 0x1 | kTabStop, S_ControlKind::WithoutText},
    {"LISTBOX", "ListBox", 0x1 | kBorder, S_ControlKind::WithoutText},
    {"SCROLLBAR", "ScrollBar", 0x0, S_ControlKind::WithoutText},
    {"ICON", "Static", 0x3, S_ControlKind::Picture},
};

// Bare class words allowed in a CONTROL statement. Any other window class has to be given as a
// quoted name.
constexpr std::pair<const char*, const char*> kClassKeywords[] = {
    {"BUTTON", "Button"},   {"EDIT", "Edit"},           {"STATIC", "Static"},
    {"LISTBOX", "ListBox"}, {"SCROLLBAR", "ScrollBar"}, {"COMBOBOX", "ComboBox"},
};

constexpr std::pair<const char*, std::uint32_t> kMenuOptions[] = {
    {"GRAYED", RES_MENU_GRAYED},       {"INACTIVE", RES_MENU_INACTIVE},
    {"CHECKED", RES_MENU_CHECKED},     {"MENUBARBREAK", RES_MENU_MENUBARBREAK},
    {"MENUBREAK", RES_MENU_MENUBREAK}, {"HELP", RES_MENU_HELP},
};

// These words are accepted after a resource type and ignored.
const char* const kMemoryOptions[] = {"DISCARDABLE", "MOVEABLE",   "FIXED",  "PURE",     "IMPURE",
                                      "PRELOAD",     "LOADONCALL", "SHARED", "NONSHARED"};

// Recursive descent over the finished token list. Each method starts at m_Pos and leaves it behind
// what it has read. Most resources are built in a local object and moved into m_Out when complete,
// under an id that Unique has found to be free.
class cParser {
public:
    cParser(std::vector<S_Token>& tokens, S_ResourceData& out, std::vector<std::string>& deps)
        : m_T(tokens), m_Out(out), m_Dependencies(deps) {}

    // Ends because Statement either consumes tokens or throws.
    void Run() {
        while (Peek().kind != Tok::End) Statement();
    }

private:
    // Clamped to the last token, the End marker, so looking ahead never leaves the list. The list
    // must not be empty, since size() - 1 would then wrap round.
    const S_Token& Peek(std::size_t ahead = 0) const { return m_T[std::min(m_Pos + ahead, m_T.size() - 1)]; }
    // The reference stays valid after moving on, because the token list is not changed during
    // parsing. Callers rely on this to keep a token for later error messages.
    const S_Token& Next() {
        const S_Token& t = Peek();
        if (m_Pos < m_T.size() - 1) ++m_Pos;
        return t;
    }
    bool AcceptPunct(const char* p) {
        if (IsPunct(Peek(), p)) {
            Next();
            return true;
        }
        return false;
    }
    bool AcceptKeyword(const char* k) {
        if (IsKeyword(Peek(), k)) {
            Next();
            return true;
        }
        return false;
    }
    void Comma() {
        if (!AcceptPunct(",")) Throw(Peek(), "',' expected");
    }
    bool IsBegin() const { return IsKeyword(Peek(), "BEGIN") || IsPunct(Peek(), "{"); }
    bool IsEnd() const { return IsKeyword(Peek(), "END") || IsPunct(Peek(), "}"); }
    void Begin() {
        if (!IsBegin()) Throw(Peek(), "BEGIN expected");
        Next();
    }
    bool AcceptEnd() {
        if (IsEnd()) {
            Next();
            return true;
        }
        // Without this check the "while (!AcceptEnd())" loops could meet the end of input without
        // a reason of their own to stop; here a missing END becomes an error.
        if (Peek().kind == Tok::End) Throw(Peek(), "END expected");
        return false;
    }

    // The expression shares m_Pos, so parsing resumes right behind it. Names are errors here:
    // symbolic ids must already have been replaced by macros.
    std::int64_t Expr() { return cExpression(m_T, m_Pos, false).Parse(); }
    std::int64_t Ranged(std::int64_t lo, std::int64_t hi, const char* what) {
        // Taken before Expr moves on, so the error points at the start of the value.
        const S_Token& at = Peek();
        const std::int64_t v = Expr();
        if (v < lo || v > hi) Throw(at, std::string(what) + " out of range: " + std::to_string(v));
        return v;
    }
    // Zero is refused, which leaves it free as a marker; ToolBar uses it for separators.
    std::uint32_t Id() { return static_cast<std::uint32_t>(Ranged(1, 0xFFFF, "resource id")); }
    std::int16_t Coord() { return static_cast<std::int16_t>(Ranged(-32768, 32767, "coordinate")); }
    // The range covers both readings of 32 bits, as arithmetic yields signed values while literals
    // are unsigned. -1 and 0xFFFFFFFF both end up as 0xFFFFFFFF.
    std::uint32_t U32() { return static_cast<std::uint32_t>(Ranged(-2147483648LL, 0xFFFFFFFFLL, "value")); }
    std::uint16_t U16(const char* what) { return static_cast<std::uint16_t>(Ranged(0, 0xFFFF, what)); }
    std::string Str() {
        if (Peek().kind != Tok::String) Throw(Peek(), "quoted text expected");
        return Next().text;
    }
    // A style: terms joined by '|', each "NOT term" clearing its bits from what came before.
    std::uint32_t Style(std::uint32_t start) {
        std::uint32_t v = start;
        do {
            // NOT applies to a single term, hence Term, which leaves the next '|' for this loop.
            // Starting from 0x50000000, "NOT 0x10000000 | 0x1" first clears to 0x40000000 and then
            // sets 0x40000001.
            const bool clear = AcceptKeyword("NOT");
            const std::uint32_t term = static_cast<std::uint32_t>(cExpression(m_T, m_Pos, false).Term());
            v = clear ? v & ~term : v | term;
        } while (AcceptPunct("|"));
        return v;
    }
    void SkipMemoryOptions() {
        while (std::any_of(std::begin(kMemoryOptions), std::end(kMemoryOptions),
                           [&](const char* k) { return IsKeyword(Peek(), k); }))
            Next();
    }
    // LANGUAGE, CHARACTERISTICS and VERSION options carry nothing that we keep.
    bool CommonOption() {
        if (AcceptKeyword("LANGUAGE")) {
            Expr();
            Comma();
            Expr();
            return true;
        }
        if (AcceptKeyword("CHARACTERISTICS") || AcceptKeyword("VERSION")) {
            Expr();
            return true;
        }
        return false;
    }

    void Statement() {
        // STRINGTABLE and LANGUAGE carry no id in front, so they must be tried before Id, which
        // would reject the word as an undefined number.
        if (AcceptKeyword("STRINGTABLE")) return StringTable();
        if (AcceptKeyword("LANGUAGE")) {
            Expr();
            Comma();
            Expr();
            return;
        }
        const std::uint32_t id = Id();
        const S_Token& type = Next();
        // A token that is not a name yields an empty kind, matches none of the cases and ends in
        // the error below.
        const std::string kind = type.kind == Tok::Ident ? Upper(type.text) : "";
        SkipMemoryOptions();
        if (kind == "MENU") return Menu(id, type);
        if (kind == "DIALOG" || kind == "DIALOGEX") return Dialog(id, type);
        if (kind == "ICON") return Picture(m_Out.icons, id, type);
        if (kind == "BITMAP") return Picture(m_Out.bitmaps, id, type);
        if (kind == "CURSOR") return Picture(m_Out.cursors, id, type);
        if (kind == "TOOLBAR") return ToolBar(id, type);
        if (kind == "VERSIONINFO") return Version(id, type);
        Throw(type, "unsupported resource type '" + type.text + "'");
    }

    template <class Map> void Unique(const Map& map, std::uint32_t id, const S_Token& at, const char* what) {
        // Called before the body is read, so a duplicate is reported at its type word, or at the
        // id for strings. Each kind of resource has its own ids: a menu and a dialog may share a
        // number.
        if (map.count(id)) Throw(at, std::string(what) + " " + std::to_string(id) + " defined twice");
    }

    void StringTable() {
        SkipMemoryOptions();
        while (CommonOption()) {
        }
        Begin();
        while (!AcceptEnd()) {
            const S_Token& at = Peek();
            const auto id = static_cast<std::uint32_t>(Ranged(0, 0xFFFF, "string id"));
            // The comma between id and text is optional.
            AcceptPunct(",");
            Unique(m_Out.strings, id, at, "string");
            m_Out.strings[id] = Str();
        }
    }

    void Menu(std::uint32_t id, const S_Token& at) {
        Unique(m_Out.menus, id, at, "menu");
        while (CommonOption()) {
        }
        S_Menu menu;
        MenuItems(menu.items, 1);
        m_Out.menus[id] = std::move(menu);
    }

    // Collects options separated by commas or just blanks, so ", GRAYED, CHECKED" and ", GRAYED
    // CHECKED" give the same flags.
    std::uint32_t MenuOptions() {
        std::uint32_t flags = 0;
        while (true) {
            const std::size_t save = m_Pos;
            const bool comma = AcceptPunct(",");
            bool found = false;
            for (const auto& [word, flag] : kMenuOptions)
                if (AcceptKeyword(word)) {
                    flags |= flag;
                    found = true;
                    break;
                }
            if (!found) {
                // Steps back over a comma that no option followed, so the error points at the
                // comma itself.
                m_Pos = save;
                if (comma) Throw(Peek(), "menu option expected");
                return flags;
            }
        }
    }

    void MenuItems(std::vector<S_MenuItem>& items, std::size_t depth) {
        // Checked before the block is opened. The top level counts as depth 1 and each POPUP adds
        // one, which also bounds the recursion.
        if (depth > kMaxMenuDepth) Throw(Peek(), "menu nested too deeply");
        Begin();
        while (!AcceptEnd()) {
            S_MenuItem item;
            if (AcceptKeyword("MENUITEM")) {
                if (AcceptKeyword("SEPARATOR")) {
                    item.kind = S_MenuItem::Kind::Separator;
                } else {
                    item.text = Str();
                    Comma();
                    item.id = static_cast<std::uint32_t>(Ranged(0, 0xFFFF, "command id"));
                    item.flags = MenuOptions();
                }
            } else if (AcceptKeyword("POPUP")) {
                item.kind = S_MenuItem::Kind::Popup;
                item.text = Str();
                item.flags = MenuOptions();
                MenuItems(item.children, depth + 1);
            } else {
                Throw(Peek(), "MENUITEM or POPUP expected");
            }
            items.push_back(std::move(item));
        }
    }

    // DIALOG and DIALOGEX share this grammar, so the help id and the extra font fields are
    // accepted for both.
    void Dialog(std::uint32_t id, const S_Token& at) {
        Unique(m_Out.dialogs, id, at, "dialog");
        S_DialogTemplate d;
        d.x = Coord();
        Comma();
        d.y = Coord();
        Comma();
        d.cx = Coord();
        Comma();
        d.cy = Coord();
        if (AcceptPunct(",")) d.helpId = U32();
        // The options may come in any order, so these flags are noted and applied after the loop.
        // Setting the bits at once would lose them when a later STYLE assigns the whole value.
        bool styled = false, captioned = false, font = false;
        while (!IsBegin()) {
            if (AcceptKeyword("STYLE")) {
                d.style = Style(0);
                styled = true;
            } else if (AcceptKeyword("EXSTYLE")) {
                d.exStyle = Style(0);
            } else if (AcceptKeyword("CAPTION")) {
                d.caption = Str();
                captioned = true;
            } else if (AcceptKeyword("FONT")) {
                d.pointSize = U16("point size");
                Comma();
                d.fontFace = Str();
                // Weight, italic and character set come as a group: once the comma is there, all
                // three are required.
                if (AcceptPunct(",")) {
                    d.weight = U16("weight");
                    Comma();
                    d.italic = static_cast<std::uint8_t>(Ranged(0, 255, "italic"));
                    Comma();
                    d.charset = static_cast<std::uint8_t>(Ranged(0, 255, "character set"));
                }
                font = true;
            } else if (AcceptKeyword("CLASS")) {
                d.className = Str();
            } else if (AcceptKeyword("MENU")) {
                d.menuId = Id();
            } else if (!CommonOption()) {
                Throw(Peek(), "dialog option or BEGIN expected");
            }
        }
        if (!styled) d.style = 0x80880000; // WS_POPUP | WS_BORDER | WS_SYSMENU
        // Adds WS_CAPTION, and the next line DS_SETFONT, so a dialog with a caption or font has
        // the matching style bit even if its STYLE leaves it out.
        if (captioned) d.style |= 0x00C00000;
        if (font) d.style |= 0x40;
        Begin();
        while (!AcceptEnd()) {
            d.controls.push_back(Control());
            if (d.controls.size() > kMaxListItems) Throw(Peek(), "too many controls");
        }
        m_Out.dialogs[id] = std::move(d);
    }

    // Text or a resource number: a picture's text names its icon or bitmap.
    void ControlText(S_DialogControl& c) {
        if (Peek().kind == Tok::String)
            c.text = Str();
        else
            c.textResourceId = static_cast<std::uint32_t>(Ranged(0, 0xFFFF, "resource id"));
    }
    void ControlTail(S_DialogControl& c) {
        // The extended style and the help id are optional trailing values, and the help id can be
        // given only after an extended style.
        if (AcceptPunct(",")) {
            c.exStyle = Style(0);
            if (AcceptPunct(",")) c.helpId = U32();
        }
    }
    // Kept signed, so the customary -1 for controls that need no id of their own is stored as -1.
    std::int32_t ControlId() { return static_cast<std::int32_t>(Ranged(-1, 0xFFFF, "control id")); }

    S_DialogControl Control() {
        S_DialogControl c;
        const S_Token& keyword = Peek();
        // The generic form names class and style itself, in the order text, id, class, style,
        // geometry, and its style is mandatory. The keyword forms below take the class from
        // kControls and have the style last and optional.
        if (AcceptKeyword("CONTROL")) {
            ControlText(c);
            Comma();
            c.id = ControlId();
            Comma();
            if (Peek().kind == Tok::String) {
                c.className = Str();
            } else {
                for (const auto& [word, name] : kClassKeywords)
                    if (IsKeyword(Peek(), word)) c.className = name;
                if (c.className.empty()) Throw(Peek(), "control class expected");
                Next();
            }
            Comma();
            // Starts from child and visible, so a script has to write NOT WS_VISIBLE to get a
            // hidden control.
            c.style = Style(kChildVisible);
            Comma();
            Geometry(c);
            ControlTail(c);
            return c;
        }
        for (const auto& kind : kControls) {
            if (!AcceptKeyword(kind.keyword)) continue;
            c.className = kind.className;
            c.style = kChildVisible | kind.style;
            if (kind.form == S_ControlKind::WithText) {
                c.text = Str();
                Comma();
            } else if (kind.form == S_ControlKind::Picture) {
                ControlText(c);
                Comma();
            }
            c.id = ControlId();
            Comma();
            if (kind.form == S_ControlKind::Picture) {
                c.x = Coord();
                Comma();
                c.y = Coord();
                // For a picture the size may be left out, and a style can follow only after a
                // size. Without one, cx and cy keep the defaults of S_DialogControl.
                if (AcceptPunct(",")) {
                    c.cx = Coord();
                    Comma();
                    c.cy = Coord();
                    if (AcceptPunct(",")) {
                        c.style = Style(c.style);
                        ControlTail(c);
                    }
                }
                return c;
            }
            Geometry(c);
            if (AcceptPunct(",")) {
                // Continues from the keyword's defaults: terms add to them and NOT removes them.
                // An EDITTEXT with NOT WS_BORDER goes from 0x50810000 to 0x50010000.
                c.style = Style(c.style);
                ControlTail(c);
            }
            return c;
        }
        Throw(keyword, "control expected");
    }
    void Geometry(S_DialogControl& c) {
        c.x = Coord();
        Comma();
        c.y = Coord();
        Comma();
        c.cx = Coord();
        Comma();
        c.cy = Coord();
    }

    void Picture(std::map<std::uint32_t, std::vector<std::uint8_t>>& map, std::uint32_t id,
                 const S_Token& at) {
        Unique(map, id, at, Upper(at.text).c_str());
        const S_Token& nameToken = Peek();
        const std::string name = Str();
        fs::path path(name);
        // A relative name is resolved against the folder of the file that mentions it, so a script
        // in a subfolder can name its pictures relative to itself. The include folders are not
        // searched.
        if (path.is_relative()) path = fs::path(nameToken.folder) / path;
        std::ifstream in(path, std::ios::binary);
        if (!in) Throw(nameToken, "cannot open '" + path.string() + "'");
        // The file is stored byte for byte, with no look at its format; an empty file gives an
        // empty entry.
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        m_Dependencies.push_back(path.string());
        map[id] = std::move(bytes);
    }

    void ToolBar(std::uint32_t id, const S_Token& at) {
        Unique(m_Out.toolBars, id, at, "toolbar");
        S_ToolBar t;
        t.buttonWidth = U16("button width");
        Comma();
        t.buttonHeight = U16("button height");
        Begin();
        while (!AcceptEnd()) {
            if (AcceptKeyword("SEPARATOR")) {
                // Zero marks a separator. It cannot clash with a button, as Id accepts only 1 to
                // 65535.
                t.buttons.push_back(0);
            } else if (AcceptKeyword("BUTTON")) {
                t.buttons.push_back(Id());
            } else {
                Throw(Peek(), "BUTTON or SEPARATOR expected");
            }
        }
        m_Out.toolBars[id] = std::move(t);
    }

    // All four parts are required, so a shorter version such as 1,2 fails at the missing comma.
    void FourParts(std::uint16_t (&v)[4]) {
        for (int i = 0; i < 4; ++i) {
            if (i) Comma();
            v[i] = U16("version part");
        }
    }

    void Version(std::uint32_t id, const S_Token& at) {
        Unique(m_Out.versions, id, at, "version block");
        S_VersionInfo v;
        while (!IsBegin()) {
            if (AcceptKeyword("FILEVERSION"))
                FourParts(v.fileVersion);
            else if (AcceptKeyword("PRODUCTVERSION"))
                FourParts(v.productVersion);
            else if (AcceptKeyword("FILEFLAGSMASK"))
                v.fileFlagsMask = U32();
            else if (AcceptKeyword("FILEFLAGS"))
                v.fileFlags = U32();
            else if (AcceptKeyword("FILEOS"))
                v.fileOS = U32();
            else if (AcceptKeyword("FILETYPE"))
                v.fileType = U32();
            else if (AcceptKeyword("FILESUBTYPE"))
                v.fileSubtype = U32();
            else
                Throw(Peek(), "version statement or BEGIN expected");
        }
        Begin();
        while (!AcceptEnd()) {
            if (!AcceptKeyword("BLOCK")) Throw(Peek(), "BLOCK expected");
            const std::string block = Str();
            Begin();
            // Block names are quoted text and are compared exactly, unlike the keywords around
            // them, which match in any case.
            if (block == "StringFileInfo") {
                while (!AcceptEnd()) {
                    if (!AcceptKeyword("BLOCK")) Throw(Peek(), "BLOCK expected");
                    S_VersionStringTable table;
                    table.key = Str();
                    Begin();
                    while (!AcceptEnd()) {
                        if (!AcceptKeyword("VALUE")) Throw(Peek(), "VALUE expected");
                        std::string name = Str();
                        Comma();
                        std::string value = Str();
                        table.values.emplace_back(std::move(name), std::move(value));
                    }
                    v.stringTables.push_back(std::move(table));
                }
            } else if (block == "VarFileInfo") {
                while (!AcceptEnd()) {
                    if (!AcceptKeyword("VALUE")) Throw(Peek(), "VALUE expected");
                    if (Str() != "Translation") Throw(Peek(), "only the Translation value is supported");
                    // Reads language and code page pairs for as long as a comma follows: ", 0x409,
                    // 1200, 0x407, 1200" gives two entries, and an odd number of values is an
                    // error.
                    do {
                        Comma();
                        const std::uint16_t lang = U16("language");
                        Comma();
                        const std::uint16_t cp = U16("code page");
                        v.translations.emplace_back(lang, cp);
                    } while (IsPunct(Peek(), ","));
                }
            } else {
                Throw(Peek(), "unknown version block '" + block + "'");
            }
        }
        m_Out.versions[id] = std::move(v);
    }

    std::vector<S_Token>& m_T;
    std::size_t m_Pos = 0;
    S_ResourceData& m_Out;
    std::vector<std::string>& m_Dependencies;
};

} // namespace

// Only stores the pair. It takes effect at the next compile, where it becomes a #define line, so
// the value may be any token sequence or empty.
void cResourceCompiler::Define(const std::string& name, const std::string& value) {
    m_CommandLineDefines.emplace_back(name, value);
}

// A file that cannot be opened returns before CompileText is called, so out and the dependency
// list stay as they were.
bool cResourceCompiler::CompileFile(const std::string& path, S_ResourceData& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open '" + path + "'";
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    const bool ok = CompileText(ss.str(), path, fs::path(path).parent_path().string(), out, error);
    // Must follow CompileText, which clears the list at its start. The script is put at the front
    // and is listed even when compiling failed.
    m_Dependencies.insert(m_Dependencies.begin(), path);
    return ok;
}

// Resets out and the dependency list, then preprocesses everything before parsing starts, so
// included files are listed ahead of picture files. The given name serves for error messages and
// for finding includes, and folder for relative picture names.
bool cResourceCompiler::CompileText(const std::string& text, const std::string& name,
                                    const std::string& folder, S_ResourceData& out, std::string& error) {
    out = S_ResourceData{};
    m_Dependencies.clear();
    try {
        cPreprocessor pp(m_IncludeFolders, m_Dependencies);
        pp.Text(kResourcePrelude, "<predefined>", folder, nullptr);
        std::string defines;
        // One line per macro, so the line number in an error under "<command line>" tells which
        // definition is meant.
        for (const auto& [n, v] : m_CommandLineDefines) defines += "#define " + n + " " + v + "\n";
        pp.Text(defines, "<command line>", folder, nullptr);
        pp.Text(text, name, folder, nullptr);
        S_Token end;
        end.kind = Tok::End;
        end.file = std::make_shared<const std::string>(name);
        // The end marker takes the line of the last token, so an error about a missing END points
        // near the end of the script.
        end.line = pp.output.empty() ? 1 : pp.output.back().line;
        pp.output.push_back(end);
        cParser(pp.output, out, m_Dependencies).Run();
    } catch (const cCompileError& e) {
        // Parsing may already have stored some resources, so a failed compile hands back an empty
        // result rather than part of one. Other exceptions, such as running out of memory, pass
        // through to the caller.
        out = S_ResourceData{};
        error = e.message;
        return false;
    }
    return true;
}
