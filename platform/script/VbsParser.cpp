/*
 * Turns VBScript source text into the syntax tree that the rest of the engine works on, or throws
 * VbsError with a number, its description, the line and that line's text. The Lexer first cuts the
 * whole source into a token list ending in an End token; the Parser then walks that list by
 * recursive descent, with one method per statement form and one per level of operator precedence.
 * Both hold references to the same split source lines, which must outlive them, and use them to
 * quote the failing line. Parser counters track the enclosing loops, procedure and single-line If,
 * so misplaced Exit and Else words are caught while parsing.
 */
#include "VbsParser.h"

#include "VbsError.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace platform::vbs {

namespace {

// One lexical unit. Words and symbols are matched through text; value is filled only for Number
// and String tokens, whose text stays empty, so a string holding "end" cannot pass for the
// keyword.
struct Token
{
    enum Type { Ident, Number, String, Symbol, Newline, Colon, End };
    Type type = End;
    std::string text;     // upper case for identifiers
    std::string spelling; // as written
    ScriptValue value;
    int32_t line = 1;
};

// Folds ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale. Names and keywords are compared in this form, which is what makes the language
// case-insensitive here.
std::string upper(std::string s)
{
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Counts line breaks as the Lexer does, with CR LF as one break and a lone CR or LF as one each,
// so that line n of a token is element n - 1 here. An empty source still gives one empty line, and
// a final break adds an empty last line. A change to either splitter must be made in both.
std::vector<std::string> splitLines(const std::string &s)
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' || s[i] == '\n') {
            if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(s[i]);
        }
    }
    return lines;
}

// Single-use scanner: run() moves m_pos through the source once and m_line with it. It knows no
// grammar; keywords come out as plain Ident tokens and the Parser decides what they mean.
class Lexer
{
public:
    Lexer(const std::string &src, const std::vector<std::string> &lines)
        : m_src(src)
        , m_lines(lines)
    {}

    // Picks the token by its first character, so the order of the tests matters: a dot before a
    // digit must reach readNumber() and &H or &O must reach readRadix() before readSymbol() would
    // take the dot or ampersand alone. Spaces yield no token, so f(x) and f (x) look the same to
    // the Parser.
    std::vector<Token> run()
    {
        std::vector<Token> out;
        while (m_pos < m_src.size()) {
            const char c = m_src[m_pos];
            if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '\r' || c == '\n') {
                if (c == '\r' && m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '\n')
                    ++m_pos;
                ++m_pos;
                // Pushed before the line count goes up, so an error raised at the end of a
                // statement names the line that the statement is on.
                push(out, Token::Newline, "\n");
                ++m_line;
            } else if (c == '\'') {
                // Stops in front of the line break, which still becomes a Newline token; a
                // trailing comment therefore ends the statement like a bare line end. Since
                // everything up to there is skipped, an underscore at the end of a comment does
                // not continue it.
                skipComment();
            } else if (c == '_' && continuation()) {
                // joined to the next line
            } else if (c == ':') {
                ++m_pos;
                push(out, Token::Colon, ":");
            } else if (c == '"') {
                readString(out);
            } else if (isDigit(c)
                       || (c == '.' && m_pos + 1 < m_src.size() && isDigit(m_src[m_pos + 1]))) {
                readNumber(out);
            } else if (c == '&' && m_pos + 1 < m_src.size()
                       && (m_src[m_pos + 1] == 'h' || m_src[m_pos + 1] == 'H'
                           || m_src[m_pos + 1] == 'o' || m_src[m_pos + 1] == 'O')) {
                readRadix(out);
            } else if (isLetter(c)) {
                const size_t start = m_pos;
                while (m_pos < m_src.size()
                       && (isLetter(m_src[m_pos]) || isDigit(m_src[m_pos]) || m_src[m_pos] == '_'))
                    ++m_pos;
                Token t;
                t.type = Token::Ident;
                t.spelling = m_src.substr(start, m_pos - start);
                t.text = upper(t.spelling);
                t.line = m_line;
                // Tested on the complete word, so a name such as Remark is not taken for a
                // comment.
                if (t.text == "REM") {
                    skipComment();
                    continue;
                }
                out.push_back(std::move(t));
            } else {
                readSymbol(out);
            }
        }
        // The Parser relies on this last token: it stops there without bounds checks, and
        // lookahead past the end is clamped to it.
        push(out, Token::End, "");
        return out;
    }

