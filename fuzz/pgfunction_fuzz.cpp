// The CREATE FUNCTION analyser over any statement, checked against a reading of the
// SQL as the server makes it (quotes, doubled quotes, a lead byte paired only with a
// trail byte, as the EUC converter and the server agree):
// - a rewritten statement holds the old body as one literal, exactly, followed by
//   what came after it, and parses again to the same name and arguments;
// - the DROP statement is one statement of quoted names, nothing else;
// - every lookup sent to the driver is one of the lookup queries with literals
//   where the names go, and no literal holds a backslash a server could read as an
//   escape.
#include "drivers/dbdriver.h"
#include "drivers/postgresql/pgfunctiondefinition.h"
#include "fuzz/fuzzcheck.h"
#include "util/dbkinds.h"

#include <string>
#include <vector>

namespace {

// Records what is sent; every query finds one row.
class CRecordingDriver : public CDbDriver {
public:
    std::vector<std::string> sent;

    void SetSQL(const char* sql) override { m_sql = sql ? sql : ""; }
    int Execute() override
    {
        sent.push_back(m_sql);
        m_row = 0;
        return DBRES_OK;
    }
    bool IsEOF() override { return m_row > 0; }
    void GetValue(int col, std::string& out) override { out = m_sql.find("pg_proc") != std::string::npos ? "23 25" : "23"; }
    int FetchNext() override
    {
        ++m_row;
        return DBRES_OK;
    }

private:
    std::string m_sql;
    int m_row = 0;
};

// Bytes of the character at s[i] as the server reads it (through the EUC converter):
// a lead byte pairs only with a trail byte. Written out here rather than taken from
// the program's own helper, so the check does not lean on what it checks.
size_t ServerCharLength(const std::string& s, size_t i)
{
    auto in = [](unsigned char c, int lo, int hi) { return c >= lo && c <= hi; };
    const unsigned char lead = s[i];
    const unsigned char trail = i + 1 < s.size() ? s[i + 1] : 0;
    return (in(lead, 0x81, 0x9F) || in(lead, 0xE0, 0xFC)) && (in(trail, 0x40, 0x7E) || in(trail, 0x80, 0xFC)) ? 2 : 1;
}

// Past the quoted run (quote `q`, doubled inside) at s[i]; npos when it is not
// closed. `content` receives what it means; `backslash` is set when it holds a
// backslash of its own.
size_t ReadQuoted(const std::string& s, size_t i, char q, std::string& content, bool& backslash)
{
    content.clear();
    for (size_t j = i + 1; j < s.size();) {
        const size_t n = ServerCharLength(s, j);
        if (n == 1 && s[j] == q) {
            if (j + 1 < s.size() && s[j + 1] == q) {
                content += q;
                j += 2;
                continue;
            }
            return j + 1;
        }
        if (n == 1 && s[j] == '\\')
            backslash = true;
        content.append(s, j, n);
        j += n;
    }
    return std::string::npos;
}

// The text with every literal and quoted name emptied ('' and ""); false when one
// is not closed or a literal holds a backslash. Comments are left in, so a shape
// compared against this fails on them.
bool Shape(const std::string& sql, std::string& shape)
{
    shape.clear();
    for (size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            std::string content;
            bool backslash = false;
            const size_t end = ReadQuoted(sql, i, c, content, backslash);
            if (end == std::string::npos || (c == '\'' && backslash))
                return false;
            shape += c;
            shape += c;
            i = end;
            continue;
        }
        const size_t n = ServerCharLength(sql, i);
        shape.append(sql, i, n);
        i += n;
    }
    return true;
}

// Every `what` in s becomes `by`.
void Collapse(std::string& s, const std::string& what, const std::string& by)
{
    for (size_t p; (p = s.find(what)) != std::string::npos;)
        s.replace(p, what.size(), by);
}

// The shape with the number after "pronargs=" taken out.
std::string WithoutCount(std::string shape)
{
    const std::string key = "pronargs=";
    size_t p = shape.find(key);
    if (p != std::string::npos) {
        p += key.size();
        size_t e = p;
        while (e < shape.size() && shape[e] >= '0' && shape[e] <= '9')
            ++e;
        FUZZ_CHECK(e > p);
        shape.erase(p, e - p);
    }
    return shape;
}

void CheckLookups(const std::vector<std::string>& sent, size_t types)
{
    FUZZ_CHECK(sent.size() == types + 1);
    for (size_t i = 0; i < sent.size(); ++i) {
        std::string shape;
        FUZZ_CHECK(Shape(sent[i], shape));
        Collapse(shape, "''||chr(92)||''", "''");   // a backslash spelt as chr(92) inside a name
        if (i < types) {
            FUZZ_CHECK(shape == "select oid from pg_type where upper(typname)=''");
            continue;
        }
        const std::string proc = "select proargtypes from pg_proc where upper(proname)='' and pronargs=";
        shape = WithoutCount(shape);
        FUZZ_CHECK(shape == proc ||
                   shape == proc + " and pronamespace=(select oid from pg_namespace where upper(nspname)='')");
    }
}

// "DROP FUNCTION " quoted names "(" types ")": one statement, no literal, no comment.
void CheckDrop(const std::string& drop)
{
    std::string shape;
    FUZZ_CHECK(Shape(drop, shape));
    FUZZ_CHECK(shape.rfind("DROP FUNCTION \"\"", 0) == 0 && shape.back() == ')');
    FUZZ_CHECK(shape.find_first_of(";'") == std::string::npos);
    FUZZ_CHECK(shape.find("--") == std::string::npos && shape.find("/*") == std::string::npos);
}

// The rewritten statement is the original with the body at `p` made one literal.
void CheckRewrite(const std::string& original, const std::string& rewritten)
{
    size_t p = 0;
    while (p < original.size() && p < rewritten.size() && original[p] == rewritten[p])
        ++p;
    FUZZ_CHECK(p < rewritten.size() && rewritten[p] == '\'');
    std::string body;
    bool backslash = false;
    const size_t end = ReadQuoted(rewritten, p, '\'', body, backslash);
    FUZZ_CHECK(end != std::string::npos);
    FUZZ_CHECK(original.compare(p, body.size(), body) == 0);
    FUZZ_CHECK(rewritten.compare(end, std::string::npos, " " + original.substr(p + body.size())) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string sql(FuzzText(data, size).substr(0, FuzzText(data, size).find('\0')));
    CPgFunctionDefinition def;
    def.SetSQL(sql.c_str());
    if (!def.IsCreateFunction() || !def.Parse())
        return 0;

    if (def.IsRewritten()) {
        std::string rewritten;
        def.GetRewrittenSQL(rewritten);
        CheckRewrite(sql, rewritten);
        CPgFunctionDefinition again;
        again.SetSQL(rewritten.c_str());
        FUZZ_CHECK(again.IsCreateFunction() && again.Parse());
        FUZZ_CHECK(!again.IsRewritten());
        FUZZ_CHECK(again.GetFunctionName() == def.GetFunctionName());
        FUZZ_CHECK(again.GetArgTypes() == def.GetArgTypes());
    }
    CheckDrop(def.GetDropSQL());

    CRecordingDriver driver;
    bool found = false;
    FUZZ_CHECK(def.FindExisting(driver, found) == DBRES_OK);
    CheckLookups(driver.sent, def.GetArgTypes().size());
    return 0;
}
