/*
 * Keeps the installed host in an atomic pointer, because fetch workers look it up beside the UI
 * thread.
 */
#include "explorers/explorerhost.h"

#include <atomic>

namespace {

std::atomic<CExplorerHost*> g_host{nullptr};

} // namespace

void CExplorerHost::Set(CExplorerHost* host) { g_host = host; }

CExplorerHost& CExplorerHost::Get()
{
    static CExplorerHost standIn;
    CExplorerHost* host = g_host.load();
    return host ? *host : standIn;
}
