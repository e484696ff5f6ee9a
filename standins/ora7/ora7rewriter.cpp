/*
 * Turns an Oracle SQL statement into text that SQLite accepts, working on a token list rather than
 * on the raw string. Tokenize makes the list; Rewrite then cleans up names, checks ROWID use,
 * rebuilds hierarchical queries and outer joins, turns concatenation and division into helper
 * calls, and has Emit join the tokens again. Each step replaces the list for the next one, so
 * their order matters. Every token carries the offset of its source text, generated ones borrowing
 * that of a nearby original, which lets SourceOffset lead an error position in the new text back
 * to the client's statement.
 */
#include "standins/ora7/ora7rewriter.h"

#include "standins/ora7/ora7.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

using Token = COra7Rewriter::Token;
using Kind = COra7Rewriter::Kind;
using Tokens = std::vector<Token>;

// Digits are accepted too, so Tokenize has to test for a number before it tests for a name. Bytes
// from 0x80 up also cover the single-byte katakana of Shift-JIS.
bool IsNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

// The client's text is Shift-JIS: a lead byte and its trail byte (which may be an
// ASCII letter or a backslash) are one character.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Bytes of the name character at i; 0 when none starts there.
size_t NameCharLength(const std::string& s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The trail byte is taken unseen, whatever its value. A lead byte at the very end of the text
    // has no partner and counts as one byte through IsNameChar.
    if (IsLeadByte(c) && i + 1 < s.size()) {
        return 2;
    }
    return IsNameChar(c) ? 1 : 0;
}

// Returns i itself when no name starts there, which Tokenize uses to recognise a colon without a
// name.
size_t NameEnd(const std::string& s, size_t i)
{
    while (i < s.size()) {
        const size_t len = NameCharLength(s, i);
        if (len == 0) {
            break;
        }
        i += len;
    }
    return i;
}

// Upper-cases the single-byte letters only: a trail byte is never changed.
std::string Upper(std::string s)
{
    // The skip matters because a trail byte may have the value of a lower-case letter; changing it
    // would produce a different character.
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (IsLeadByte(c) && i + 1 < s.size()) {
            ++i;
        } else {
            s[i] = static_cast<char>(std::toupper(c));
        }
    }
    return s;
}

Token Make(Kind k, const char* text, int src) { return Token{k, text, src}; }

bool IsOp(const Token& t, const char* op) { return t.kind == Kind::Op && t.text == op; }

// The depth-0 positions of `word` in [b, e).
size_t FindTop(const Tokens& toks, size_t b, size_t e, const char* word)
{
    // Words inside brackets belong to sub-queries or calls and are passed over. The result e means
    // "not found", so callers compare with the end they passed in.
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
        if (IsOp(toks[i], "(")) {
            ++depth;
        } else if (IsOp(toks[i], ")")) {
            --depth;
        } else if (depth == 0 && COra7Rewriter::Is(toks[i], word)) {
            return i;
        }
    }
    return e;
}

// Splits [b, e) at depth-0 tokens for which `split` is true.
template <class F>
std::vector<Tokens> SplitTop(const Tokens& toks, size_t b, size_t e, F split)
{
    // The splitting tokens themselves are dropped, and there is at least one part even for an
    // empty range. "a, f(b, c), d" split at commas gives three parts, because the inner comma is
    // at depth 1.
    std::vector<Tokens> parts(1);
    int depth = 0;
    for (size_t i = b; i < e; ++i) {
        if (IsOp(toks[i], "(")) {
            ++depth;
        } else if (IsOp(toks[i], ")")) {
            --depth;
        }
        if (depth == 0 && split(toks, i)) {
            parts.emplace_back();
            continue;
        }
        parts.back().push_back(toks[i]);
    }
    return parts;
}

void Append(Tokens& to, const Tokens& from) { to.insert(to.end(), from.begin(), from.end()); }

