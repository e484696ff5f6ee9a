// Lays out one SQL statement over several lines: clause keywords on their own
// lines, the items of each clause one per line one indentation level deeper,
// sub-queries in parentheses nested. SELECT, INSERT, UPDATE and DELETE get their
// layouts; any other statement keeps its text and only its "(SELECT" sub-queries
// are laid out.
//
// The formatter is a textual rewriter. It knows string literals ('...'), quoted
// names ("..."), comments (-- to the line end, /* ... */) and parentheses, and
// nothing else of SQL: a keyword, comma or parenthesis inside any of the first
// three is text. Formatting only moves white space between tokens, so a
// statement means the same after it; a "--" comment keeps the line end that
// closes it.
//
// Widget-free text code: any thread, one object per thread.
#pragma once

#include "util/utility.h"

#include <string>
#include <string_view>

class CSqlFormatter {
public:
    CSqlFormatter() = default;
    virtual ~CSqlFormatter() = default;

    // The indentation unit ("\t" or blanks) and the tab width used to read the
    // indentation of blank-indented lines (kept in 1..9).
    void SetIndent(const char* unit, int width);
    // The whole text is taken, NUL bytes included.
    void SetSQL(std::string_view text);
    void Format();
    void GetResult(std::string& out) const { out = m_result; }

private:
    class Scan;
    enum class Split { Commas, AndOr };

    std::string FormatSelect(const Scan& scan, size_t begin, size_t end, int level) const;
    std::string FormatInsert(const Scan& scan, int level) const;
    std::string FormatUpdate(const Scan& scan, int level) const;
    std::string FormatDelete(const Scan& scan, int level) const;
    std::string FormatSubqueries(const std::string& text) const;

    // Emits the body before the token `keyword` (with `second` directly after it,
    // found from p at top level, before end) as items one level below `level`,
    // then the keyword line, and moves p past the words. Without a keyword (-1)
    // the body is everything up to end. False, with nothing emitted, when the
    // keyword is not there.
    bool EmitClause(const Scan& scan, size_t& p, size_t end, int keyword, int second, Split split,
                    int level, std::string& out) const;
    void SplitItems(const Scan& scan, size_t begin, size_t end, Split split, int item_level,
                    std::string& out) const;
    void SplitAt(const Scan& scan, size_t begin, size_t end, int separator, int item_level,
                 std::string& out) const;
    int GetIndentLevel(std::string_view line) const;
    void AppendIndent(int level, std::string& out) const;

    CUtility m_util;
    std::string m_result;
    std::string m_statement;
    std::string m_one_line;
    std::string m_indent_unit = "\t";
    int m_tab_cnt = 4;
};
