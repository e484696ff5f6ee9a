/*
 * Binds each function pointer of COraLibrary to the library symbol of the same name, so a member's
 * name must match its export exactly and a new member needs an entry here.
 */
#include "drivers/oracle/oralibrary.h"

#include <vector>

#define ORA_ENTRY(n) platform::CDynamicLibrary::EntryOf(#n, n)

bool COraLibrary::Load()
{
    const std::vector<platform::CDynamicLibrary::Entry> entries = {
        ORA_ENTRY(olog),   ORA_ENTRY(oopen),  ORA_ENTRY(ocof),   ORA_ENTRY(ocon),   ORA_ENTRY(oclose),
        ORA_ENTRY(ologof), ORA_ENTRY(oparse), ORA_ENTRY(oexec),  ORA_ENTRY(odescr), ORA_ENTRY(odefin),
        ORA_ENTRY(ofetch), ORA_ENTRY(ocom),   ORA_ENTRY(orol),   ORA_ENTRY(oerhms), ORA_ENTRY(obndrv),
        ORA_ENTRY(oflng),  ORA_ENTRY(obreak),
    };
    return m_library.Load(kFileName, entries);
}

#undef ORA_ENTRY
