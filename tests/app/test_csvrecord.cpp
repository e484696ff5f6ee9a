// CSV records: a line written and read back, and a file cut into records as its
// bytes arrive in pieces of any size.
#include "app/csvrecord.h"
#include "app/csvrecordreader.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Fields = std::vector<std::optional<std::string>>;

// Turns the parsed fields into optionals, so that a comparison tells NULL (no value) from empty
// text (a value of length 0).
Fields Parse(const std::string& record, int columns)
{
    std::vector<CCsvRecord::Field> fields;
    CCsvRecord::Parse(record, columns, fields);
    Fields out;
    for (const CCsvRecord::Field& f : fields)
        out.push_back(f.is_null ? std::nullopt : std::optional<std::string>(f.text));
    return out;
}

// The records of `text` fed in pieces of `size` bytes.
std::vector<std::string> Records(const std::string& text, size_t size)
{
    // One reader serves the whole text, because a record or a quoted field may begin in one piece
    // and end in a later one.
    CCsvRecordReader reader;
    std::vector<std::string> out;
    std::string record;
    for (size_t i = 0; i < text.size(); i += size) {
        reader.Append(std::string_view(text).substr(i, size));
        // A piece can complete several records, or none, so the reader is drained before the next
        // piece goes in.
        while (reader.Next(record))
            out.push_back(record);
    }
    // `Last` is asked after the final piece: for "a\nb\nc" it hands over "c", which no line break
    // ended, while "c,d\r\n" leaves nothing more to add.
    if (reader.Last(record))
        out.push_back(record);
    return out;
}

} // namespace

TEST(CsvRecord, ParseTable)
{
    const auto n = std::nullopt;
    struct Case {
        const char* name;
        std::string record;
        int columns;
        Fields fields;
    };
    // The expected list has exactly `columns` entries in each case: the record "1" with 3 columns
    // gives one text and two NULLs, and "1,2,3" with 2 columns loses its "3".
    const Case cases[] = {
        {"quoted fields", "\"a\",\"b\"", 2, {"a", "b"}},
        {"a doubled quote inside", "\"say \"\"hi\"\"\",x", 2, {"say \"hi\"", "x"}},
        {"a comma and a line break inside quotes", "\"a,b\r\nc\",d", 2, {"a,b\r\nc", "d"}},
        {"blanks outside quotes trimmed, inside kept", "  \" lead\" \t, b ", 2, {" lead", "b"}},
        {"empty unquoted is NULL, \"\" is empty text", ",\"\",", 3, {n, "", n}},
        {"fewer fields than columns give NULLs", "1", 3, {"1", n, n}},
        {"extra fields are ignored", "1,2,3", 2, {"1", "2"}},
        {"Shift-JIS with 0x5C trail bytes", "\"表\",ソ", 2, {"表", "ソ"}},
        {"a lone quote stays", "\"", 1, {"\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.record, c.columns), c.fields) << c.name;
}

TEST(CsvRecord, WrittenFieldsReadBackTheSame)
{
    std::string line;
    // The last argument marks the first field of a line, which gets no comma before it; the one
    // before it marks NULL. The third call therefore adds a bare comma, and the second adds a
    // comma and two quotes.
    CCsvRecord::AppendField(line, "say \"hi\", ok", false, true);
    CCsvRecord::AppendField(line, "", false, false);
    CCsvRecord::AppendField(line, "", true, false);
    CCsvRecord::AppendField(line, " 表\r\nソ", false, false);
    EXPECT_EQ(line, "\"say \"\"hi\"\", ok\",\"\",,\" 表\r\nソ\"");
    EXPECT_EQ(Parse(line, 4), (Fields{"say \"hi\", ok", "", std::nullopt, " 表\r\nソ"}));
}

TEST(CsvRecordReader, RecordsWhateverThePiecesTable)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> records;
    };
    const Case cases[] = {
        {"CR LF, the last line break adds no record", "a,b\r\nc,d\r\n", {"a,b", "c,d"}},
        {"LF only", "a\nb\nc", {"a", "b", "c"}},
        {"a line break inside quotes", "\"x\r\ny\",1\r\n\"\"\"\r\n\"\r\n", {"\"x\r\ny\",1", "\"\"\"\r\n\""}},
        {"an empty line is an empty record", "a\r\n\r\nb", {"a", "", "b"}},
        {"a CR at the very end", "a\r", {"a"}},
    };
    // Pieces of 1 to 3 bytes put cuts between CR and LF and inside doubled quotes, while 8192
    // passes each of these short texts whole. The records must not depend on the size.
    for (const Case& c : cases)
        for (size_t size : {size_t(1), size_t(2), size_t(3), size_t(8192)})
            EXPECT_EQ(Records(c.text, size), c.records) << c.name << ", pieces of " << size;

    // A quoted field across the 8192-byte boundary, and a CR LF split by it.
    const std::string big(8190, 'x');
    // The opening quote and 8190 x make 8191 bytes, so the CR ends the first piece and the LF
    // starts the second. The second piece is LF, 8190 x and the closing quote, again 8192 bytes:
    // whether that quote closes the field is known only from the third piece.
    const std::string text = "\"" + big + "\r\n" + big + "\"\r\nz";
    EXPECT_EQ(Records(text, 8192), (std::vector<std::string>{"\"" + big + "\r\n" + big + "\"", "z"}));
    // Here the CR is byte 8192 and the LF opens the next piece; taken as a second line break, it
    // would add an empty record before "z".
    const std::string split = std::string(8191, 'y') + "\r\nz";
    EXPECT_EQ(Records(split, 8192), (std::vector<std::string>{std::string(8191, 'y'), "z"}));
}