// JOIN and ON are not in the list, so a FROM clause written with joins counts as one clause up to
// its WHERE or a later word.
bool IsClauseWord(const Token& t)
{
    static const char* const words[] = {"WHERE", "GROUP", "ORDER", "START", "CONNECT", "HAVING",
                                        "UNION", "MINUS", "INTERSECT", "FOR"};
    for (const char* w : words) {
        if (COra7Rewriter::Is(t, w)) {
            return true;
        }
    }
    return false;
}

// End of the clause that starts after `b`: the next depth-0 clause word.
size_t ClauseEnd(const Tokens& toks, size_t b)
{
    int depth = 0;
    for (size_t i = b; i < toks.size(); ++i) {
        if (IsOp(toks[i], "(")) {
            ++depth;
        } else if (IsOp(toks[i], ")")) {
            // A closing bracket at depth 0 was opened before b, so it ends the enclosing sub-query
            // and the clause with it.
            if (depth == 0) {
                return i;
            }
            --depth;
        } else if (depth == 0 && (IsClauseWord(toks[i]) || IsOp(toks[i], ";"))) {
            return i;
        }
    }
    return toks.size();
}

} // namespace

// Both callbacks are kept and called during Rewrite. isUser receives an owner name without its
// quotes, isView the table token's text as it stands.
COra7Rewriter::COra7Rewriter(std::function<bool(const std::string&)> isUser,
                             std::function<bool(const std::string&)> isView)
    : m_is_user(std::move(isUser))
    , m_is_view(std::move(isView))
{
}

// Tokenize upper-cases words, so `word` must be given in upper case. A quoted name never matches,
// even if it spells a keyword.
bool COra7Rewriter::Is(const Token& t, const char* word)
{
    return t.kind == Kind::Word && t.text == word;
}

// `open` is the index of a "(" token. An unclosed bracket gives toks.size(), which callers must
// check before they use the result as an index.
size_t COra7Rewriter::Close(const Tokens& toks, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < toks.size(); ++i) {
        if (IsOp(toks[i], "(")) {
            ++depth;
        } else if (IsOp(toks[i], ")") && --depth == 0) {
            return i;
        }
    }
    return toks.size();
}

// Tokens are appended to `out`, which is not cleared. The one failure is an unclosed quote, and
// errorPos then holds the offset of the opening one.
bool COra7Rewriter::Tokenize(const std::string& sql, Tokens& out, int& errorPos)
{
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(sql[i]);
        const int at = static_cast<int>(i);
        if (std::isspace(c)) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            // An unclosed comment swallows the rest of the statement and is not an error.
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'' || c == '"') {
            size_t j = i + 1;
            std::string text(1, static_cast<char>(c));
            for (;;) {
                if (j >= n) {
                    errorPos = at;
                    return false;
                }
                if (sql[j] == static_cast<char>(c)) {
                    // A doubled quote is part of the text and stays doubled, so 'it''s' can be
                    // emitted again unchanged. Scanning single bytes is enough here, as a
                    // Shift-JIS trail byte never has the value of a quote.
                    if (j + 1 < n && sql[j + 1] == static_cast<char>(c)) {
                        text += sql.substr(j, 2);
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            text += static_cast<char>(c);
            out.push_back(Token{c == '\'' ? Kind::String : Kind::Quoted, text, at});
            i = j + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            size_t j = i;
            while (j < n && (std::isdigit(static_cast<unsigned char>(sql[j])) || sql[j] == '.')) {
                ++j;
            }
            // The exponent is taken only when a digit follows the optional sign. In "2E5" it joins
            // the number; in "2E" the number ends at 2 and E starts the next token.
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                size_t k = j + 1;
                if (k < n && (sql[k] == '+' || sql[k] == '-')) {
                    ++k;
                }
                if (k < n && std::isdigit(static_cast<unsigned char>(sql[k]))) {
                    j = k;
                    while (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) {
                        ++j;
                    }
                }
            }
            out.push_back(Token{Kind::Number, sql.substr(i, j - i), at});
            i = j;
        } else if (IsNameChar(c)) {
            const size_t j = NameEnd(sql, i);
            out.push_back(Token{Kind::Word, Upper(sql.substr(i, j - i)), at});
            i = j;
        } else if (c == ':' && !(i + 1 < n && sql[i + 1] == '=')) {
            // Blanks between the colon and the name are dropped and the name is upper-cased, so ":
            // id" and ":ID" give the same bind. Digits are name characters, which makes ":1" a
            // bind as well.
            size_t j = i + 1;
            while (j < n && (sql[j] == ' ' || sql[j] == '\t' || sql[j] == '\r' || sql[j] == '\n')) {
                ++j;
            }
            const size_t k = j < n ? NameEnd(sql, j) : j;
            if (k == j && j >= n) {
                // A colon with only blanks after it: a placeholder that can never be bound.
                out.push_back(Token{Kind::Bind, ":", at});
                i = j;
            } else if (k == j) {
                out.push_back(Token{Kind::Op, ":", at});
                i = i + 1;
            } else {
                out.push_back(Token{Kind::Bind, ":" + Upper(sql.substr(j, k - j)), at});
                i = k;
            }
        } else {
            // Unlisted characters become one-byte operators. "(+)" must be caught whole, otherwise
            // its brackets would count in every depth search; "^=" is stored as "<>" because
            // SQLite does not know it.
            static const char* const ops[] = {"(+)", "||", "<>", "!=", "^=", "<=", ">=", ":=", "=>", ".."};
            std::string op(1, static_cast<char>(c));
            for (const char* o : ops) {
                if (sql.compare(i, std::strlen(o), o) == 0) {
                    op = o;
                    break;
                }
            }
            if (op == "^=") {
                op = "<>";
            }
            out.push_back(Token{Kind::Op, op, at});
            i += op == "<>" && sql[i] == '^' ? 2 : op.size();
        }
    }
    return true;
}

