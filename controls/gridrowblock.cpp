#include "controls/gridrowblock.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::atomic<long> g_live{0};

// Twice the size is mapped and cut down to the aligned block in it; pages come
// from the system as they are first written, and go back to it with the block.
void* MapAligned(std::size_t bytes)
{
    void* raw = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + bytes - 1) & ~(bytes - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + bytes;
    const std::uintptr_t end = start + 2 * bytes;
    if (end > tail)
        munmap(reinterpret_cast<void*>(tail), end - tail);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

std::size_t CGridRowBlock::HeaderBytes() { return (sizeof(CGridRowBlock) + 7) & ~std::size_t(7); }

std::size_t CGridRowBlock::Capacity() { return kBytes - HeaderBytes(); }

long CGridRowBlock::Live() { return g_live.load(); }

CGridRowBlock::CGridRowBlock(int cols)
    : m_cols(static_cast<std::uint32_t>(std::max(cols, 1))), m_used(HeaderBytes()), m_metas(m_cols, 0)
{
}

CGridRowBlock* CGridRowBlock::Create(int cols)
{
    void* memory = MapAligned(kBytes);
    if (!memory)
        return nullptr;
    ++g_live;
#if defined(__SANITIZE_ADDRESS__)
    // The block is mapped, not allocated: the leak check must look into it for
    // the heap memory its members own.
    __lsan_register_root_region(memory, kBytes);
#endif
    return new (memory) CGridRowBlock(cols);
}

void CGridRowBlock::Release()
{
    if (--m_refs != 0)
        return;
    this->~CGridRowBlock();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(this, kBytes);
#endif
    munmap(this, kBytes);
    --g_live;
}

char* CGridRowBlock::Allocate(std::size_t bytes)
{
    if (!Fits(bytes))
        return nullptr;
    char* p = reinterpret_cast<char*>(this) + m_used;
    m_used += bytes;
    return p;
}

std::uint32_t CGridRowBlock::Intern(const std::uint32_t* metas)
{
    // A block holds a few thousand rows, which between them use a handful of
    // sets (the fetched one, a focused or modified cell here and there).
    const std::size_t sets = m_metas.size() / m_cols;
    const std::size_t bytes = sizeof(std::uint32_t) * m_cols;
    for (std::size_t i = 0; i < sets; ++i)
        if (std::memcmp(m_metas.data() + i * m_cols, metas, bytes) == 0)
            return static_cast<std::uint32_t>(i);
    m_metas.insert(m_metas.end(), metas, metas + m_cols);
    return static_cast<std::uint32_t>(sets);
}

void CGridRowBlock::SetBaseMetas(const std::uint32_t* metas)
{
    std::copy(metas, metas + m_cols, m_metas.begin());
}
