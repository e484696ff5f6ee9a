/*
 * Packs each row's values into one heap block and finds them again through the offsets at its
 * front. Writers build a complete new block with MakeBlock and swap it in, so a stored block is
 * not modified in place. Readers go through Block for the row check, then Value for the column
 * check and the NULL mark.
 */
#include "drivers/rowcache.h"

#include <cstring>

// Block layout: uint32 count, then `count` uint32 end offsets into the text area
// (just past each value's terminating zero; the top bit marks NULL), then the texts.
namespace {

constexpr std::uint32_t NULL_MARK = 0x80000000u;

std::uint32_t ReadU32(const char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void WriteU32(char* p, std::uint32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

std::size_t HeaderSize(std::size_t count)
{
    return sizeof(std::uint32_t) * (count + 1);
}

} // namespace

// Measures first, then fills. For "ab", NULL, "c" the header takes 16 bytes, the ends are 3, 3
// with the mark, and 5, and the texts take 5 bytes.
std::unique_ptr<char[]> CRowCache::MakeBlock(const std::vector<const char*>& values)
{
    const std::size_t count = values.size();
    std::size_t textSize = 0;
    for (const char* v : values)
        if (v)
            textSize += std::strlen(v) + 1;
    auto block = std::make_unique<char[]>(HeaderSize(count) + textSize);
    WriteU32(block.get(), static_cast<std::uint32_t>(count));
    char* text = block.get() + HeaderSize(count);
    std::uint32_t end = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t mark = 0;
        if (values[i]) {
            const std::size_t len = std::strlen(values[i]);
            std::memcpy(text + end, values[i], len + 1);
            end += static_cast<std::uint32_t>(len + 1);
        } else {
            mark = NULL_MARK;
        }
        // A NULL repeats the previous end, so the next value's start stays right.
        WriteU32(block.get() + sizeof(std::uint32_t) * (i + 1), end | mark);
    }
    return block;
}

void CRowCache::AddNullRow()
{
    m_rows.emplace_back();
}

// Needs the placeholder in place first; otherwise the row lands at index 0.
void CRowCache::AddRow(int columnCount)
{
    m_rows.push_back(MakeBlock(std::vector<const char*>(columnCount > 0 ? columnCount : 0, nullptr)));
}

bool CRowCache::SetRow(int row, const std::vector<const char*>& values)
{
    if (row < 1 || row > RowCount())
        return false;
    // The new block is complete before the old one is freed, so `values` may point into the row
    // being replaced.
    m_rows[row] = MakeBlock(values);
    return true;
}

bool CRowCache::StoreRow(int row, const std::vector<const char*>& values)
{
    if (row < 1)
        return false;
    if (m_rows.empty())
        AddNullRow();
    // Storing row 3 in an empty cache adds the placeholder and three NULL rows, then replaces the
    // third.
    while (RowCount() < row)
        AddRow(static_cast<int>(values.size()));
    return SetRow(row, values);
}

const char* CRowCache::Block(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[row].get();
}

int CRowCache::ColumnCount(int row) const
{
    const char* block = Block(row);
    return block ? static_cast<int>(ReadU32(block)) : 0;
}

const char* CRowCache::Value(int row, int col) const
{
    const char* block = Block(row);
    if (!block || col < 0 || col >= static_cast<int>(ReadU32(block)))
        return nullptr;
    const std::uint32_t end = ReadU32(block + sizeof(std::uint32_t) * (col + 1));
    if (end & NULL_MARK)
        return nullptr;
    // A value starts where the previous column ends, and that column may be NULL, so its mark is
    // masked off.
    const std::uint32_t start =
        col == 0 ? 0 : ReadU32(block + sizeof(std::uint32_t) * col) & ~NULL_MARK;
    return block + HeaderSize(ReadU32(block)) + start;
}

std::string_view CRowCache::View(int row, int col) const
{
    const char* v = Value(row, col);
    return v ? std::string_view(v) : std::string_view();
}

bool CRowCache::IsNull(int row, int col) const
{
    return Value(row, col) == nullptr;
}

int CRowCache::RowCount() const
{
    return m_rows.empty() ? 0 : static_cast<int>(m_rows.size()) - 1;
}

void CRowCache::Clear()
{
    m_rows.clear();
    m_rows.shrink_to_fit();
}