COra7Rewriter::Output COra7Rewriter::Emit(const Tokens& toks)
{
    // Tokens are set apart by one blank, except around a dot. The map records where each token
    // starts, after that blank: SELECT at source 0 and A at source 9 become "SELECT A" with the
    // entries (0, 0) and (7, 9).
    Output out;
    for (size_t i = 0; i < toks.size(); ++i) {
        const Token& t = toks[i];
        if (!out.sql.empty() && !IsOp(t, ".") && !(i > 0 && IsOp(toks[i - 1], "."))) {
            out.sql += ' ';
        }
        out.map.emplace_back(static_cast<int>(out.sql.size()), t.src);
        // A lone colon has no name that SQLite could parse, so it goes out as an anonymous
        // placeholder.
        out.sql += t.kind == Kind::Bind && t.text == ":" ? "?" : t.text;
    }
    return out;
}

int COra7Rewriter::SourceOffset(const Output& out, int pos)
{
    int src = 0;
    // The map is in ascending output order, so the last entry not beyond pos is the token that
    // contains it. With the entries (0, 0) and (7, 9), position 3 gives 0 and position 8 gives 9.
    for (const auto& [o, s] : out.map) {
        if (o > pos) {
            break;
        }
        src = s;
    }
    return src;
}

void COra7Rewriter::Normalize(Tokens& toks) const
{
    Tokens res;
    for (size_t i = 0; i < toks.size(); ++i) {
        Token t = toks[i];
        // Looks at the tokens already written, not at the input: once an owner and its dot are
        // dropped, the name behind them counts as the start of a name again.
        const bool afterDot = !res.empty() && IsOp(res.back(), ".");
        // A name must follow the dot, so in "EMP.*" the first part is never taken for an owner.
        const bool beforeDot = i + 2 < toks.size() && IsOp(toks[i + 1], ".") &&
                               (toks[i + 2].kind == Kind::Word || toks[i + 2].kind == Kind::Quoted);
        // Oracle treats the empty string as NULL, while SQLite keeps the two apart.
        if (t.kind == Kind::String && t.text == "''") {
            res.push_back(Make(Kind::Word, "NULL", t.src));
            continue;
        }
        // An owner may be written quoted too ("ADMIN"."EMP").
        const bool quoted = t.kind == Kind::Quoted && t.text.size() >= 2 && t.text.front() == '"';
        const std::string owner = quoted ? t.text.substr(1, t.text.size() - 2) : t.text;
        if ((t.kind == Kind::Word || quoted) && !afterDot && beforeDot && (owner == "SYS" || m_is_user(owner))) {
            ++i; // the owner and its dot: every user's objects share one name space
            continue;
        }
        // Only the bare word is the pseudo-column. T.USER after a dot is an ordinary column, and a
        // word already followed by "(" is left alone.
        if (t.kind == Kind::Word && !afterDot && (t.text == "SYSDATE" || t.text == "USER") &&
            !(i + 1 < toks.size() && IsOp(toks[i + 1], "("))) {
            res.push_back(Make(Kind::Word, t.text == "USER" ? "ORA_USER" : "ORA_SYSDATE", t.src));
            res.push_back(Make(Kind::Op, "(", t.src));
            res.push_back(Make(Kind::Op, ")", t.src));
            continue;
        }
        // SQLite gives these words a meaning of its own, so they are quoted to be read as names.
        // As a result a LIMIT clause in the input does not survive as a clause.
        static const char* const sqliteOnly[] = {"LIMIT", "DEFERRABLE", "OFFSET", "GLOB", "REGEXP", "ISNULL",
                                                 "NOTNULL", "AUTOINCREMENT", "INDEXED"};
        bool reserved = false;
        for (const char* w : sqliteOnly) {
            reserved = reserved || (t.kind == Kind::Word && t.text == w);
        }
        // SQLite takes neither "#" nor a double-byte character's trail byte (a backslash,
        // "[", "@", ...) in a plain name.
        const bool plain = t.kind == Kind::Word && t.text.find_first_of("#$") == std::string::npos &&
                           std::none_of(t.text.begin(), t.text.end(), [](char ch) { return (ch & 0x80) != 0; });
        if (reserved || (t.kind == Kind::Word && !plain)) {
            // The kind changes along with the text, so later steps no longer see this token as a
            // keyword.
            t = Make(Kind::Quoted, ("\"" + t.text + "\"").c_str(), t.src);
        }
        res.push_back(t);
    }
    toks.swap(res);
}