private:
    // Quotes the line being scanned. The range test is needed because a continuation mark on the
    // very last line moves m_line one past the split lines; text is then left unset.
    [[noreturn]] void fail(int32_t number)
    {
        VbsError e;
        e.number = number;
        e.description = errorText(number);
        e.line = m_line;
        if (m_line >= 1 && static_cast<size_t>(m_line) <= m_lines.size())
            e.text = m_lines[static_cast<size_t>(m_line) - 1];
        throw e;
    }

    void push(std::vector<Token> &out, Token::Type type, std::string text)
    {
        Token t;
        t.type = type;
        t.spelling = text;
        t.text = std::move(text);
        t.line = m_line;
        out.push_back(std::move(t));
    }

    void skipComment()
    {
        while (m_pos < m_src.size() && m_src[m_pos] != '\r' && m_src[m_pos] != '\n')
            ++m_pos;
    }

    // Tries to read an underscore as a line continuation. It succeeds if only blanks stand between
    // it and the line end, and then steps past the break without a Newline token. An underscore
    // directly after a name never gets here, because it is scanned as part of the name.
    bool continuation()
    {
        size_t p = m_pos + 1;
        while (p < m_src.size() && (m_src[p] == ' ' || m_src[p] == '\t'))
            ++p;
        // Something else follows on the line. Position and line count are still untouched, so
        // run() goes on to its other tests, and readSymbol() rejects the underscore.
        if (p < m_src.size() && m_src[p] != '\r' && m_src[p] != '\n')
            return false;
        if (p < m_src.size() && m_src[p] == '\r' && p + 1 < m_src.size() && m_src[p + 1] == '\n')
            ++p;
        // At the end of the source this lands one past its size, which the loop in run() takes as
        // finished.
        m_pos = p + 1;
        ++m_line;
        return true;
    }

    // Reads a quoted text, in which a doubled quote stands for one: "a""b" gives a"b. There are no
    // other escapes, and a text may not run over a line end.
    void readString(std::vector<Token> &out)
    {
        std::string s;
        ++m_pos;
        for (;;) {
            if (m_pos >= m_src.size() || m_src[m_pos] == '\r' || m_src[m_pos] == '\n')
                fail(kUnterminatedString);
            if (m_src[m_pos] == '"') {
                if (m_pos + 1 < m_src.size() && m_src[m_pos + 1] == '"') {
                    s.push_back('"');
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                break;
            }
            s.push_back(m_src[m_pos++]);
        }
        Token t;
        t.type = Token::String;
        t.value = ScriptValue::fromString(s);
        t.line = m_line;
        out.push_back(std::move(t));
    }

    // Reads a decimal literal and gives it the narrowest type that fits: 32767 is Int16, 32768 is
    // Int32 and 2147483648 is Double. A decimal point or an exponent makes it Double whatever its
    // value, so 1.0 and 1E2 are Double. A sign is never part of the token; the Parser applies it.
    void readNumber(std::vector<Token> &out)
    {
        const size_t start = m_pos;
        bool real = false;
        while (m_pos < m_src.size() && isDigit(m_src[m_pos]))
            ++m_pos;
        if (m_pos < m_src.size() && m_src[m_pos] == '.') {
            real = true;
            ++m_pos;
            while (m_pos < m_src.size() && isDigit(m_src[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_src.size() && (m_src[m_pos] == 'e' || m_src[m_pos] == 'E')) {
            size_t p = m_pos + 1;
            if (p < m_src.size() && (m_src[p] == '+' || m_src[p] == '-'))
                ++p;
            // The exponent is taken only if a digit follows. In 1E or 1E+ the position stays on
            // the E, and the letter test below then rejects the literal.
            if (p < m_src.size() && isDigit(m_src[p])) {
                real = true;
                m_pos = p;
                while (m_pos < m_src.size() && isDigit(m_src[m_pos]))
                    ++m_pos;
            }
        }
        // Without this, 12abc would split into a number followed by a name and fail later, at a
        // less useful place.
        if (m_pos < m_src.size() && (isLetter(m_src[m_pos]) || m_src[m_pos] == '_'))
            fail(kExpectedEndOfStatement);
        const std::string digits = m_src.substr(start, m_pos - start);
        const double v = std::strtod(digits.c_str(), nullptr); // digits only: no locale mark
        Token t;
        t.type = Token::Number;
        t.line = m_line;
        // A literal beyond the range of a double, such as 1E999, is read as infinity and refused
        // here.
        if (!std::isfinite(v))
            fail(kInvalidNumber);
        if (!real && v <= 32767)
            t.value = ScriptValue::fromInt16(static_cast<int16_t>(v));
        else if (!real && v <= 2147483647.0)
            t.value = ScriptValue::fromInt32(static_cast<int32_t>(v));
        else
            t.value = ScriptValue::fromDouble(v);
        out.push_back(std::move(t));
    }

    // Reads &H and &O literals: &HFF is 255 and &O17 is 15. A digit of 8 or 9 in an octal literal
    // is an error rather than the end of the number.
    void readRadix(std::vector<Token> &out)
    {
        const bool hex = m_src[m_pos + 1] == 'h' || m_src[m_pos + 1] == 'H';
        m_pos += 2;
        uint64_t v = 0;
        int digits = 0;
        for (; m_pos < m_src.size(); ++m_pos) {
            const char c = m_src[m_pos];
            int d;
            if (isDigit(c))
                d = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            if (!hex && d > 7)
                fail(kSyntaxError);
            v = v * (hex ? 16 : 8) + static_cast<uint64_t>(d);
            // Tested after each digit, so v is at most 32 bits wide before the next multiplication
            // and the 64-bit sum cannot wrap, however many digits are written. Leading zeros do no
            // harm.
            if (v > 0xFFFFFFFFu)
                fail(kOverflow);
            ++digits;
        }
        if (digits == 0)
            fail(kSyntaxError);
        // A closing ampersand belongs to the literal and is consumed, so it does not reach the
        // Parser as the concatenation operator.
        if (m_pos < m_src.size() && m_src[m_pos] == '&')
            ++m_pos;
        Token t;
        t.type = Token::Number;
        t.line = m_line;
        // As typed constants they wrap into the signed type: &HFFFF is -1.
        if (v <= 0xFFFF)
            t.value = ScriptValue::fromInt16(static_cast<int16_t>(static_cast<uint16_t>(v)));
        else
            t.value = ScriptValue::fromInt32(static_cast<int32_t>(static_cast<uint32_t>(v)));
        out.push_back(std::move(t));
    }

    // Tries the two-character operators first; otherwise <= would come out as < and =. The
    // reversed spellings =< and => are turned into <= and >=, so the Parser needs to know only one
    // form of each.
    void readSymbol(std::vector<Token> &out)
    {
        static const char *const kTwo[] = {"<=", ">=", "<>", "=<", "=>"};
        for (const char *two : kTwo) {
            if (m_src.compare(m_pos, 2, two) == 0) {
                m_pos += 2;
                std::string text = two;
                if (text == "=<")
                    text = "<=";
                else if (text == "=>")
                    text = ">=";
                push(out, Token::Symbol, text);
                return;
            }
        }
        const char c = m_src[m_pos];
        // strchr also finds the terminating zero of the list, so a zero byte in the source needs
        // its own test to be refused.
        if (!std::strchr("+-*/\\^&()=<>,.", c) || c == '\0')
            fail(kInvalidCharacter);
        ++m_pos;
        push(out, Token::Symbol, std::string(1, c));
    }

    const std::string &m_src;
    const std::vector<std::string> &m_lines;
    size_t m_pos = 0;
    int32_t m_line = 1;
};

// Limits the live Depth objects, that is, how far blocks, statements, parentheses and signs may
// nest, so that deeply nested source ends in a script error instead of overrunning the native
// stack.
constexpr int kMaxNesting = 200;
// A long chain such as 1+1+...+1 is parsed in a loop but walked recursively.
constexpr int32_t kMaxTreeDepth = 2000;

// Words that cannot serve as names. ERROR, RESUME, GOTO and EXPLICIT are left out: they are
// matched only in the places that expect them and remain usable as identifiers elsewhere.
const char *const kReserved[] = {
    "AND",     "BYREF",    "BYVAL",   "CALL",   "CASE",  "CONST",  "DIM",  "DO",
    "EACH",    "ELSE",     "ELSEIF",  "EMPTY",  "END",   "EQV",    "EXIT", "FALSE",
    "FOR",     "FUNCTION", "IF",      "IMP",    "IN",    "IS",     "LOOP", "MOD",
    "NEXT",    "NOT",      "NOTHING", "NULL",   "ON",    "OPTION", "OR",   "PRESERVE",
    "PRIVATE", "PUBLIC",   "REDIM",   "SELECT", "SET",   "STEP",   "SUB",  "THEN",
    "TO",      "TRUE",     "UNTIL",   "WEND",   "WHILE", "XOR",
};

bool isReserved(const std::string &upperName)
{
    return std::any_of(std::begin(kReserved), std::end(kReserved),
                       [&](const char *k) { return upperName == k; });
}

// Recursive descent over the token list with a single cursor and no backtracking; the few choices
// that need it look one token ahead. Each statement method leaves the cursor behind its statement
// and lets its caller check that a separator follows. The first error throws, and the parser is
// not used again after that.
class Parser
{
public:
    Parser(std::vector<Token> tokens, const std::vector<std::string> &lines)
        : m_t(std::move(tokens))
        , m_lines(lines)
    {}

    // Sorts top-level code into two places: procedures go to prog.procedures and other statements
    // to prog.body in source order. A statement may therefore call a procedure written further
    // down.
    void program(Program &prog)
    {
        bool sawStatement = false;
        for (;;) {
            skipSeparators();
            if (at(Token::End))
                break;
            const bool option = isWord("OPTION");
            // Public and Private also begin variable and Const declarations, so the next word
            // decides: Public Sub is handled here, while Public x goes to statement().
            if (isWord("SUB") || isWord("FUNCTION")
                || ((isWord("PUBLIC") || isWord("PRIVATE"))
                    && (isWordAt(1, "SUB") || isWordAt(1, "FUNCTION")))) {
                if (isWord("PUBLIC") || isWord("PRIVATE"))
                    ++m_i;
                auto proc = procedure();
                // A plain address, so prog must not be moved or copied to another place while its
                // procedures are in use.
                proc->program = &prog;
                for (const auto &p : prog.procedures) {
                    if (p->name == proc->name)
                        fail(kNameRedefined, proc->line);
                }
                prog.procedures.push_back(std::move(proc));
            } else if (isWord("OPTION")) {
                if (sawStatement)
                    fail(kMustBeFirstStatement);
                ++m_i;
                expectWord("EXPLICIT", kSyntaxError);
                prog.optionExplicit = true;
            } else {
                stray();
                prog.body.push_back(statement());
            }
            // An Option line does not count as a statement, so a second one may follow the first,
            // but a procedure or statement before it makes it an error.
            sawStatement = sawStatement || !option;
            endOfStatement();
        }
    }

    // For text that is one expression and nothing more. Line breaks around it are tolerated; a
    // colon or anything else left over is an error, and empty text fails in primary() for want of
    // an expression.
    ExprPtr wholeExpression()
    {
        while (at(Token::Newline))
            ++m_i;
        ExprPtr e = expression();
        while (at(Token::Newline))
            ++m_i;
        if (!at(Token::End))
            fail(kExpectedEndOfStatement);
        return e;
    }

private:
    // ---- tokens
    const Token &cur() const { return m_t[m_i]; }
    bool at(Token::Type t) const { return cur().type == t; }
    bool isWord(const char *w) const { return isWordAt(0, w); }
    bool isWordAt(size_t ahead, const char *w) const
    {
        // Clamped to the End token, so looking ahead at the end of the source is harmless.
        const size_t i = std::min(m_i + ahead, m_t.size() - 1);
        return m_t[i].type == Token::Ident && m_t[i].text == w;
    }
    bool isSymbol(const char *s) const { return at(Token::Symbol) && cur().text == s; }
    bool acceptSymbol(const char *s)
    {
        if (!isSymbol(s))
            return false;
        ++m_i;
        return true;
    }
    bool acceptWord(const char *w)
    {
        if (!isWord(w))
            return false;
        ++m_i;
        return true;
    }
    void expectWord(const char *w, int32_t number)
    {
        if (!acceptWord(w))
            fail(number);
    }
    void expectSymbol(const char *s, int32_t number)
    {
        if (!acceptSymbol(s))
            fail(number);
    }
    bool atStatementEnd() const { return at(Token::Newline) || at(Token::Colon) || at(Token::End); }
    void skipSeparators()
    {
        while (at(Token::Newline) || at(Token::Colon))
            ++m_i;
    }
    // Checks for the separator without consuming it; skipSeparators() in the surrounding loop
    // takes it.
    void endOfStatement()
    {
        if (!atStatementEnd())
            fail(kExpectedEndOfStatement);
    }
    // The end of a statement that may also be ended by a single-line If's Else.
    void endOfStatementOrElse()
    {
        if (!atStatementEnd() && !(m_singleLineIf > 0 && isWord("ELSE")))
            fail(kExpectedEndOfStatement);
    }

    // Reports the line of the current token unless one is given. A caller passes a line when the
    // cursor has already moved on, as for a duplicate procedure that is noticed only after its
    // whole body has been read.
    [[noreturn]] void fail(int32_t number, int32_t line = 0)
    {
        VbsError e;
        e.number = number;
        e.description = errorText(number);
        e.line = line > 0 ? line : cur().line;
        if (static_cast<size_t>(e.line) <= m_lines.size())
            e.text = m_lines[static_cast<size_t>(e.line) - 1];
        throw e;
    }

    // Counts one nesting level for the lifetime of the object. It must be a named local in each
    // method that can recurse; an unnamed temporary would give its level back at once.
    struct Depth
    {
        explicit Depth(Parser &p)
            : m_p(p)
        {
            if (++m_p.m_depth > kMaxNesting)
                m_p.fail(kOutOfStack);
        }
        ~Depth() { --m_p.m_depth; }
        Parser &m_p;
    };

    // Returns the upper-case form used for comparisons and, if asked, also the form as written.
    // Reserved words are refused, and then the cursor has not moved.
    std::string identifier(std::string *spelling = nullptr)
    {
        if (!at(Token::Ident) || isReserved(cur().text))
            fail(kExpectedIdentifier);
        if (spelling)
            *spelling = cur().spelling;
        return m_t[m_i++].text;
    }

    // Dim and Const may name a thing only once in a procedure or at the top.
    void declare(const std::string &name)
    {
        // The list belongs to the scope, not to a block: Dim x in both the Then and the Else part
        // of one If is a redefinition.
        if (std::find(m_declared.begin(), m_declared.end(), name) != m_declared.end())
            fail(kNameRedefined);
        m_declared.push_back(name);
    }

    // A terminator keyword where a statement should start.
    void stray()
    {
        // Next and Loop have error numbers of their own; the other closing words share one. If
        // none of them is present the method returns and the caller parses a statement.
        if (isWord("NEXT"))
            fail(kUnexpectedNext);
        if (isWord("LOOP"))
            fail(kLoopWithoutDo);
        if (isWord("END") || isWord("ELSE") || isWord("ELSEIF") || isWord("WEND") || isWord("CASE"))
            fail(kExpectedStatement);
    }

    // Statements up to one of the given words (not consumed).
    Block block(std::initializer_list<const char *> until, int32_t missing)
    {
        Depth depth(*this);
        Block b;
        for (;;) {
            skipSeparators();
            if (at(Token::End))
                fail(missing);
            // The wanted words must be tested before the general closing words below, because a
            // word such as END is in both groups. The caller finds the cursor on the word that
            // matched and must step over it.
            for (const char *w : until) {
                if (isWord(w))
                    return b;
            }
            // Another block's closing word: this block was left open.
            if (isWord("NEXT") || isWord("LOOP") || isWord("END") || isWord("ELSE")
                || isWord("ELSEIF") || isWord("WEND") || isWord("CASE"))
                fail(missing);
            b.push_back(statement());
            endOfStatement();
        }
    }

    // Parses from the word Sub or Function through End Sub or End Function. The caller has already
    // skipped Public or Private, and sets the program link and checks for duplicate names.
    std::shared_ptr<Procedure> procedure()
    {
        auto proc = std::make_shared<Procedure>();
        proc->line = cur().line;
        proc->isFunction = isWord("FUNCTION");
        ++m_i;
        proc->name = identifier(&proc->spelling);
        if (acceptSymbol("(")) {
            if (!isSymbol(")")) {
                do {
                    Param p;
                    // With neither word, the parameter keeps the passing mode that Param starts
                    // with; ByRef is accepted and changes nothing.
                    if (acceptWord("BYVAL"))
                        p.byRef = false;
                    else
                        acceptWord("BYREF");
                    p.name = identifier(&p.spelling);
                    // Empty parentheses after a parameter name, as in Sub f(a()), are accepted and
                    // leave no mark in the tree.
                    if (acceptSymbol("("))
                        expectSymbol(")", kExpectedCloseParen);
                    for (const auto &q : proc->params) {
                        if (q.name == p.name)
                            fail(kNameRedefined);
                    }
                    proc->params.push_back(std::move(p));
                } while (acceptSymbol(","));
            }
            expectSymbol(")", kExpectedCloseParen);
        }
        endOfStatement();
        // Tells Exit Sub and Exit Function whether they are allowed in this body. A plain reset to
        // 0 afterwards is enough because statement() refuses a procedure inside another.
        m_inProc = proc->isFunction ? 2 : 1;
        std::vector<std::string> outer;
        // The body gets an empty list of declared names and the outer one is put back afterwards,
        // so a local may share its name with a top-level variable. The parameters are entered
        // first, which makes Dim of a parameter's name a redefinition.
        outer.swap(m_declared);
        for (const Param &p : proc->params)
            m_declared.push_back(p.name);
        // Stops at the first END that no inner block has used. In a Function closed by End Sub the
        // body is accepted and the error is the missing word Function.
        proc->body = block({"END"}, kExpectedEnd);
        m_declared.swap(outer);
        m_inProc = 0;
        ++m_i;
        expectWord(proc->isFunction ? "FUNCTION" : "SUB",
                   proc->isFunction ? kExpectedFunction : kExpectedSub);
        return proc;
    }

    std::unique_ptr<Stmt> make(Stmt::Kind kind, int32_t line)
    {
        auto s = std::make_unique<Stmt>();
        s->kind = kind;
        s->line = line;
        return s;
    }

    // Dispatches on the first word; whatever is not a keyword form is an assignment or a call. The
    // cursor must be on the first token of the statement, with separators already skipped.
    std::unique_ptr<Stmt> statement()
    {
        Depth depth(*this);
        const int32_t line = cur().line;
        if (!at(Token::Ident))
            fail(kExpectedStatement);
        const std::string w = cur().text;
        // Public Const is let through to the Const branch below; Public or Private before anything
        // else is read as Dim.
        if (w == "DIM" || ((w == "PUBLIC" || w == "PRIVATE") && !isWordAt(1, "CONST"))) {
            ++m_i;
            auto s = make(Stmt::Dim, line);
            dimItems(*s, false);
            for (const DimItem &item : s->items)
                declare(item.name);
            return s;
        }
        if (w == "PUBLIC" || w == "PRIVATE")
            ++m_i;
        if (isWord("CONST")) {
            ++m_i;
            auto s = make(Stmt::Const, line);
            do {
                DimItem item;
                item.name = identifier(&item.spelling);
                declare(item.name);
                expectSymbol("=", kExpectedEquals);
                // A Const reuses DimItem: its value is the single entry in bounds, although it is
                // not an array size.
                item.bounds.push_back(literalConstant());
                s->items.push_back(std::move(item));
            } while (acceptSymbol(","));
            return s;
        }
        // The names are not passed to declare(), so the same array may be resized many times, also
        // after a Dim.
        if (w == "REDIM") {
            ++m_i;
            auto s = make(Stmt::ReDim, line);
            s->preserve = acceptWord("PRESERVE");
            dimItems(*s, true);
            return s;
        }
        if (w == "IF")
            return ifStatement(line);
        if (w == "FOR")
            return forStatement(line);
        if (w == "DO")
            return doStatement(line);
        // While...Wend becomes a Do node with wend set. m_dos is not raised, so Exit Do inside it
        // is valid only if a real Do loop encloses the While.
        if (w == "WHILE") {
            ++m_i;
            auto s = make(Stmt::Do, line);
            s->wend = true;
            s->expr = expression();
            endOfStatement();
            s->body = block({"WEND"}, kExpectedWend);
            ++m_i;
            return s;
        }
        if (w == "SELECT")
            return selectStatement(line);
        // Checked against the enclosing constructs now, so a misplaced Exit is an error even on a
        // path that would not be run. The counters cover the outer loops too: Exit For is allowed
        // in a Do that stands inside a For.
        if (w == "EXIT") {
            ++m_i;
            if (acceptWord("FOR")) {
                if (m_fors == 0)
                    fail(kInvalidExit);
                return make(Stmt::ExitFor, line);
            }
            if (acceptWord("DO")) {
                if (m_dos == 0)
                    fail(kInvalidExit);
                return make(Stmt::ExitDo, line);
            }
            if (acceptWord("SUB")) {
                if (m_inProc != 1)
                    fail(kInvalidExit);
                return make(Stmt::ExitSub, line);
            }
            if (acceptWord("FUNCTION")) {
                if (m_inProc != 2)
                    fail(kInvalidExit);
                return make(Stmt::ExitFunction, line);
            }
            fail(kSyntaxError);
        }
        if (w == "ON") {
            ++m_i;
            if (!at(Token::Ident) || cur().text != "ERROR")
                fail(kSyntaxError);
            ++m_i;
            if (acceptWord("RESUME")) {
                expectWord("NEXT", kSyntaxError);
                return make(Stmt::OnErrorResumeNext, line);
            }
            // Only GoTo 0 is accepted; there are no labels to jump to.
            if (at(Token::Ident) && cur().text == "GOTO") {
                ++m_i;
                if (!at(Token::Number) || cur().value.integer() != 0)
                    fail(kSyntaxError);
                ++m_i;
                return make(Stmt::OnErrorGoto0, line);
            }
            fail(kSyntaxError);
        }
        if (w == "OPTION")
            fail(kMustBeFirstStatement);
        if (w == "SUB" || w == "FUNCTION")
            fail(kSyntaxError);
        // The arguments stay as reference() read them. Without Call, assignOrCall() marks the x of
        // f(x) as parenthesised; Call f(x) leaves that mark unset, which is how the tree tells the
        // two apart.
        if (w == "CALL") {
            ++m_i;
            auto s = make(Stmt::Call, line);
            s->expr = reference();
            return s;
        }
        // The word is skipped and leaves no trace: Set a = b and a = b give the same Assign node.
        if (w == "SET")
            ++m_i;
        return assignOrCall(line);
    }

    bool isEndOfBound(size_t ahead) const
    {
        const Token &t = m_t[std::min(m_i + ahead, m_t.size() - 1)];
        return t.type == Token::Symbol && (t.text == "," || t.text == ")");
    }

    // A Const value is a literal, with a sign at most.
    ExprPtr literalConstant()
    {
        bool negative = false;
        // Signs are gathered first and cancel in pairs, so --5 is 5 and ---5 is -5.
        for (;;) {
            if (acceptSymbol("-"))
                negative = !negative;
            else if (!acceptSymbol("+"))
                break;
        }
        const Token &t = cur();
        const bool literal = t.type == Token::Number || t.type == Token::String
                             || (t.type == Token::Ident
                                 && (t.text == "TRUE" || t.text == "FALSE" || t.text == "EMPTY"
                                     || t.text == "NULL" || t.text == "NOTHING"));
        if (!literal)
            fail(kExpectedLiteralConstant);
        ExprPtr e = primary();
        // The sign is kept as a node above the literal and not folded in, so negation follows the
        // ordinary operator rules when the Const is evaluated.
        if (negative)
            e = unary(Op::Neg, std::move(e));
        if (!atStatementEnd() && !isSymbol(",") && !(m_singleLineIf > 0 && isWord("ELSE")))
            fail(kExpectedEndOfStatement);
        return e;
    }

    // Shared by Dim and ReDim, with needBounds set for ReDim. Dim a() is accepted as an array
    // without bounds; ReDim a and ReDim a() are not. Dim a(2 + 1) is refused because the token
    // after the 2 is neither a comma nor a closing parenthesis.
    void dimItems(Stmt &s, bool needBounds)
    {
        do {
            DimItem item;
            item.name = identifier(&item.spelling);
            if (acceptSymbol("(")) {
                item.isArray = true;
                if (!isSymbol(")")) {
                    do {
                        // Dim sizes are fixed when the code is read; ReDim
                        // takes any expression.
                        if (!needBounds && !(at(Token::Number) && isEndOfBound(1)))
                            fail(kExpectedIntegerConstant);
                        item.bounds.push_back(expression());
                    } while (acceptSymbol(","));
                }
                expectSymbol(")", kExpectedCloseParen);
            }
            if (needBounds && item.bounds.empty())
                fail(kExpectedOpenParen);
            s.items.push_back(std::move(item));
        } while (acceptSymbol(","));
    }

    std::unique_ptr<Stmt> ifStatement(int32_t line)
    {
        ++m_i;
        auto s = make(Stmt::If, line);
        ExprPtr cond = expression();
        expectWord("THEN", kExpectedThen);
        // The token after Then selects the form: a separator means the block form closed by End
        // If, anything else the single-line form that needs no End If.
        if (!at(Token::Newline) && !at(Token::Colon) && !at(Token::End)) {
            // Single-line form: statements up to the end of the line.
            ++m_singleLineIf;
            Block then = lineStatements();
            s->branches.emplace_back(std::move(cond), std::move(then));
            // Else goes to the innermost open If. In If a Then If b Then c Else d, the inner If
            // stops before Else and takes it; the outer one then finds the line end and has no
            // Else part.
            if (acceptWord("ELSE")) {
                s->hasElse = true;
                s->body = lineStatements();
            }
            --m_singleLineIf;
            return s;
        }
        Block then = block({"ELSEIF", "ELSE", "END"}, kExpectedEnd);
        s->branches.emplace_back(std::move(cond), std::move(then));
        // Once Else has been read, block() stops only at END, so a later ElseIf or second Else
        // fails there. When this loop ends the cursor is on END.
        for (;;) {
            if (acceptWord("ELSEIF")) {
                ExprPtr c = expression();
                expectWord("THEN", kExpectedThen);
                endOfStatement();
                Block b = block({"ELSEIF", "ELSE", "END"}, kExpectedEnd);
                s->branches.emplace_back(std::move(c), std::move(b));
            } else if (acceptWord("ELSE")) {
                s->hasElse = true;
                s->body = block({"END"}, kExpectedEnd);
            } else {
                break;
            }
        }
        ++m_i; // END
        expectWord("IF", kExpectedIf);
        return s;
    }

    Block lineStatements()
    {
        Block b;
        for (;;) {
            // Only colons are skipped. A line break has to stay in place, because it ends both the
            // list and the If statement. The list may be empty, as in If a Then Else b.
            while (at(Token::Colon))
                ++m_i;
            if (at(Token::Newline) || at(Token::End) || isWord("ELSE"))
                return b;
            stray();
            b.push_back(statement());
            endOfStatementOrElse();
        }
    }

    // Handles both For forms. The loop variable is a plain name in each, with no index or member,
    // so that loopBody() can compare it with the name after Next.
    std::unique_ptr<Stmt> forStatement(int32_t line)
    {
        ++m_i;
        if (acceptWord("EACH")) {
            auto s = make(Stmt::ForEach, line);
            s->target = nameExpr();
            expectWord("IN", kExpectedIn);
            s->expr = expression();
            loopBody(*s);
            return s;
        }
        auto s = make(Stmt::For, line);
        if (!at(Token::Ident) || isReserved(cur().text))
            fail(kInvalidForVariable);
        s->target = nameExpr();
        expectSymbol("=", kExpectedEquals);
        s->expr = expression();
        expectWord("TO", kExpectedTo);
        s->limit = expression();
        // Without Step the field is left unset, and whoever runs the loop has to supply the
        // increment.
        if (acceptWord("STEP"))
            s->step = expression();
        loopBody(*s);
        return s;
    }

    // Reads the body and the Next of either For form; s.target must be set beforehand. The loop
    // count is raised only around the body.
    void loopBody(Stmt &s)
    {
        endOfStatement();
        ++m_fors;
        s.body = block({"NEXT"}, kExpectedNext);
        --m_fors;
        ++m_i;
        // The name after Next is optional but must be that of this loop, so crossed loops such as
        // For i, For j, Next i are rejected. Letter case does not matter, since both sides are in
        // upper case.
        if (at(Token::Ident) && !isReserved(cur().text)) {
            if (cur().text != s.target->name)
                fail(kInvalidForVariable);
            ++m_i;
        }
    }

    ExprPtr nameExpr()
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Name;
        e->name = identifier(&e->spelling);
        return e;
    }

    // The condition may stand after Do or after Loop, but not both. Without one, expr stays empty
    // and the loop ends only through an Exit or an error. testFirst is cleared only for a
    // condition at the bottom.
    std::unique_ptr<Stmt> doStatement(int32_t line)
    {
        ++m_i;
        auto s = make(Stmt::Do, line);
        if (isWord("WHILE") || isWord("UNTIL")) {
            s->until = isWord("UNTIL");
            ++m_i;
            s->expr = expression();
        }
        endOfStatement();
        ++m_dos;
        s->body = block({"LOOP"}, kExpectedLoop);
        --m_dos;
        ++m_i;
        if (isWord("WHILE") || isWord("UNTIL")) {
            if (s->expr)
                fail(kExpectedEndOfStatement);
            s->until = isWord("UNTIL");
            s->testFirst = false;
            ++m_i;
            s->expr = expression();
        } else if (!atStatementEnd()) {
            fail(kExpectedWhileUntil);
        }
        return s;
    }

    // Collects the Case clauses in source order. A statement between the Select line and the first
    // Case is not accepted and reports a missing End.
    std::unique_ptr<Stmt> selectStatement(int32_t line)
    {
        ++m_i;
        expectWord("CASE", kExpectedCase);
        auto s = make(Stmt::Select, line);
        s->expr = expression();
        endOfStatement();
        skipSeparators();
        while (acceptWord("CASE")) {
            CaseClause clause;
            if (acceptWord("ELSE")) {
                s->hasElse = true;
            } else {
                do {
                    clause.values.push_back(expression());
                } while (acceptSymbol(","));
            }
            endOfStatement();
            clause.body = block({"CASE", "END"}, kExpectedEnd);
            s->cases.push_back(std::move(clause));
            // Case Else has no values and must be the last clause: after it only End Select is
            // accepted, and a further Case fails on the missing End.
            if (s->hasElse)
                break;
        }
        expectWord("END", kExpectedEnd);
        expectWord("SELECT", kExpectedSelect);
        return s;
    }

    // Reads the left side first and then lets the next token decide. Only this first equals sign
    // assigns; the rest is an expression, so a = b = c stores the result of comparing b with c in
    // a.
    std::unique_ptr<Stmt> assignOrCall(int32_t line)
    {
        ExprPtr target = reference();
        if (acceptSymbol("=")) {
            auto s = make(Stmt::Assign, line);
            s->target = std::move(target);
            s->expr = expression();
            return s;
        }
        auto s = make(Stmt::Call, line);
        if (target->hasArgs) {
            // name(x) is a call with the parenthesised x; name(x), y passes
            // (x) and y; name(x, y) without Call is VBScript's error 1044.
            if (target->args.size() == 1)
                target->args[0]->parenthesised = true;
            if (acceptSymbol(",")) {
                if (target->args.size() != 1)
                    fail(kParenthesesOnSubCall);
                // Makes f(x), y look in the tree like a call without brackets whose first argument
                // is a parenthesised x; the remaining arguments are then appended after it.
                target->hasArgs = false;
                do {
                    target->args.push_back(expression());
                } while (acceptSymbol(","));
            } else if (target->args.size() > 1) {
                fail(kParenthesesOnSubCall);
            }
        } else if (!atStatementEnd() && !(m_singleLineIf > 0 && isWord("ELSE"))) {
            do {
                target->args.push_back(expression());
            } while (acceptSymbol(","));
        }
        s->expr = std::move(target);
        return s;
    }

    // name, name(args), name.member, name.member(args)
    ExprPtr reference()
    {
        // Builds the chain from left to right with the last member on top: a.b(1).c is member c
        // over member b with one argument over the name a.
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Name;
        e->name = identifier(&e->spelling);
        arguments(*e);
        while (acceptSymbol(".")) {
            auto m = std::make_unique<Expr>();
            m->kind = Expr::Member;
            // Any word is accepted after a dot, reserved or not, so an object may have a member
            // called End or Next. That is why identifier() is not used here.
            if (!at(Token::Ident))
                fail(kExpectedIdentifier);
            m->spelling = cur().spelling;
            m->name = m_t[m_i++].text;
            // Read before the move, because e is empty after it.
            const int32_t below = e->depth;
            m->lhs = std::move(e);
            arguments(*m);
            m->depth = std::max(m->depth, below + 1);
            e = std::move(m);
        }
        return e;
    }

    void arguments(Expr &e)
    {
        if (!acceptSymbol("("))
            return;
        // Set even for empty brackets, so f() and f can still be told apart in the tree.
        e.hasArgs = true;
        if (!isSymbol(")")) {
            do {
                e.args.push_back(expression());
                e.depth = std::max(e.depth, e.args.back()->depth + 1);
            } while (acceptSymbol(","));
            if (e.depth > kMaxTreeDepth)
                fail(kOutOfStack);
        }
        expectSymbol(")", kExpectedCloseParen);
    }

    // ---- expressions, loosest first
    ExprPtr binary(Op op, ExprPtr l, ExprPtr r)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Binary;
        e->op = op;
        // Taken before the operands are moved into the node. In 1+1+1 each further plus puts one
        // more level above the left operand while the parser itself stays in a loop, so the
        // nesting limit would not notice a long chain.
        e->depth = std::max(l->depth, r->depth) + 1;
        if (e->depth > kMaxTreeDepth)
            fail(kOutOfStack);
        e->lhs = std::move(l);
        e->rhs = std::move(r);
        return e;
    }
    // There is no depth test here: a run of signs or Nots recurses in the parser, where each one
    // already counts against kMaxNesting.
    ExprPtr unary(Op op, ExprPtr operand)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Unary;
        e->op = op;
        e->depth = operand->depth + 1;
        e->lhs = std::move(operand);
        return e;
    }

    // Entry point for a full expression. Brackets, arguments and indexes all come back through
    // here, so this one Depth bounds their nesting.
    ExprPtr expression()
    {
        Depth depth(*this);
        return wordLevel(0);
    }

    // Imp, Eqv, Xor, Or, And: left-associative word operators.
    ExprPtr wordLevel(int level)
    {
        // The two tables go together by index, loosest operator first, and the test for level 5
        // below must match their length.
        static const char *const kWords[] = {"IMP", "EQV", "XOR", "OR", "AND"};
        static const Op kOps[] = {Op::Imp, Op::Eqv, Op::Xor, Op::Or, Op::And};
        if (level == 5)
            return notLevel();
        ExprPtr l = wordLevel(level + 1);
        // The right operand is parsed one level tighter, which gives both precedence and left
        // grouping: a Or b And c is a Or (b And c), while a Or b Or c is (a Or b) Or c. The later
        // binary levels work in the same way.
        while (acceptWord(kWords[level]))
            l = binary(kOps[level], std::move(l), wordLevel(level + 1));
        return l;
    }

    ExprPtr notLevel()
    {
        // Not takes a whole comparison as its operand: Not a = b means Not (a = b).
        if (acceptWord("NOT")) {
            Depth depth(*this);
            return unary(Op::Not, notLevel());
        }
        return comparison();
    }

    ExprPtr comparison()
    {
        // Comparisons chain to the left: 1 < 2 < 3 compares the result of 1 < 2 with 3.
        ExprPtr l = concat();
        for (;;) {
            Op op;
            if (isSymbol("="))
                op = Op::Eq;
            else if (isSymbol("<>"))
                op = Op::Ne;
            else if (isSymbol("<"))
                op = Op::Lt;
            else if (isSymbol(">"))
                op = Op::Gt;
            else if (isSymbol("<="))
                op = Op::Le;
            else if (isSymbol(">="))
                op = Op::Ge;
            else if (isWord("IS"))
                op = Op::Is;
            else
                return l;
            ++m_i;
            l = binary(op, std::move(l), concat());
        }
    }

    ExprPtr concat()
    {
        // Concatenation is looser than arithmetic but tighter than comparison: 1 + 2 & 3 joins 3
        // and 3, giving 33.
        ExprPtr l = additive();
        while (acceptSymbol("&"))
            l = binary(Op::Concat, std::move(l), additive());
        return l;
    }

    ExprPtr additive()
    {
        ExprPtr l = modulus();
        for (;;) {
            if (acceptSymbol("+"))
                l = binary(Op::Add, std::move(l), modulus());
            else if (acceptSymbol("-"))
                l = binary(Op::Sub, std::move(l), modulus());
            else
                return l;
        }
    }

    ExprPtr modulus()
    {
        // Mod is looser than * and the integer division: 10 Mod 3 * 2 is 10 Mod 6, which is 4.
        ExprPtr l = intDivision();
        while (acceptWord("MOD"))
            l = binary(Op::Mod, std::move(l), intDivision());
        return l;
    }

    ExprPtr intDivision()
    {
        ExprPtr l = multiplicative();
        while (acceptSymbol("\\"))
            l = binary(Op::IntDiv, std::move(l), multiplicative());
        return l;
    }

    ExprPtr multiplicative()
    {
        // * and / share a level and group to the left: 8 / 2 * 4 is 16.
        ExprPtr l = negation();
        for (;;) {
            if (acceptSymbol("*"))
                l = binary(Op::Mul, std::move(l), negation());
            else if (acceptSymbol("/"))
                l = binary(Op::Div, std::move(l), negation());
            else
                return l;
        }
    }

    // Unary minus binds looser than ^: -2^2 is -4.
    ExprPtr negation()
    {
        // The operand is read by negation() again, down to power(), so the power is complete
        // before the sign applies. The recursion does not pass through expression() and therefore
        // needs a Depth of its own.
        if (acceptSymbol("-")) {
            Depth depth(*this);
            return unary(Op::Neg, negation());
        }
        if (acceptSymbol("+")) {
            Depth depth(*this);
            return unary(Op::Plus, negation());
        }
        return power();
    }

    ExprPtr power()
    {
        // Powers group to the left: 2^3^2 is 8^2, or 64.
        ExprPtr l = primary();
        while (acceptSymbol("^"))
            l = binary(Op::Pow, std::move(l), exponent());
        return l;
    }

    // The right side of ^ may carry its own sign: 2^-1.
    ExprPtr exponent()
    {
        // A sign here covers only the one operand: 2^-1^2 is (2^-1)^2, or 0.25. A plus sign is
        // dropped, whereas negation() keeps it as a node.
        Depth depth(*this);
        if (acceptSymbol("-"))
            return unary(Op::Neg, exponent());
        if (acceptSymbol("+"))
            return exponent();
        return primary();
    }

    ExprPtr literal(ScriptValue v)
    {
        auto e = std::make_unique<Expr>();
        e->kind = Expr::Literal;
        e->value = std::move(v);
        return e;
    }

    ExprPtr primary()
    {
        if (at(Token::Number) || at(Token::String))
            return literal(m_t[m_i++].value);
        if (acceptSymbol("(")) {
            ExprPtr e = expression();
            expectSymbol(")", kExpectedCloseParen);
            // Brackets get no node of their own; the mark is set on the inner expression. Grouping
            // is already fixed by the shape of the tree, so the mark only records that brackets
            // were written.
            e->parenthesised = true;
            return e;
        }
        if (!at(Token::Ident))
            fail(kExpectedExpression);
        // A reference into the token list. It stays valid while the cursor moves, because the list
        // is not changed after construction.
        const std::string &w = cur().text;
        if (w == "TRUE" || w == "FALSE") {
            ++m_i;
            return literal(ScriptValue::fromBool(w == "TRUE"));
        }
        if (w == "EMPTY") {
            ++m_i;
            return literal(ScriptValue());
        }
        if (w == "NULL") {
            ++m_i;
            return literal(ScriptValue::null());
        }
        if (w == "NOTHING") {
            ++m_i;
            return literal(ScriptValue::object());
        }
        if (isReserved(w))
            fail(kExpectedExpression);
        return reference();
    }

    std::vector<Token> m_t;
    const std::vector<std::string> &m_lines;
    // Index of the current token. It never passes the End token, because each step follows a check
    // that some other token is there.
    size_t m_i = 0;
    int m_depth = 0;
    int m_fors = 0;
    int m_dos = 0;
    int m_inProc = 0; // 1 Sub, 2 Function
    // A count and not a flag, since single-line Ifs nest; while it is above zero, Else may end a
    // statement.
    int m_singleLineIf = 0;
    std::vector<std::string> m_declared; // by Dim and Const in the current scope
};

} // namespace

// Throws VbsError on the first mistake, so a returned program is complete. It is created on the
// heap first because its procedures keep its address.
std::shared_ptr<Program> parseProgram(const std::string &source)
{
    auto prog = std::make_shared<Program>();
    // Must come before the Lexer and Parser, which refer to these lines for their messages. The
    // lines stay in the program afterwards.
    prog->lines = splitLines(source);
    Lexer lexer(source, prog->lines);
    Parser parser(lexer.run(), prog->lines);
    parser.program(*prog);
    return prog;
}

// For a single expression outside a program. The split lines can be local because both readers are
// gone when it returns; line numbers in its errors count within this text.
ExprPtr parseExpression(const std::string &source)
{
    const std::vector<std::string> lines = splitLines(source);
    Lexer lexer(source, lines);
    Parser parser(lexer.run(), lines);
    return parser.wholeExpression();
}

} // namespace platform::vbs
