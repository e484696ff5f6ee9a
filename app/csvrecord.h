// One CSV record: writing a line and taking a record apart.
//
// Written: every value in double quotes with each double quote inside doubled,
// fields separated by ",", the line ended by CR LF; a NULL is an empty field
// without quotes, so that an empty text ("") and NULL stay apart.
// Read: the field runs to the next "," outside quotes; blanks around it are
// trimmed; enclosing quotes are removed and doubled quotes made single. An
// unquoted empty field, and a field the record lacks, is NULL; "" is an empty
// text. Fields beyond the wanted count are ignored.
//
// The bytes are Shift-JIS: '"', ',', blanks, CR and LF are never trail bytes,
// so the scan goes byte by byte. A plain value; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CCsvRecord {
public:
    struct Field {
        std::string text;
        bool is_null = true;
    };

    // Appends one field (with its separator when `first` is false).
    static void AppendField(std::string& line, std::string_view value, bool isNull, bool first);
    // Takes `record` (without its line break) apart into exactly `columns` fields.
    static void Parse(std::string_view record, int columns, std::vector<Field>& out);
};