// SELECT list FROM table [WHERE w] START WITH s CONNECT BY c becomes a recursive
// common table expression that numbers the levels and keeps the tree order.
bool COra7Rewriter::ConnectBy(Tokens& toks, Output& out)
{
    // Both words are looked for at depth 0 only; a statement with neither passes through
    // unchanged.
    const size_t start = FindTop(toks, 0, toks.size(), "START");
    const size_t connect = FindTop(toks, 0, toks.size(), "CONNECT");
    if (start == toks.size() && connect == toks.size()) {
        return true;
    }
    const size_t from = FindTop(toks, 0, toks.size(), "FROM");
    if (start == toks.size() || connect == toks.size() || from == toks.size() ||
        start + 1 >= toks.size() || !Is(toks[start + 1], "WITH") || connect + 1 >= toks.size() ||
        !Is(toks[connect + 1], "BY")) {
        out.error = ORA7_INVALID_SQL;
        // A missing word has the index toks.size(), so min picks the one that is present.
        out.errorPos = toks[std::min(start, connect)].src;
        return false;
    }
    const size_t fromEnd = ClauseEnd(toks, from + 1);
    // The clause must hold exactly one token, which also rules out an alias. Normalize has already
    // removed an owner such as ADMIN., which would otherwise count as extra tokens.
    if (fromEnd != from + 2) {
        out.error = ORA7_INVALID_SQL; // one plain table only
        out.errorPos = toks[from].src;
        out.detail = "CONNECT BY over more than one table";
        return false;
    }
    const Token table = toks[from + 1];
    const size_t where = FindTop(toks, 0, toks.size(), "WHERE");
    // START WITH and CONNECT BY may come in either order, since each is a clause word that ends
    // the other.
    const size_t sEnd = ClauseEnd(toks, start + 2);
    const size_t cEnd = ClauseEnd(toks, connect + 2);
    const size_t order = FindTop(toks, 0, toks.size(), "ORDER");
    // Generated tokens all point at START, so an error inside them is reported there.
    const int at = toks[start].src;
    auto w = [&](const char* s) { return Make(Kind::Word, s, at); };
    auto q = [&](const char* s) { return Make(Kind::Quoted, s, at); };
    auto o = [&](const char* s) { return Make(Kind::Op, s, at); };

    // In the recursive step the table ("C$") and the rows found so far ("H$") have the same column
    // names, so each column needs a qualifier. PRIOR marks the parent row: PRIOR EMPNO = MGR
    // becomes "H$".EMPNO = "C$".MGR.
    Tokens cond;
    for (size_t i = connect + 2; i < cEnd; ++i) {
        const Token& t = toks[i];
        if (Is(t, "PRIOR")) {
            cond.push_back(q("\"H$\""));
            cond.push_back(o("."));
            continue;
        }
        const bool prevPrior = i > connect + 2 && Is(toks[i - 1], "PRIOR");
        // Function names and the operator words are also Word tokens and must not get a qualifier.
        const bool column = (t.kind == Kind::Word || t.kind == Kind::Quoted) && !prevPrior &&
                            !(i + 1 < cEnd && IsOp(toks[i + 1], "(")) && !Is(t, "AND") &&
                            !Is(t, "OR") && !Is(t, "NOT") && !Is(t, "NULL") && !Is(t, "IS") &&
                            !Is(t, "IN") && !Is(t, "LIKE") && !Is(t, "BETWEEN");
        if (column) {
            cond.push_back(q("\"C$\""));
            cond.push_back(o("."));
        }
        cond.push_back(t);
    }

    // The first branch selects the START WITH rows at level 1. "P$" is the sort path: ROWIDs
    // padded with zeros to ten digits, so that 2 sorts before 10 when compared as text.
    Tokens res{w("WITH"), w("RECURSIVE"), q("\"H$\""), w("AS"), o("("), w("SELECT"), q("\"C$\""),
               o("."), o("*"), o(","), Make(Kind::Number, "1", at), w("AS"), q("\"LEVEL\""), o(","),
               w("PRINTF"), o("("), Make(Kind::String, "'%010d'", at), o(","), q("\"C$\""), o("."),
               w("ROWID"), o(")"), w("AS"), q("\"P$\""), w("FROM"), table, q("\"C$\""), w("WHERE"),
               o("(")};
    res.insert(res.end(), toks.begin() + static_cast<long>(start + 2), toks.begin() + static_cast<long>(sEnd));
    // A child's path is its parent's path, a slash and its own ROWID. Text order therefore puts
    // each row before its descendants. The brackets around the conditions keep an OR inside them
    // from spreading.
    Append(res, {o(")"), w("UNION"), w("ALL"), w("SELECT"), q("\"C$\""), o("."), o("*"), o(","),
                 q("\"H$\""), o("."), q("\"LEVEL\""), o("+"), Make(Kind::Number, "1", at), o(","),
                 q("\"H$\""), o("."), q("\"P$\""), o("||"), Make(Kind::String, "'/'", at), o("||"),
                 w("PRINTF"), o("("), Make(Kind::String, "'%010d'", at), o(","), q("\"C$\""), o("."),
                 w("ROWID"), o(")"), w("FROM"), table, q("\"C$\""), o(","), q("\"H$\""),
                 w("WHERE"), o("(")});
    Append(res, cond);
    Append(res, {o(")"), o(")")});
    // The original select list now reads from the finished hierarchy instead of the table.
    res.insert(res.end(), toks.begin(), toks.begin() + static_cast<long>(from + 1));
    res.push_back(q("\"H$\""));
    // WHERE filters after the tree is built, as in Oracle: a row it removes can still lead to
    // children that stay.
    if (where < toks.size()) {
        res.insert(res.end(), toks.begin() + static_cast<long>(where), toks.begin() + static_cast<long>(ClauseEnd(toks, where + 1)));
    }
    // An ORDER BY of the statement takes the place of the tree order.
    if (order < toks.size()) {
        res.insert(res.end(), toks.begin() + static_cast<long>(order), toks.end());
    } else {
        Append(res, {w("ORDER"), w("BY"), q("\"H$\""), o("."), q("\"P$\"")});
    }
    toks.swap(res);
    return true;
}

