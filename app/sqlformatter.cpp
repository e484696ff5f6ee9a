#include "app/sqlformatter.h"

#include "platform/sjistext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t npos = std::string::npos;
constexpr std::string_view kCrLf = "\r\n";

// The words the layouts look for, then the three punctuation marks they split or
// nest at. Words are matched whole and without regard to case.
enum Token : int {
    T_SELECT, T_DISTINCT, T_ALL, T_FROM, T_WHERE, T_GROUP, T_BY, T_HAVING, T_ORDER,
    T_UNION, T_INTERSECT, T_MINUS, T_AND, T_OR, T_INTO, T_VALUES, T_SET,
    T_INSERT, T_UPDATE, T_DELETE,
    T_WORD_COUNT,
    T_COMMA = T_WORD_COUNT, T_OPEN, T_CLOSE,
    T_COUNT
};

constexpr std::array<const char*, T_WORD_COUNT> kWords = {
    "SELECT", "DISTINCT", "ALL", "FROM", "WHERE", "GROUP", "BY", "HAVING", "ORDER",
    "UNION", "INTERSECT", "MINUS", "AND", "OR", "INTO", "VALUES", "SET",
    "INSERT", "UPDATE", "DELETE",
};

size_t TokenLength(int token) { return token < T_WORD_COUNT ? std::strlen(kWords[size_t(token)]) : 1; }

