#include "drivers/postgresql/pgfunctiondefinition.h"

#include "drivers/dbdriver.h"
#include "platform/sjistext.h"
#include "util/dbkinds.h"

#include <algorithm>
#include <utility>

namespace {

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80; }

bool IsWordChar(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '$'; }

size_t CharLen(const std::string& s, size_t i) { return platform::CharLength(s, i); }

// ASCII case folding that leaves both bytes of a double-byte character alone
// (a trail byte may look like a letter).
std::string FoldCase(const std::string& s, bool upper)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); i += CharLen(out, i)) {
        const unsigned char c = out[i];
        if (upper && c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c + 32);
    }
    return out;
}

std::string Upper(const std::string& s) { return FoldCase(s, true); }
std::string Lower(const std::string& s) { return FoldCase(s, false); }

std::string DoubleChar(const std::string& s, char c)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == c)
            out += c;
    }
    return out;
}

// `s` as an SQL string expression that means the same text on every server: quotes
// doubled, double-byte characters kept whole (a 0x5C trail byte is no backslash),
// and a real backslash written as chr(92), since whether a backslash in a literal
// is an escape depends on the server's version and settings.
std::string LiteralExpr(const std::string& s)
{
    std::string out = "'";
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (CharLen(s, i) == 2) {
            out += c;
            out += s[++i];
        } else if (c == '\'') {
            out += "''";
        } else if (c == '\\') {
            out += "'||chr(92)||'";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// Content of a double-quoted name: the quotes dropped, doubled quotes made single.
std::string Unquote(const std::string& quoted)
{
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        out += quoted[i];
        if (quoted[i] == '"' && quoted[i + 1] == '"')
            ++i;
    }
    return out;
}

// Past a quoted run that starts at s[i]; the end of the text when it is not closed.
size_t SkipQuoted(const std::string& s, size_t i, char quote, bool backslash_escapes)
{
    size_t j = i + 1;
    while (j < s.size()) {
        const unsigned char c = s[j];
        if (CharLen(s, j) == 2) {
            j += 2;
        } else if (backslash_escapes && c == '\\') {
            j = std::min(j + 2, s.size());
        } else if (c == static_cast<unsigned char>(quote)) {
            if (j + 1 < s.size() && s[j + 1] == quote)
                j += 2;
            else
                return j + 1;
        } else {
            ++j;
        }
    }
    return s.size();
}

// A $tag$ opening at s[i]: the delimiter's length, else 0 ($1 is a parameter).
size_t DollarTagLength(const std::string& s, size_t i)
{
    size_t j = i + 1;
    if (j < s.size() && IsDigit(s[j]))
        return 0;
    while (j < s.size() && s[j] != '$' && IsWordChar(s[j]))
        j += CharLen(s, j);
    return (j < s.size() && s[j] == '$') ? j - i + 1 : 0;
}

size_t SkipComment(const std::string& s, size_t i)
{
    if (s[i + 1] == '-') {
        const size_t eol = s.find('\n', i);
        return eol == std::string::npos ? s.size() : eol + 1;
    }
    int depth = 0;   // block comments nest
    size_t j = i;
    while (j + 1 < s.size()) {
        if (s[j] == '/' && s[j + 1] == '*') {
            ++depth;
            j += 2;
        } else if (s[j] == '*' && s[j + 1] == '/') {
            j += 2;
            if (--depth == 0)
                return j;
        } else {
            j += CharLen(s, j);
        }
    }
    return s.size();
}

// Argument type names and what they stand for in pg_type.
const std::pair<const char*, const char*> kTypeAliases[] = {
    {"int", "int4"},
    {"integer", "int4"},
    {"smallint", "int2"},
    {"bigint", "int8"},
    {"real", "float4"},
    {"float", "float8"},
    {"decimal", "numeric"},
    {"datetime", "timestamp"},
    {"timespan", "interval"},
    {"lztext", "text"},
    {"boolean", "bool"},
    // The standard's multi-word spellings, which pg_type knows by other names.
    {"double precision", "float8"},
    {"character varying", "varchar"},
    {"char varying", "varchar"},
    {"character", "bpchar"},
    {"char", "bpchar"},
    {"bit varying", "varbit"},
    {"timestamp without time zone", "timestamp"},
    {"timestamp with time zone", "timestamptz"},
    {"time without time zone", "time"},
    {"time with time zone", "timetz"},
};

// First words of the types that are spelt with more than one word: an argument
// that starts with one of them has no parameter name in front.
const char* const kMultiWordTypeStarts[] = {"double", "character", "char", "national", "nchar", "bit",
                                            "timestamp", "time", "interval"};

const char* const kArgModes[] = {"in", "out", "inout", "variadic"};

template <size_t N>
bool IsOneOf(const std::string& lower_word, const char* const (&words)[N])
{
    for (const char* w : words)
        if (lower_word == w)
            return true;
    return false;
}

std::string NormaliseTypeName(const std::string& name)
{
    if (name.rfind("interval ", 0) == 0)   // interval fields restrict values, not the type
        return "interval";
    for (const auto& [alias, type] : kTypeAliases)
        if (name == alias)
            return type;
    return name;
}

// The pg_type name to look up: schema and quotes dropped, "x[]" as "_x", upper case.
std::string TypeLookupName(const std::string& type)
{
    std::string name = type;
    const bool array = name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0;
    if (array)
        name.resize(name.size() - 2);
    size_t last_dot = std::string::npos;
    bool in_quotes = false;
    for (size_t i = 0; i < name.size(); i += CharLen(name, i)) {
        if (name[i] == '"')
            in_quotes = !in_quotes;
        else if (name[i] == '.' && !in_quotes)
            last_dot = i;
    }
    if (last_dot != std::string::npos)
        name = name.substr(last_dot + 1);
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = Unquote(name);
    return Upper(array ? "_" + name : name);
}

// True when the first `count` OIDs of a proargtypes value are `oids`.
bool SameArgTypes(const std::string& proargtypes, const std::vector<std::string>& oids)
{
    size_t pos = 0;
    for (const std::string& oid : oids) {
        while (pos < proargtypes.size() && IsBlank(proargtypes[pos]))
            ++pos;
        size_t end = pos;
        while (end < proargtypes.size() && !IsBlank(proargtypes[end]))
            ++end;
        if (end == pos || proargtypes.compare(pos, end - pos, oid) != 0)
            return false;
        pos = end;
    }
    return true;
}

} // namespace