// A flat FROM list whose WHERE marks columns with "(+)": each marked item becomes
// a LEFT JOIN with the marked conditions as its ON clause.
bool COra7Rewriter::OuterJoins(Tokens& toks, Output& out)
{
    bool any = false;
    for (const Token& t : toks) {
        any = any || IsOp(t, "(+)");
    }
    if (!any) {
        return true;
    }
    const size_t from = FindTop(toks, 0, toks.size(), "FROM");
    const size_t where = FindTop(toks, 0, toks.size(), "WHERE");
    if (from == toks.size() || where == toks.size()) {
        out.error = ORA7_INVALID_SQL;
        return false;
    }
    const size_t fromEnd = ClauseEnd(toks, from + 1);
    const size_t whereEnd = ClauseEnd(toks, where + 1);
    auto comma = [](const Tokens& ts, size_t i) { return IsOp(ts[i], ","); };
    // FROM EMP E, DEPT D WHERE E.DEPTNO = D.DEPTNO (+) AND E.SAL > 100 gives two items and two
    // conditions. The first goes to D's ON clause, the second stays in WHERE.
    std::vector<Tokens> items = SplitTop(toks, from + 1, fromEnd, comma);
    auto andSplit = [](const Tokens& ts, size_t i) { return Is(ts[i], "AND"); };
    std::vector<Tokens> conds = SplitTop(toks, where + 1, whereEnd, andSplit);

    // The last token of an item is its alias, or the table name when there is none.
    auto alias = [](const Tokens& item) { return item.empty() ? std::string() : item.back().text; };
    std::vector<Tokens> on(items.size());
    Tokens rest;
    for (Tokens& c : conds) {
        int target = -1;
        Tokens clean;
        for (size_t i = 0; i < c.size(); ++i) {
            if (!IsOp(c[i], "(+)")) {
                clean.push_back(c[i]);
                continue;
            }
            // The mark follows a column written as table, dot, column, so the table name is three
            // tokens back.
            if (i >= 3 && IsOp(c[i - 2], ".")) {
                for (size_t k = 0; k < items.size(); ++k) {
                    if (alias(items[k]) == c[i - 3].text) {
                        target = static_cast<int>(k);
                    }
                }
            }
            if (target < 0) {
                out.error = ORA7_INVALID_IDENTIFIER;
                out.errorPos = c[i].src;
                out.detail = "\"(+)\" needs a column qualified by its table";
                return false;
            }
        }
        Tokens& to = target >= 0 ? on[static_cast<size_t>(target)] : rest;
        // SplitTop dropped the ANDs, so one is put back between conditions that share a clause.
        if (!to.empty()) {
            to.push_back(Make(Kind::Word, "AND", clean.empty() ? 0 : clean.front().src));
        }
        Append(to, clean);
    }
    Tokens res(toks.begin(), toks.begin() + static_cast<long>(from + 1));
    // Unmarked items come first, so that the ON clauses written after them can refer to any of
    // them.
    bool first = true;
    for (size_t k = 0; k < items.size(); ++k) {
        if (on[k].empty()) {
            if (!first) {
                res.push_back(Make(Kind::Op, ",", items[k].front().src));
            }
            Append(res, items[k]);
            first = false;
        }
    }
    for (size_t k = 0; k < items.size(); ++k) {
        if (!on[k].empty()) {
            const int at = items[k].front().src;
            Append(res, {Make(Kind::Word, "LEFT", at), Make(Kind::Word, "JOIN", at)});
            Append(res, items[k]);
            Append(res, {Make(Kind::Word, "ON", at), Make(Kind::Op, "(", at)});
            Append(res, on[k]);
            res.push_back(Make(Kind::Op, ")", at));
        }
    }
    res.insert(res.end(), toks.begin() + static_cast<long>(fromEnd), toks.begin() + static_cast<long>(where));
    // When every condition has moved to a join, the WHERE keyword must go too.
    if (!rest.empty()) {
        res.push_back(toks[where]);
        Append(res, rest);
    }
    res.insert(res.end(), toks.begin() + static_cast<long>(whereEnd), toks.end());
    toks.swap(res);
    return true;
}

