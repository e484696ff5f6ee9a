// The write-back helper every driver uses: which columns an UPDATE sets, the key
// WHERE over cached values, the INSERT of given columns, the cache afterwards, and
// the one-row rule of RunOneRowWrite (a write touching 0 or 2 rows is undone).
#include <gtest/gtest.h>

#include "drivers/dbdriver.h"
#include "drivers/writeback.h"

#include <string>
#include <vector>

namespace {

std::string Quote(int, std::string_view v)
{
    std::string out = "'";
    for (char c : v)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// Row 1 of the cache: id 7, name NULL, note '' and city "Tokyo".
struct Fixture {
    CWriteBack wb;
    CRowCache cache;
    Fixture()
    {
        wb.SetTarget("\"s\".\"t\"", {"\"id\"", "\"name\"", "\"note\"", "\"city\""});
        wb.SetKey(0, true);
        cache.AddNullRow();
        cache.StoreRow(1, {"7", nullptr, "", "Tokyo"});
    }
    // The grid's texts of the row (NULL and '' both show as empty).
    void Grid(const std::vector<std::string>& texts)
    {
        for (size_t c = 0; c < texts.size(); ++c)
            wb.SetText(int(c), texts[c]);
    }
};

TEST(WriteBack, UpdateSetsOnlyChangedColumnsTable)
{
    struct Case {
        const char* name;
        std::vector<std::string> grid;
        std::string sql;
    };
    const Case cases[] = {
        {"nothing changed: NULL and '' stay as they are", {"7", "", "", "Tokyo"}, ""},
        {"a value typed into the NULL", {"7", "O'Brien", "", "Tokyo"},
         "UPDATE \"s\".\"t\" SET \"name\" = 'O''Brien' WHERE \"id\" = '7'"},
        {"a cleared value becomes NULL, that column only", {"7", "", "", ""},
         "UPDATE \"s\".\"t\" SET \"city\" = NULL WHERE \"id\" = '7'"},
        {"the key itself changes, found by its old value", {"8", "", "x", "Tokyo"},
         "UPDATE \"s\".\"t\" SET \"id\" = '8', \"note\" = 'x' WHERE \"id\" = '7'"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Grid(c.grid);
        EXPECT_EQ(f.wb.BuildUpdate(f.cache, 1, f.wb.KeyWhere(f.cache, 1, Quote), Quote), c.sql) << c.name;
    }
}

TEST(WriteBack, KeyWhereAndDeleteAndCacheAfterUpdate)
{
    Fixture f;
    f.wb.SetKey(1, true);  // a key over (id, name): the NULL name matches by IS NULL
    EXPECT_EQ(f.wb.BuildDelete(f.wb.KeyWhere(f.cache, 1, Quote)),
              "DELETE FROM \"s\".\"t\" WHERE \"id\" = '7' AND \"name\" IS NULL");
    f.wb.ClearKeys();
    EXPECT_EQ(f.wb.KeyWhere(f.cache, 1, Quote), "");

    f.Grid({"7", "Ann", "", ""});
    f.wb.CacheUpdated(f.cache, 1);
    EXPECT_STREQ(f.cache.Value(1, 1), "Ann");
    EXPECT_STREQ(f.cache.Value(1, 2), "");  // '' kept, not made NULL
    EXPECT_EQ(f.cache.Value(1, 3), nullptr);
}

TEST(WriteBack, InsertNamesGivenColumnsAndCachesTheReturnedRow)
{
    Fixture f;
    f.Grid({"", "Ann", "", ""});
    EXPECT_EQ(f.wb.BuildInsert(Quote, " RETURNING x"), "INSERT INTO \"s\".\"t\"(\"name\") VALUES('Ann') RETURNING x");
    f.Grid({"", "", "", ""});
    EXPECT_EQ(f.wb.BuildInsert(Quote, ""), "INSERT INTO \"s\".\"t\" DEFAULT VALUES");
    // The import's form: every column given, a NULL and an empty text apart.
    f.wb.SetValue(0, "1", false, true);
    f.wb.SetValue(1, "", true, true);
    f.wb.SetValue(2, "", false, true);
    f.wb.SetValue(3, "x", false, true);
    EXPECT_EQ(f.wb.BuildInsert(Quote, ""), "INSERT INTO \"s\".\"t\"(\"id\",\"name\",\"note\",\"city\") VALUES('1',NULL,'','x')");

    // Values given before the target is found (the first write of a result) stay.
    CWriteBack late;
    late.SetValue(0, "5", false, true);
    late.SetTarget("\"t\"", {"\"id\""});
    EXPECT_EQ(late.BuildInsert(Quote, ""), "INSERT INTO \"t\"(\"id\") VALUES('5')");

    const std::vector<std::optional<std::string>> returned = {"42", std::nullopt, "", "x"};
    f.wb.CacheInserted(f.cache, 2, &returned);
    EXPECT_STREQ(f.cache.Value(2, 0), "42");
    EXPECT_EQ(f.cache.Value(2, 1), nullptr);
    f.wb.CacheInserted(f.cache, 3, nullptr);
    EXPECT_STREQ(f.cache.Value(3, 0), "1");
    EXPECT_EQ(f.cache.Value(3, 1), nullptr);
    EXPECT_STREQ(f.cache.Value(3, 2), "");
}

// A driver whose writes touch a scripted number of rows.
class CountingDriver : public CDbDriver {
public:
    long long touches = 1;
    bool undoable = true;
    std::vector<std::string> log;
    using CDbDriver::RunOneRowWrite;

protected:
    bool BeginRowWrite(std::string&) override
    {
        log.push_back("begin");
        return true;
    }
    int ExecuteRowWrite(const std::string& sql, long long& affected, std::vector<std::optional<std::string>>*,
                        std::string&) override
    {
        log.push_back(sql);
        affected = touches;
        return DBRES_OK;
    }
    bool EndRowWrite(bool keep, std::string&) override
    {
        log.push_back(keep ? "keep" : "undo");
        return true;
    }
    bool CanUndoRowWrite() const override { return undoable; }
};

TEST(WriteBack, ExactlyOneRowOrTheWriteIsUndone)
{
    struct Case {
        long long touches;
        int status;
        const char* end;
    };
    for (const Case& c : {Case{1, DBRES_OK, "keep"}, Case{0, DBRES_ERROR, "undo"}, Case{2, DBRES_ERROR, "undo"}}) {
        CountingDriver d;
        d.touches = c.touches;
        std::string error;
        EXPECT_EQ(d.RunOneRowWrite("UPDATE x", nullptr, error), c.status) << c.touches;
        EXPECT_EQ(d.log, (std::vector<std::string>{"begin", "UPDATE x", c.end})) << c.touches;
        EXPECT_EQ(error.empty(), c.status == DBRES_OK) << c.touches;
    }
    // A source that cannot undo the write does not say it was undone.
    CountingDriver stays;
    stays.touches = 2;
    stays.undoable = false;
    std::string error;
    EXPECT_EQ(stays.RunOneRowWrite("UPDATE x", nullptr, error), DBRES_ERROR);
    EXPECT_EQ(error.find("取り消されました"), std::string::npos) << error;
    EXPECT_NE(error.find("取り消す事が出来ません"), std::string::npos) << error;
    // The base quotes names the standard way.
    CDbDriver none;
    std::string quoted;
    none.QuoteName("My \"Table\"", quoted);
    EXPECT_EQ(quoted, "\"My \"\"Table\"\"\"");
}

} // namespace