std::vector<CPgFunctionDefinition::Token> CPgFunctionDefinition::Tokenise(const std::string& s)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        const unsigned char next = i + 1 < s.size() ? s[i + 1] : 0;
        if (IsBlank(c)) {
            ++i;
            continue;
        }
        if ((c == '-' && next == '-') || (c == '/' && next == '*')) {
            i = SkipComment(s, i);
            continue;
        }
        const size_t begin = i;
        TokenKind kind = TokenKind::Symbol;
        if (c == '\'') {
            kind = TokenKind::String;
            i = SkipQuoted(s, i, '\'', false);
        } else if ((c == 'E' || c == 'e') && next == '\'') {
            kind = TokenKind::String;
            i = SkipQuoted(s, i + 1, '\'', true);
        } else if (c == '"') {
            kind = TokenKind::QuotedName;
            i = SkipQuoted(s, i, '"', false);
        } else if (c == '$' && DollarTagLength(s, i) > 0) {
            kind = TokenKind::String;
            const size_t tag = DollarTagLength(s, i);
            const size_t close = s.find(s.substr(i, tag), i + tag);
            i = close == std::string::npos ? s.size() : close + tag;
        } else if (IsLetter(c)) {
            kind = TokenKind::Word;
            while (i < s.size() && IsWordChar(s[i]))
                i += CharLen(s, i);
        } else if (IsDigit(c)) {
            kind = TokenKind::Number;
            while (i < s.size() && (IsWordChar(s[i]) || s[i] == '.'))
                ++i;
        } else {
            i += CharLen(s, i);
        }
        tokens.push_back(Token{kind, begin, i});
    }
    return tokens;
}

bool CPgFunctionDefinition::IsWord(size_t i, const char* word) const
{
    return i < m_tokens.size() && m_tokens[i].kind == TokenKind::Word &&
           Lower(Text(m_tokens[i])) == word;
}

bool CPgFunctionDefinition::IsSymbol(size_t i, char c) const
{
    return i < m_tokens.size() && m_tokens[i].kind == TokenKind::Symbol &&
           m_tokens[i].end - m_tokens[i].begin == 1 && m_sql[m_tokens[i].begin] == c;
}

// The ")" that closes the "(" at token open, before token last; last when none.
size_t CPgFunctionDefinition::MatchingClose(size_t open, size_t last) const
{
    int depth = 0;
    for (size_t i = open; i < last; ++i) {
        if (IsSymbol(i, '('))
            ++depth;
        else if (IsSymbol(i, ')') && --depth == 0)
            return i;
    }
    return last;
}

void CPgFunctionDefinition::SetSQL(const char* sql)
{
    *this = CPgFunctionDefinition();
    m_sql = sql ? sql : "";
}

bool CPgFunctionDefinition::IsCreateFunction()
{
    m_tokens = Tokenise(m_sql);
    m_cursor = 0;
    if (!IsWord(0, "create") || !IsWord(1, "function"))
        return false;
    m_cursor = 2;
    return true;
}