// a || b || c becomes ORA_CONCAT(a, b, c), which treats NULL as the empty text
// and gives NULL for an empty result, as Oracle does.
std::vector<Token> COra7Rewriter::Concat(const Tokens& toks, const char* op)
{
    // One walk serves both operators: Rewrite calls it with "||" and then with "/", and each call
    // handles a single operator.
    const bool concat = std::strcmp(op, "||") == 0;
    // Operands: a literal, a bind, a qualified name, a function call or a group.
    std::vector<Tokens> atoms;
    std::vector<bool> isAtom;
    for (size_t i = 0; i < toks.size();) {
        const Token& t = toks[i];
        Tokens atom;
        if (IsOp(t, "(")) {
            const size_t c = Close(toks, i);
            Tokens inner(toks.begin() + static_cast<long>(i + 1), toks.begin() + static_cast<long>(std::min(c, toks.size())));
            atom.push_back(t);
            // The recursion rewrites nested brackets for the same operator before the group is
            // used as one operand.
            Append(atom, Concat(inner, op));
            if (c < toks.size()) {
                atom.push_back(toks[c]);
            }
            i = c + 1;
        } else if (t.kind == Kind::Word || t.kind == Kind::Quoted) {
            atom.push_back(t);
            ++i;
            while (i + 1 < toks.size() && IsOp(toks[i], ".")) {
                atom.push_back(toks[i]);
                atom.push_back(toks[i + 1]);
                i += 2;
            }
            // Any word before a bracket is treated like a call, IN included; the bracket's
            // contents are still rewritten and the whole stays one atom.
            if (i < toks.size() && IsOp(toks[i], "(")) {
                const size_t c = Close(toks, i);
                Tokens inner(toks.begin() + static_cast<long>(i + 1), toks.begin() + static_cast<long>(std::min(c, toks.size())));
                atom.push_back(toks[i]);
                Append(atom, Concat(inner, op));
                if (c < toks.size()) {
                    atom.push_back(toks[c]);
                }
                i = c + 1;
            }
        } else {
            atom.push_back(t);
            ++i;
        }
        // Every operator except a group's opening bracket is a non-operand, which stops a chain
        // from forming across it.
        const bool operand = !(t.kind == Kind::Op && t.text != "(");
        atoms.push_back(std::move(atom));
        isAtom.push_back(operand);
    }
    Tokens res;
    for (size_t k = 0; k < atoms.size(); ++k) {
        if (!concat && isAtom[k] && k + 2 < atoms.size() && IsOp(atoms[k + 1][0], op) && isAtom[k + 2]) {
            // a / b / c becomes ORA_DIV(ORA_DIV(a, b), c): Oracle divides exactly.
            Tokens cur = atoms[k];
            // Division groups from the left, so each round wraps what is built so far: 8 / 4 / 2
            // is ORA_DIV(ORA_DIV(8, 4), 2) = 1. SQLite's own operator would cut 7 / 2 down to 3.
            while (k + 2 < atoms.size() && IsOp(atoms[k + 1][0], op) && isAtom[k + 2]) {
                const int at = cur[0].src;
                Tokens next{Make(Kind::Word, "ORA_DIV", at), Make(Kind::Op, "(", at)};
                Append(next, cur);
                next.push_back(Make(Kind::Op, ",", at));
                Append(next, atoms[k + 2]);
                next.push_back(Make(Kind::Op, ")", at));
                cur.swap(next);
                k += 2;
            }
            Append(res, cur);
        } else if (concat && isAtom[k] && k + 2 < atoms.size() && IsOp(atoms[k + 1][0], "||") && isAtom[k + 2]) {
            const int at = atoms[k][0].src;
            Append(res, {Make(Kind::Word, "ORA_CONCAT", at), Make(Kind::Op, "(", at)});
            Append(res, atoms[k]);
            // Concatenation needs no nesting, so the whole chain goes into one argument list. k
            // ends on the last operand used, and the outer loop steps past it.
            while (k + 2 < atoms.size() && IsOp(atoms[k + 1][0], "||") && isAtom[k + 2]) {
                res.push_back(Make(Kind::Op, ",", atoms[k + 1][0].src));
                Append(res, atoms[k + 2]);
                k += 2;
            }
            res.push_back(Make(Kind::Op, ")", at));
        } else {
            Append(res, atoms[k]);
        }
    }
    return res;
}

