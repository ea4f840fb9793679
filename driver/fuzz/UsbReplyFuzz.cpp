// Feeds arbitrary bytes to the USB controller's reply and packet decoders and
// stores every decodable reply in a link, as its thread does.
#include "driver/UsbLink.h"
#include "driver/UsbPacket.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace driver::usb;
    static UsbLink link;
    Reply r;
    if (DecodeReply(data, size, r)) {
        link.StoreReplyForTest(r, data[0]);
        (void)FormatReply(r, link.GetDigitalInputs());
        (void)link.GetReadLongValue(int16_t(r.result));
        (void)link.GetStopoverLatch(r.result);
    }
    Packet p;
    if (DecodePacket(data, size, p))
        (void)FormatPacket(p);
    (void)CommandName(size ? data[0] : 0);
    return 0;
}
