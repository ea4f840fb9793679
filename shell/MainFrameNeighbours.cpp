/*
 * Hands out one shared service object: the installed one, or a static fallback when none is set,
 * so callers need no null test.
 */
#include "shell/NeighbourServices.h"

#include "services/INIFileService.h"

bool NeighbourServices::isVirtualCellEnabled() const
{
    return g_iniService && g_iniService->GetVirtualCellFlag() == 1;
}

namespace {
NeighbourServices *g_installed = nullptr;
}

NeighbourServices &Neighbours()
{
    static NeighbourServices fallback;
    return g_installed ? *g_installed : fallback;
}

// Just the pointer is kept, so the object must outlive its use; null brings back the fallback.
void SetNeighbourServices(NeighbourServices *services) { g_installed = services; }