// A ROWID beside an aggregate or in a join cannot name one row.
bool COra7Rewriter::CheckRowid(const Tokens& toks, Output& out) const
{
    if (toks.empty() || !Is(toks[0], "SELECT")) {
        return true;
    }
    const size_t from = FindTop(toks, 0, toks.size(), "FROM");
    int rowid = -1;
    bool aggregate = false;
    int depth = 0;
    for (size_t i = 1; i < from; ++i) {
        if (IsOp(toks[i], "(")) {
            ++depth;
        } else if (IsOp(toks[i], ")")) {
            --depth;
        }
        // Only a bare ROWID in the select list itself counts. T.ROWID names its table, and the
        // loop starts at 1 so that a previous token exists.
        if (depth == 0 && Is(toks[i], "ROWID") && !IsOp(toks[i - 1], ".")) {
            rowid = static_cast<int>(i);
        }
        if (i + 1 < from && IsOp(toks[i + 1], "(") &&
            (Is(toks[i], "COUNT") || Is(toks[i], "SUM") || Is(toks[i], "MIN") || Is(toks[i], "MAX") || Is(toks[i], "AVG"))) {
            aggregate = true;
        }
    }
    if (rowid < 0 || from == toks.size()) {
        return true;
    }
    const size_t fromEnd = ClauseEnd(toks, from + 1);
    // Grouping is tested before the table checks, so a grouped join reports the grouping error.
    if (aggregate || FindTop(toks, from, toks.size(), "GROUP") < toks.size() ||
        FindTop(toks, 0, from, "DISTINCT") < from) {
        out.error = ORA7_NOT_GROUP_BY;
        out.errorPos = toks[static_cast<size_t>(rowid)].src;
        return false;
    }
    bool several = false;
    for (size_t i = from + 1; i < fromEnd; ++i) {
        several = several || IsOp(toks[i], ",") || Is(toks[i], "JOIN");
        // Jumping to the closing bracket keeps the commas inside a sub-query from being read.
        if (IsOp(toks[i], "(")) {
            i = Close(toks, i);
            several = true; // a sub-query has no ROWID of its own
        }
    }
    // A view is asked about only when it is the single source; with several sources the ambiguity
    // error applies.
    if (!several && from + 1 < fromEnd && m_is_view(toks[from + 1].text)) {
        out.error = ORA7_ROWID_NOT_ALLOWED;
        out.errorPos = toks[static_cast<size_t>(rowid)].src;
        return false;
    }
    if (several) {
        out.error = ORA7_AMBIGUOUS_COLUMN;
        out.errorPos = toks[static_cast<size_t>(rowid)].src;
        return false;
    }
    return true;
}

// The tokens are taken by value because the steps change them in place. If a step fails, the
// result has an error and no SQL text.
COra7Rewriter::Output COra7Rewriter::Rewrite(Tokens toks) const
{
    Output out;
    Normalize(toks);
    // CheckRowid has to see the user's own FROM clause: after ConnectBy the statement starts with
    // WITH, and the check would let it pass at once.
    if (!CheckRowid(toks, out) || !ConnectBy(toks, out) || !OuterJoins(toks, out)) {
        return out;
    }
    // Runs last, so it also covers the "||" that ConnectBy generates for its sort path.
    toks = Concat(Concat(toks, "||"), "/");
    Output emitted = Emit(toks);
    emitted.error = out.error;
    return emitted;
}
