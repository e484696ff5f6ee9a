/*
 * Turns values into quoted CSV fields and splits one record back into values, keeping no state
 * between calls. A caller builds a line with one AppendField call per column and adds the line
 * break itself.
 */
#include "app/csvrecord.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

void CCsvRecord::AppendField(std::string& line, std::string_view value, bool isNull, bool first)
{
    if (!first)
        line += ',';
    if (isNull)
        return;
    line += '"';
    for (char c : value) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void CCsvRecord::Parse(std::string_view record, int columns, std::vector<Field>& out)
{
    out.assign(size_t(columns > 0 ? columns : 0), Field{});
    size_t pos = 0;
    bool more = true;
    for (Field& field : out) {
        if (!more)
            break;  // a field the record lacks stays NULL
        // The field ends at the first "," that has an even number of quotes before it.
        size_t end = pos;
        // Each quote flips the state, so a doubled quote flips it twice and changes nothing. In
        // "a"",b",c the first comma follows three quotes and is text; the second follows four and
        // ends the field.
        bool quoted = false;
        while (end < record.size() && (quoted || record[end] != ','))
            quoted ^= record[end++] == '"';
        std::string_view raw = record.substr(pos, end - pos);
        more = end < record.size();
        // At the end of the record this lands one past its size, but more is then false and the
        // loop stops before using it.
        pos = end + 1;

        while (!raw.empty() && IsBlank(raw.front()))
            raw.remove_prefix(1);
        while (!raw.empty() && IsBlank(raw.back()))
            raw.remove_suffix(1);
        const bool enclosed = raw.size() >= 2 && raw.front() == '"' && raw.back() == '"';
        if (enclosed)
            raw = raw.substr(1, raw.size() - 2);
        field.is_null = raw.empty() && !enclosed;
        field.text.clear();
        for (size_t i = 0; i < raw.size(); ++i) {
            field.text += raw[i];
            if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"')
                ++i;
        }
    }
}