int TokenOf(const char* word)
{
    for (int t = 0; t < T_WORD_COUNT; ++t)
        if (std::strcmp(kWords[size_t(t)], word) == 0)
            return t;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class NonCode { None, Literal, Name, LineComment, BlockComment };

// The end of the literal, quoted name or comment that starts at i (i itself when
// none does). An unterminated one runs to the end of the text. Quote and comment
// marks are single bytes that are never a trail byte, but a lead byte takes the
// byte after it, so the walk goes by characters.
size_t SkipNonCode(std::string_view t, size_t i, NonCode& kind)
{
    const char c = t[i];
    const char next = i + 1 < t.size() ? t[i + 1] : '\0';
    kind = c == '\'' ? NonCode::Literal : c == '"' ? NonCode::Name
         : (c == '-' && next == '-') ? NonCode::LineComment
         : (c == '/' && next == '*') ? NonCode::BlockComment : NonCode::None;
    size_t j = i;
    switch (kind) {
    case NonCode::None:
        return i;
    case NonCode::Literal:
    case NonCode::Name:
        // A doubled quote closes and reopens: the same as one literal.
        for (j = i + 1; j < t.size(); j += platform::CharLength(t, j))
            if (t[j] == c)
                return j + 1;
        return t.size();
    case NonCode::LineComment:
        // The line end is not part of the comment: it is what closes it.
        for (j = i + 2; j < t.size() && t[j] != '\r' && t[j] != '\n'; j += platform::CharLength(t, j)) {}
        return std::min(j, t.size());
    case NonCode::BlockComment:
        for (j = i + 2; j + 1 < t.size(); j += platform::CharLength(t, j))
            if (t[j] == '*' && t[j + 1] == '/')
                return j + 2;
        return t.size();
    }
    return i;
}

// The statement on one line: without leading blanks and line ends, and every
// CRLF in the code replaced by a blank. A CRLF inside a literal or quoted name
// is data, and the one that closes a "--" comment is kept: joined, it would put
// what follows into the comment.
std::string JoinLines(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    std::string out;
    out.reserve(text.size() - i);
    while (i < text.size()) {
        NonCode kind;
        const size_t end = SkipNonCode(text, i, kind);
        if (end != i) {
            out.append(text, i, end - i);
            i = end;
            if (kind == NonCode::LineComment && text.substr(i, 2) == kCrLf) {
                out += kCrLf;
                i += 2;
            }
        } else if (text.substr(i, 2) == kCrLf) {
            out += ' ';
            i += 2;
        } else {
            const size_t n = platform::CharLength(text, i);
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool OnlyBlanks(std::string_view s) { return Trim(s).empty(); }

std::string UpperAscii(std::string_view s)
{
    std::string out(s);
    for (size_t i = 0; i < out.size(); i += platform::CharLength(out, i))
        if (out[i] >= 'a' && out[i] <= 'z')
            out[i] = char(out[i] - 'a' + 'A');
    return out;
}

} // namespace

// One pass over a text: where each keyword, comma and parenthesis stands in the
// code (outside literals, quoted names and comments), each with the parenthesis
// depth before it. Every search afterwards is a binary search in these lists, so
// a layout reads its text once however many clauses and items it has.
class CSqlFormatter::Scan {
public:
    Scan(std::string_view text, const CUtility& util) : m_text(text)
    {
        int depth = 0;
        size_t word = npos; // start of the word being read
        auto endWord = [&](size_t at) {
            if (word == npos)
                return;
            const size_t n = at - word;
            if (n <= 9) {
                char buf[10] = {};
                for (size_t k = 0; k < n; ++k) {
                    const char c = text[word + k];
                    buf[k] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
                }
                if (const int t = TokenOf(buf); t >= 0)
                    m_at[size_t(t)].push_back({word, depth});
            }
            word = npos;
        };
        for (size_t i = 0; i < text.size();) {
            NonCode kind;
            if (const size_t end = SkipNonCode(text, i, kind); end != i) {
                endWord(i);
                i = end;
                continue;
            }
            const size_t n = platform::CharLength(text, i);
            const char c = text[i];
            if (n == 2 || !util.IsSeparator(c)) {
                if (word == npos)
                    word = i;
                i += n;
                continue;
            }
            endWord(i);
            if (c == ',') {
                m_at[T_COMMA].push_back({i, depth});
            } else if (c == '(') {
                m_at[T_OPEN].push_back({i, depth});
                m_parens.push_back({i, ++depth});
            } else if (c == ')') {
                m_at[T_CLOSE].push_back({i, depth});
                m_parens.push_back({i, --depth});
            }
            ++i;
        }
        endWord(text.size());
    }

    std::string_view Text() const { return m_text; }

    // The parenthesis depth at position p (of the text before it).
    int DepthAt(size_t p) const
    {
        auto it = std::lower_bound(m_parens.begin(), m_parens.end(), p,
                                   [](const Mark& m, size_t v) { return m.pos < v; });
        return it == m_parens.begin() ? 0 : std::prev(it)->depth;
    }

    // The first token at depth `depth` that starts at or after from and ends by
    // end; npos when there is none.
    size_t Find(int token, size_t from, size_t end, int depth) const
    {
        size_t found = npos;
        Walk(token, from, end, depth, [&](size_t at) {
            found = at;
            return false;
        });
        return found;
    }

    // Every token of one kind at `depth` in [from, end), in order, while f says
    // to go on.
    template <class F> void Walk(int token, size_t from, size_t end, int depth, F f) const
    {
        const std::vector<Mark>& marks = m_at[size_t(token)];
        const size_t len = TokenLength(token);
        auto it = std::lower_bound(marks.begin(), marks.end(), from,
                                   [](const Mark& m, size_t v) { return m.pos < v; });
        for (; it != marks.end() && it->pos + len <= end; ++it)
            if (it->depth == depth && !f(it->pos))
                return;
    }

    // The word comes next after p, with only blanks and line ends between: p moves
    // past it.
    bool SkipNextWord(int token, size_t& p, size_t end) const
    {
        const size_t at = Find(token, p, end, DepthAt(p));
        if (at == npos || !OnlyBlanks(m_text.substr(p, at - p)))
            return false;
        p = at + TokenLength(token);
        return true;
    }

    // The keyword at depth `depth` from `from`, directly followed (blanks and line
    // ends between) by the further words; its start and the end of the last word.
    bool FindWords(const int* tokens, int count, size_t from, size_t end, int depth, size_t& start,
                   size_t& stop) const
    {
        start = Find(tokens[0], from, end, depth);
        if (start == npos)
            return false;
        stop = start + TokenLength(tokens[0]);
        for (int k = 1; k < count; ++k) {
            const size_t at = Find(tokens[k], stop, end, depth);
            if (at == npos || !OnlyBlanks(m_text.substr(stop, at - stop)))
                return false;
            stop = at + TokenLength(tokens[k]);
        }
        return true;
    }

private:
    struct Mark {
        size_t pos;
        int depth;
    };
    std::string_view m_text;
    std::array<std::vector<Mark>, T_COUNT> m_at;
    std::vector<Mark> m_parens; // each parenthesis with the depth after it
};

void CSqlFormatter::SetIndent(const char* unit, int width)
{
    m_util.SetString(m_indent_unit, unit);
    // The width divides line lengths: never below 1.
    m_tab_cnt = std::clamp(width, 1, 9);
}

void CSqlFormatter::SetSQL(std::string_view text)
{
    m_statement = text;
    m_one_line = JoinLines(m_statement);
    m_result.clear();
}

void CSqlFormatter::Format()
{
    const Scan scan(m_one_line, m_util);
    auto startsWith = [&](int token) { return scan.Find(token, 0, m_one_line.size(), 0) == 0; };
    if (startsWith(T_SELECT))
        m_result = FormatSelect(scan, 0, m_one_line.size(), 0);
    else if (startsWith(T_UPDATE))
        m_result = FormatUpdate(scan, 0);
    else if (startsWith(T_DELETE))
        m_result = FormatDelete(scan, 0);
    else if (startsWith(T_INSERT))
        m_result = FormatInsert(scan, 0);
    else
        m_result = FormatSubqueries(m_statement);
}

std::string CSqlFormatter::FormatSelect(const Scan& scan, size_t begin, size_t end, int level) const
{
    const std::string_view text = scan.Text();
    const int base = scan.DepthAt(begin);
    // The set operators, each directly followed by the SELECT of the next query.
    static constexpr int kOps[4][3] = {
        {T_UNION, T_SELECT, 0}, {T_INTERSECT, T_SELECT, 0}, {T_MINUS, T_SELECT, 0}, {T_UNION, T_ALL, T_SELECT}};
    static constexpr int kOpWords[4] = {2, 2, 2, 3};
    std::string result;
    // One query per turn: a chain of set operators never nests calls.
    for (;;) {
        std::string out = "SELECT";
        size_t p = begin + TokenLength(T_SELECT);
        for (int word : {T_DISTINCT, T_ALL}) {
            if (scan.SkipNextWord(word, p, end)) {
                out += ' ';
                out += kWords[size_t(word)];
            }
        }
        if (end - begin > TokenLength(T_SELECT))
            out += kCrLf;

        size_t op = npos;
        size_t op_end = 0;
        for (int k = 0; k < 4; ++k) {
            size_t s = 0, e = 0;
            if (scan.FindWords(kOps[k], kOpWords[k], p, end, base, s, e) && s < op) {
                op = s;
                op_end = e;
            }
        }
        const size_t query_end = op == npos ? end : op;

        EmitClause(scan, p, query_end, T_FROM, -1, Split::Commas, level, out);
        const bool where = EmitClause(scan, p, query_end, T_WHERE, -1, Split::Commas, level, out);
        const bool group =
            EmitClause(scan, p, query_end, T_GROUP, T_BY, where ? Split::AndOr : Split::Commas, level, out);
        // The body of HAVING is still the WHERE condition when GROUP BY is missing.
        const bool condition = where && !group;
        const bool having =
            EmitClause(scan, p, query_end, T_HAVING, -1, condition ? Split::AndOr : Split::Commas, level, out);
        const Split before_order = having || condition ? Split::AndOr : Split::Commas;
        const bool order = EmitClause(scan, p, query_end, T_ORDER, T_BY, before_order, level, out);
        EmitClause(scan, p, query_end, -1, -1, order ? Split::Commas : before_order, level, out);
        result += FormatSubqueries(out);

        if (op == npos)
            return result;
        const size_t next = op_end - TokenLength(T_SELECT);
        result += UpperAscii(text.substr(op, next - op));
        result += kCrLf;
        begin = next;
        level = 0;
    }
}

std::string CSqlFormatter::FormatInsert(const Scan& scan, int level) const
{
    const std::string_view text = scan.Text();
    const size_t end = text.size();
    std::string out = "INSERT";
    size_t p = TokenLength(T_INSERT);
    // INTO only as the next word: taken from further on it would drop the table name.
    if (scan.SkipNextWord(T_INTO, p, end))
        out += " INTO";
    size_t values = scan.Find(T_VALUES, p, end, 0);
    // One parenthesised list: the text up to its "(", the items, and ")".
    auto list = [&](size_t open) {
        out.append(text, p, open + 1 - p);
        out += kCrLf;
        p = open + 1;
        EmitClause(scan, p, end, T_CLOSE, -1, Split::Commas, level - 1, out);
    };
    if (const size_t open = scan.Find(T_OPEN, p, end, 0); open != npos && (values == npos || open < values)) {
        list(open);
        values = scan.Find(T_VALUES, p, end, 0);
    }
    if (values != npos) {
        std::string_view before = text.substr(p, values - p);
        if (!out.empty() && out.back() == '\n')
            while (!before.empty() && IsBlank(before.front()))
                before.remove_prefix(1);
        out += before;
        out += "VALUES";
        out += kCrLf;
        p = values + TokenLength(T_VALUES);
        if (const size_t open = scan.Find(T_OPEN, p, end, 0); open != npos)
            list(open);
    }
    out.append(text, p, npos);
    return FormatSubqueries(out);
}

std::string CSqlFormatter::FormatUpdate(const Scan& scan, int level) const
{
    const size_t end = scan.Text().size();
    std::string out = "UPDATE\r\n";
    size_t p = TokenLength(T_UPDATE);
    EmitClause(scan, p, end, T_SET, -1, Split::Commas, level, out);
    const bool where = EmitClause(scan, p, end, T_WHERE, -1, Split::Commas, level, out);
    EmitClause(scan, p, end, -1, -1, where ? Split::AndOr : Split::Commas, level, out);
    return FormatSubqueries(out);
}

std::string CSqlFormatter::FormatDelete(const Scan& scan, int level) const
{
    const std::string_view text = scan.Text();
    const size_t end = text.size();
    std::string out = "DELETE";
    size_t p = TokenLength(T_DELETE);
    // FROM only as the next word: taken from further on it would drop the words between.
    out += scan.SkipNextWord(T_FROM, p, end) ? " FROM\r\n" : "\r\n";
    const bool where = EmitClause(scan, p, end, T_WHERE, -1, Split::Commas, level, out);
    EmitClause(scan, p, end, -1, -1, where ? Split::AndOr : Split::Commas, level, out);
    return FormatSubqueries(out);
}

std::string CSqlFormatter::FormatSubqueries(const std::string& text) const
{
    const Scan scan(text, m_util);
    std::string out;
    out.reserve(text.size());
    // The start of the output's last line, followed as the output grows.
    size_t line_start = 0;
    size_t line_checked = 0;
    auto lastLine = [&]() {
        for (; line_checked < out.size(); ++line_checked)
            if (out[line_checked] == '\n')
                line_start = line_checked + 1;
        return std::string_view(out).substr(line_start);
    };
    size_t a = 0;
    for (;;) {
        const int depth = scan.DepthAt(a);
        const size_t open = scan.Find(T_OPEN, a, text.size(), depth);
        if (open == npos)
            break;
        const size_t close = scan.Find(T_CLOSE, open + 1, text.size(), depth + 1);
        if (close == npos) {
            out.append(text, a, open + 1 - a);
            a = open + 1;
            continue;
        }
        size_t content = open + 1;
        while (content < close && IsBlank(text[content]))
            ++content;
        if (scan.Find(T_SELECT, content, close, depth + 1) != content) {
            out.append(text, a, close + 1 - a);
            a = close + 1;
            continue;
        }
        out.append(text, a, open - a);
        const int level = GetIndentLevel(lastLine());
        out += '(';
        out += FormatSelect(scan, content, close, level);
        AppendIndent(level, out);
        out += ')';
        a = close + 1;
    }
    out.append(text, a, npos);
    return out;
}

bool CSqlFormatter::EmitClause(const Scan& scan, size_t& p, size_t end, int keyword, int second, Split split,
                               int level, std::string& out) const
{
    size_t at = end;
    size_t after = end;
    if (keyword >= 0) {
        const int words[2] = {keyword, second};
        if (!scan.FindWords(words, second >= 0 ? 2 : 1, p, end, scan.DepthAt(p), at, after))
            return false;
    }
    SplitItems(scan, p, at, split, level + 1, out);
    if (keyword >= 0) {
        AppendIndent(level, out);
        out += keyword == T_CLOSE ? ")" : kWords[size_t(keyword)];
        if (second >= 0) {
            out += ' ';
            out += kWords[size_t(second)];
        }
        out += kCrLf;
        p = after;
    }
    return true;
}

void CSqlFormatter::SplitItems(const Scan& scan, size_t begin, size_t end, Split split, int item_level,
                               std::string& out) const
{
    if (split == Split::Commas) {
        SplitAt(scan, begin, end, T_COMMA, item_level, out);
        return;
    }
    // First at AND, then the lines of that again at OR: a piece keeps its inner lines.
    std::string anded;
    SplitAt(scan, begin, end, T_AND, item_level, anded);
    const Scan again(anded, m_util);
    SplitAt(again, 0, anded.size(), T_OR, item_level, out);
}

void CSqlFormatter::SplitAt(const Scan& scan, size_t begin, size_t end, int separator, int item_level,
                            std::string& out) const
{
    const std::string_view text = scan.Text();
    size_t cut = begin;
    auto piece = [&](size_t to) {
        const std::string_view item = Trim(text.substr(cut, to - cut));
        if (item.empty())
            return;
        AppendIndent(item_level, out);
        out += item;
        out += kCrLf;
    };
    const size_t length = TokenLength(separator);
    scan.Walk(separator, begin, end, scan.DepthAt(begin), [&](size_t at) {
        piece(at + length);
        cut = at + length;
        return true;
    });
    piece(end);
}

int CSqlFormatter::GetIndentLevel(std::string_view line) const
{
    if (m_indent_unit == "\t") {
        int tabs = 0;
        while (size_t(tabs) < line.size() && line[size_t(tabs)] == '\t')
            ++tabs;
        return tabs;
    }
    return int((line.size() + size_t(m_tab_cnt) - 1) / size_t(m_tab_cnt));
}

void CSqlFormatter::AppendIndent(int level, std::string& out) const
{
    for (int i = 0; i < level; ++i)
        out += m_indent_unit;
}
