#include "link/LinkTransport.h"

namespace tandrix {

const TransportOps *transportForOpenType(int openType)
{
    static const TransportOps *const known[] = {&kSerialTransport, &kEServerTransport};
    for (const TransportOps *ops : known) {
        if (ops->openType == openType)
            return ops;
    }
    return nullptr;
}

} // namespace tandrix
