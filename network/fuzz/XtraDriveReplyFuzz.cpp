// The drives' reply parser and the vision answer reader on arbitrary bytes:
// never a crash, and a reply that parses rebuilds to the same text.
#include "network/VisionLink.h"
#include "network/XtraDriveProtocol.h"

#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    xtradrive::Reply reply;
    if (xtradrive::ParseReply(text, &reply) == 0 && reply.checksumError == 0) {
        std::vector<uint8_t> body;
        bool checksumOk = false;
        if (!xtradrive::DecodeFrame(text, &body, &checksumOk) || !checksumOk)
            std::abort();
        std::string rebuilt = xtradrive::EncodeFrame(body);
        // Hex digits may come in either case.
        for (size_t i = 0; i < text.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(text[i])) != rebuilt[i])
                std::abort();
    }
    int32_t values[vision::kMaxReplyNumbers];
    int count = 0;
    vision::ParseReply(text, values, &count);
    if (count < 0 || count > vision::kMaxReplyNumbers)
        std::abort();
    return 0;
}
