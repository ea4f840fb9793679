/*
 * Owns the open links in a fixed table whose index is the caller's handle. Allocate fills the
 * lowest free slot, Lookup finds the link again, and FinishDeferredClose frees a link marked
 * closePending once it is no longer busy.
 */
#include "link/LinkTable.h"
#include "link/LinkResults.h"

#include <new>

namespace tandrix {

CTandrix32App &CTandrix32App::instance()
{
    static CTandrix32App app;
    return app;
}

CTandrix32App::~CTandrix32App()
{
    for (CMotomanBSC *&slot : m_slots) {
        delete slot;
        slot = nullptr;
    }
}

int CTandrix32App::Allocate()
{
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i])
            continue;
        CMotomanBSC *link = new (std::nothrow) CMotomanBSC;
        if (!link)
            return kNoFreeSlot;
        m_slots[i] = link;
        lastUsed = link;
        return int(i);
    }
    return kNoFreeSlot;
}

CMotomanBSC *CTandrix32App::Lookup(short handle)
{
    // The cast turns a negative handle into a large index, -1 into 65535, so the one bound check
    // rejects it too.
    const uint16_t index = uint16_t(handle);
    CMotomanBSC *link = index < m_slots.size() ? m_slots[index] : nullptr;
    if (link && link->closePending)
        link = nullptr;
    lastUsed = link;
    return link;
}

void CTandrix32App::Free(short handle)
{
    const uint16_t index = uint16_t(handle);
    if (index >= m_slots.size() || !m_slots[index])
        return;
    delete m_slots[index];
    m_slots[index] = nullptr;
    lastUsed = nullptr;
}

void CTandrix32App::FinishDeferredClose(short handle, CMotomanBSC *link)
{
    const uint16_t index = uint16_t(handle);
    // Comparing the slot with `link` keeps a handle from freeing another link.
    if (link && link->closePending && !link->busy && index < m_slots.size()
        && m_slots[index] == link)
        Free(handle);
}

} // namespace tandrix