bool CPgFunctionDefinition::Parse()
{
    m_rewritten = false;
    m_rewritten_sql.clear();
    m_function_name.clear();
    m_name_parts.clear();
    m_arg_text.clear();
    m_arg_types.clear();
    m_arg_type_oids.clear();
    if (!IsCreateFunction())   // also puts the cursor back, so Parse may run again
        return false;

    const size_t end = m_tokens.size();
    size_t open = m_cursor;
    while (open < end && !IsSymbol(open, '('))
        ++open;
    if (open == end || !ParseName(m_cursor, open))
        return false;
    const size_t close = MatchingClose(open, end);
    if (close == end || close + 1 == end)
        return false;
    m_arg_text = m_sql.substr(m_tokens[open].end, m_tokens[close].begin - m_tokens[open].end);

    // AS at the top level: RETURNS TABLE (...) may hold words of its own.
    size_t as = close + 1;
    for (int depth = 0; as < end; ++as) {
        if (IsSymbol(as, '('))
            ++depth;
        else if (IsSymbol(as, ')'))
            --depth;
        else if (depth == 0 && IsWord(as, "as"))
            break;
    }
    if (as + 1 >= end)
        return false;
    if (!ParseArgTypes(open + 1, close))
        return false;
    m_cursor = as + 1;
    if (m_tokens[m_cursor].kind == TokenKind::String)
        return true;   // already a literal ('...', E'...' or $tag$...$tag$)
    return QuoteBody(m_cursor);
}

// name or schema.name, each part a word or a double-quoted name.
bool CPgFunctionDefinition::ParseName(size_t first, size_t last)
{
    if (first == last)
        return false;
    for (size_t i = first; i < last; ++i) {
        const bool name_expected = (i - first) % 2 == 0;
        const TokenKind kind = m_tokens[i].kind;
        if (name_expected && kind != TokenKind::Word && kind != TokenKind::QuotedName)
            return false;
        if (!name_expected && !IsSymbol(i, '.'))
            return false;
        if (name_expected)
            m_name_parts.push_back(NamePart{Text(m_tokens[i]), kind == TokenKind::QuotedName});
    }
    if ((last - first) % 2 == 0)   // ends with a dot
        return false;
    m_function_name = m_sql.substr(m_tokens[first].begin, m_tokens[last - 1].end - m_tokens[first].begin);
    return true;
}

bool CPgFunctionDefinition::ParseArgTypes(size_t first, size_t last)
{
    if (first == last)
        return true;
    int count = 0;
    size_t piece = first;
    int depth = 0;
    for (size_t i = first; i <= last; ++i) {
        if (i < last && IsSymbol(i, '('))
            ++depth;
        else if (i < last && IsSymbol(i, ')'))
            --depth;
        if (i < last && (depth > 0 || !IsSymbol(i, ',')))
            continue;
        if (++count > kMaxArgs || !ParseOneArg(piece, i))
            return false;
        piece = i + 1;
    }
    return true;
}

// [mode] [name] [mode] type [DEFAULT expr | = expr]; OUT arguments are no part of
// the signature, so only the others are kept.
bool CPgFunctionDefinition::ParseOneArg(size_t first, size_t last)
{
    size_t end = first;
    for (int depth = 0; end < last; ++end) {
        if (IsSymbol(end, '('))
            ++depth;
        else if (IsSymbol(end, ')'))
            --depth;
        else if (depth == 0 && (IsWord(end, "default") || IsSymbol(end, '=')))
            break;
    }
    if (end + 1 == last)   // DEFAULT or "=" without a value
        return false;
    bool out_only = false;
    auto take_mode = [&](size_t& i) {
        if (i + 1 < end && m_tokens[i].kind == TokenKind::Word && IsOneOf(Lower(Text(m_tokens[i])), kArgModes)) {
            out_only = IsWord(i, "out");
            ++i;
        }
    };
    size_t i = first;
    take_mode(i);
    const bool named = i + 1 < end &&
        (m_tokens[i].kind == TokenKind::QuotedName ||
         (m_tokens[i].kind == TokenKind::Word && !IsOneOf(Lower(Text(m_tokens[i])), kMultiWordTypeStarts))) &&
        !IsSymbol(i + 1, '.') && !IsSymbol(i + 1, '%') && !IsSymbol(i + 1, '(') && !IsSymbol(i + 1, '[') &&
        !IsWord(i + 1, "array");
    if (named) {
        ++i;
        take_mode(i);
    }
    std::string type;
    if (i >= end || !BuildType(i, end, type))
        return false;
    if (!out_only)
        m_arg_types.push_back(type);
    return true;
}

