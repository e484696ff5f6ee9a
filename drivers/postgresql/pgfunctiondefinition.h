// Takes a PostgreSQL CREATE FUNCTION statement apart before the engine runs it.
//
// The engine's pre-step makes one object per statement on its worker thread and
// uses it in this order: SetSQL, IsCreateFunction, Parse; then, to replace an
// existing function, FindExisting and DropFunction on the driver that will run the
// statement; then, when the body was not quoted, GetRewrittenSQL gives the statement
// with the body as a string literal. Parsing needs no connection: the statement is
// split into tokens (words, quoted names, string literals including $tag$ bodies,
// symbols; comments skipped), so "AS" and "LANGUAGE" are only ever whole words
// outside literals. The object is used by one thread.
#pragma once

#include <string>
#include <vector>

class CDbDriver;

class CPgFunctionDefinition {
public:
    static constexpr int kMaxArgs = 1024;

    CPgFunctionDefinition() = default;

    void SetSQL(const char* sql);
    // The statement starts with CREATE FUNCTION (CREATE OR REPLACE is not taken).
    bool IsCreateFunction();
    // After IsCreateFunction: name, argument types, body; false when not parsable.
    bool Parse();
    // The body was not a literal and the quoted statement was built.
    bool IsRewritten() const { return m_rewritten; }
    void GetRewrittenSQL(std::string& out) const;

    // Looks for a function of the same name and input argument types. Returns the
    // driver's status (DBRES_*) of the first statement that fails, else DBRES_OK.
    int FindExisting(CDbDriver& driver, bool& found);
    // Drops the function with the parsed signature; the driver's status.
    int DropFunction(CDbDriver& driver);

    // What Parse found.
    const std::string& GetFunctionName() const { return m_function_name; }
    const std::string& GetArgText() const { return m_arg_text; }
    // Normalised, lower-case type names of the input arguments.
    const std::vector<std::string>& GetArgTypes() const { return m_arg_types; }
    // The OIDs that FindExisting found, as text ("0" for an unknown type).
    const std::vector<std::string>& GetArgTypeOids() const { return m_arg_type_oids; }
    // The DROP FUNCTION statement for the parsed signature, names quoted.
    std::string GetDropSQL() const;

private:
    enum class TokenKind { Word, QuotedName, String, Number, Symbol };
    struct Token {
        TokenKind kind;
        size_t begin;   // byte offsets into m_sql
        size_t end;
    };
    struct NamePart {
        std::string text;   // as written, quotes included
        bool quoted = false;
    };

    static std::vector<Token> Tokenise(const std::string& sql);
    std::string Text(const Token& t) const { return m_sql.substr(t.begin, t.end - t.begin); }
    bool IsWord(size_t i, const char* word) const;
    bool IsSymbol(size_t i, char c) const;
    size_t MatchingClose(size_t open, size_t last) const;

    bool ParseName(size_t first, size_t last);
    bool ParseArgTypes(size_t first, size_t last);
    bool ParseOneArg(size_t first, size_t last);
    bool BuildType(size_t first, size_t last, std::string& type) const;
    bool QuoteBody(size_t body);
    std::string QuotedName() const;
    std::string ProcQuery() const;

    std::string m_sql;
    std::string m_rewritten_sql;
    std::string m_function_name;
    std::vector<NamePart> m_name_parts;
    size_t m_cursor = 0;   // index of the next token to read
    std::string m_arg_text;
    std::vector<std::string> m_arg_types;
    std::vector<std::string> m_arg_type_oids;
    bool m_rewritten = false;
    std::vector<Token> m_tokens;
};
