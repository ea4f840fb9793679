// Feeds arbitrary bytes, in chunks whose sizes the first byte picks, to the
// Fanuc link's report framing, parsing and dispatch, with an echo expected
// and the task id that the second byte gives. Every report taken must have a
// shape the controller sends, and what the link keeps must stay bounded
// whatever the peer sends.
#include "network/FanucLink.h"
#include "platform/core/MessageBoxService.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Subroutines whose name has an even length exist.
class Host final : public outside::LinkHost
{
public:
    int runSubroutine(const std::string &name) override { return name.size() % 2 == 0; }
};

void SetUpOnce()
{
    static int argc = 1;
    static char name[] = "fuzz_fanuc_reply";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Host host;
    outside::SetLinkHost(&host);
    platform::MessageBoxService::instance().setBackend(
        [](const platform::BoxRequest &) { return int(platform::IDOK); });
}

bool Valid(const FanucLink::Reply &reply)
{
    switch (reply.kind) {
    case FanucLink::kStart:
    case FanucLink::kFinish:
    case FanucLink::kEnd:
        return true;
    case FanucLink::kQcResult:
        return reply.field2 == "PASS" || reply.field2 == "FAIL";
    case FanucLink::kRunSubroutine:
        return !reply.field2.empty();
    case FanucLink::kSendMessage:
        return !reply.field2.empty() && !reply.field3.empty();
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    if (size < 2)
        return 0;
    const size_t chunk = 1 + data[0] % 64;
    const std::string all(reinterpret_cast<const char *>(data + 2), size - 2);
    {
        FanucLink &link = FanucLink::Instance();
        link.SetTaskID(data[1]);
        link.ExpectReply("STOP;");
        for (size_t at = 0; at < all.size(); at += chunk) {
            link.Dispatch(all.substr(at, chunk));
            if (link.PendingText().size() > FanucLink::kMaxPending
                || link.NotificationCount() > 1024)
                std::abort();
            FanucLink::Reply reply;
            if (FanucLink::ParseReply(link.CurrentMessage(), reply) && !Valid(reply))
                std::abort();
        }
    }
    // The next input meets a link without this one's pending text.
    FanucLink::Release();
    return 0;
}