// The type in one spelling: words lower case and one blank apart, type modifiers
// dropped (they are no part of a signature), any array as "[]".
bool CPgFunctionDefinition::BuildType(size_t first, size_t last, std::string& type) const
{
    std::string name;
    bool array = false;
    bool after_name = false;   // a word or quoted name came last (its modifier aside)
    for (size_t i = first; i < last; ++i) {
        const Token& t = m_tokens[i];
        if (IsWord(i, "array") && !name.empty()) {
            array = true;
            after_name = false;
        } else if (t.kind == TokenKind::Word || t.kind == TokenKind::QuotedName) {
            if (array)
                return false;
            if (after_name)
                name += ' ';
            name += t.kind == TokenKind::Word ? Lower(Text(t)) : Text(t);
            after_name = true;
        } else if (IsSymbol(i, '(') && after_name) {
            i = MatchingClose(i, last);   // numeric(10,2), time(3) with time zone
            if (i == last)
                return false;
        } else if (IsSymbol(i, '[') && !name.empty()) {
            if (i + 1 < last && m_tokens[i + 1].kind == TokenKind::Number)
                ++i;
            ++i;
            if (i >= last || !IsSymbol(i, ']'))
                return false;
            array = true;
            after_name = false;
        } else if ((IsSymbol(i, '.') || IsSymbol(i, '%')) && after_name && !array) {
            name += m_sql[t.begin];
            after_name = false;
        } else {
            return false;
        }
    }
    if (name.empty() || name.back() == '.' || name.back() == '%')
        return false;
    type = NormaliseTypeName(name) + (array ? "[]" : "");
    return true;
}

bool CPgFunctionDefinition::QuoteBody(size_t body)
{
    size_t language = body;
    while (language < m_tokens.size() && !IsWord(language, "language"))
        ++language;
    if (language == m_tokens.size())
        return false;
    const size_t body_begin = m_tokens[body].begin;
    const size_t language_begin = m_tokens[language].begin;
    // The body keeps its own trailing blanks; one more blank parts it from LANGUAGE.
    m_rewritten_sql = m_sql.substr(0, body_begin) + "'" +
                      DoubleChar(m_sql.substr(body_begin, language_begin - body_begin), '\'') + "' " +
                      m_sql.substr(language_begin);
    m_rewritten = true;
    return true;
}

void CPgFunctionDefinition::GetRewrittenSQL(std::string& out) const
{
    out = m_rewritten_sql;
}

// Each part as a quoted identifier naming what the CREATE names: a plain word is
// folded to lower case as the server folds it, a quoted part stays as written.
std::string CPgFunctionDefinition::QuotedName() const
{
    std::string out;
    for (const NamePart& part : m_name_parts) {
        if (!out.empty())
            out += '.';
        out += part.quoted ? part.text : "\"" + DoubleChar(Lower(part.text), '"') + "\"";
    }
    return out;
}

std::string CPgFunctionDefinition::GetDropSQL() const
{
    std::string sql = "DROP FUNCTION " + QuotedName() + "(";
    for (size_t i = 0; i < m_arg_types.size(); ++i)
        sql += (i ? "," : "") + m_arg_types[i];
    return sql + ")";
}

// Functions of the parsed name (in the named schema, when one is given) and
// number of input arguments; names compared in upper case.
std::string CPgFunctionDefinition::ProcQuery() const
{
    auto bare = [](const NamePart& p) { return Upper(p.quoted ? Unquote(p.text) : p.text); };
    std::string sql = "select proargtypes from pg_proc where upper(proname)=" +
                      LiteralExpr(bare(m_name_parts.back())) + " and pronargs=" +
                      std::to_string(m_arg_types.size());
    if (m_name_parts.size() >= 2)
        sql += " and pronamespace=(select oid from pg_namespace where upper(nspname)=" +
               LiteralExpr(bare(m_name_parts[m_name_parts.size() - 2])) + ")";
    return sql;
}

int CPgFunctionDefinition::FindExisting(CDbDriver& driver, bool& found)
{
    found = false;
    m_arg_type_oids.clear();
    for (const std::string& type : m_arg_types) {
        const std::string sql = "select oid from pg_type where upper(typname)=" + LiteralExpr(TypeLookupName(type));
        driver.SetSQL(sql.c_str());
        const int status = driver.Execute();
        if (status != DBRES_OK)
            return status;
        std::string oid;
        if (!driver.IsEOF())
            driver.GetValue(0, oid);
        m_arg_type_oids.push_back(oid.empty() ? "0" : oid);
    }
    driver.SetSQL(ProcQuery().c_str());
    int status = driver.Execute();
    if (status != DBRES_OK)
        return status;
    while (!driver.IsEOF()) {
        std::string proargtypes;
        driver.GetValue(0, proargtypes);
        if (SameArgTypes(proargtypes, m_arg_type_oids)) {
            found = true;
            return DBRES_OK;
        }
        status = driver.FetchNext();
        if (status != DBRES_OK)
            return status;
    }
    return DBRES_OK;
}

int CPgFunctionDefinition::DropFunction(CDbDriver& driver)
{
    driver.SetSQL(GetDropSQL().c_str());
    return driver.Execute();
}
