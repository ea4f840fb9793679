#pragma once
// The table of open links; a handle is a slot index 0-255.
#include "link/MotomanBSC.h"

#include <array>
#include <memory>

namespace tandrix {

class CTandrix32App
{
public:
    static CTandrix32App &instance();
    ~CTandrix32App();

    // The new handle; kNoFreeSlot when every slot is taken or the link cannot
    // be made.
    int Allocate();
    // Null for a handle above 255, a free slot or a link being closed.
    CMotomanBSC *Lookup(short handle);
    void Free(short handle);
    // Frees a link whose close was deferred while it ran a transaction.
    void FinishDeferredClose(short handle, CMotomanBSC *link);

    CMotomanBSC *lastUsed = nullptr;

private:
    std::array<CMotomanBSC *, 256> m_slots{};
};

} // namespace tandrix
