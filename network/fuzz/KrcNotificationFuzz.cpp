// Feeds arbitrary bytes, in chunks whose sizes the first byte picks, to the
// KRC link's framing and reads every element of each message. Every message
// must be one whole tagged text, and the text kept for later must stay
// bounded whatever the peer sends.
#include "network/KrcXml.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    const std::string all(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string pending;
    for (size_t at = 0; at < all.size(); at += chunk) {
        const krcxml::Framing framing = krcxml::SplitMessages(pending, all.substr(at, chunk));
        for (const std::string &message : framing.messages) {
            if (message.rfind("<Kestrane>", 0) != 0 || message.size() < 21
                || message.compare(message.size() - 11, 11, "</Kestrane>") != 0)
                std::abort();
            (void)krcxml::GetType(message);
            (void)krcxml::GetTaskID(message);
            (void)krcxml::GetNotification(message);
            (void)krcxml::GetSubroutineName(message);
            (void)krcxml::GetText(message);
            (void)krcxml::IsPrintAction(message);
            (void)krcxml::IsLogAction(message);
        }
        if (pending.size() > krcxml::kMaxMessage + chunk)
            std::abort();
    }
    return 0;
}
