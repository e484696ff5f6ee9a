// Turns the Oracle SQL of the supported subset into SQLite SQL, token by token,
// keeping for every emitted token the offset of the source token it came from,
// so that an error position in the rewritten text maps back to the user's text.
//
// The subset (see README.md): names upper-cased (quoted when they hold "#" or "$"),
// '' as NULL, "||" with Oracle's NULL rules, the "SYS." and owner prefixes, SYSDATE
// and USER, "(+)" outer joins of a flat FROM list, START WITH ... CONNECT BY PRIOR
// with LEVEL, exact division, binds ":NAME" (a blank may follow the colon). Functions (DECODE,
// NVL, LPAD, TO_CHAR, ...) are SQLite functions the session registers.
// Stateless apart from the user lookup; used by one thread at a time.
#pragma once

#include <functional>
#include <string>
#include <vector>

class COra7Rewriter {
public:
    enum class Kind { Word, Quoted, String, Number, Bind, Op };
    struct Token {
        Kind kind;
        std::string text; // words upper-cased; strings and quoted names as written
        int src;          // byte offset in the source text
    };
    struct Output {
        std::string sql;
        std::vector<std::pair<int, int>> map; // (offset in sql, offset in source)
        int error = 0;                        // an ORA7_* code when the rewrite failed
        int errorPos = 0;
        std::string detail;
    };

    // `isUser` tells an owner prefix; `isView` a view (which has no ROWID).
    COra7Rewriter(std::function<bool(const std::string&)> isUser, std::function<bool(const std::string&)> isView);

    // Splits `sql` into tokens without blanks and comments. An unterminated quote
    // gives false with its offset in `errorPos`.
    static bool Tokenize(const std::string& sql, std::vector<Token>& out, int& errorPos);
    // Rewrites a SELECT, INSERT, UPDATE or DELETE.
    Output Rewrite(std::vector<Token> toks) const;
    // Emits tokens as SQLite text without the statement-level transformations.
    static Output Emit(const std::vector<Token>& toks);
    // The source offset of `pos` in the rewritten text.
    static int SourceOffset(const Output& out, int pos);

    static bool Is(const Token& t, const char* word);
    // Index of the token that closes the group opened at `open`, or toks.size().
    static size_t Close(const std::vector<Token>& toks, size_t open);

private:
    void Normalize(std::vector<Token>& toks) const;
    static bool ConnectBy(std::vector<Token>& toks, Output& out);
    static bool OuterJoins(std::vector<Token>& toks, Output& out);
    static std::vector<Token> Concat(const std::vector<Token>& toks, const char* op);
    bool CheckRowid(const std::vector<Token>& toks, Output& out) const;

    std::function<bool(const std::string&)> m_is_user;
    std::function<bool(const std::string&)> m_is_view;
};
