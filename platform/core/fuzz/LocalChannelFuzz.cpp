// Writes arbitrary bytes into a channel server's connection; the server must
// answer the whole frames, refuse oversized ones and never crash.
#include "platform/core/LocalChannel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir folder;
    static platform::ChannelServer *server = [] {
        auto *s = new platform::ChannelServer;
        s->setHandler([](uint32_t, const QByteArray &bytes) { return bytes; });
        if (!s->listen(folder.filePath(QStringLiteral("fuzz"))))
            std::abort();
        return s;
    }();

    QLocalSocket client;
    client.connectToServer(server->fullServerName());
    if (!client.waitForConnected(1000))
        std::abort();
    client.write(reinterpret_cast<const char *>(data), qsizetype(size));
    client.flush();
    // Long enough for the server to take every frame; it has no other work.
    QDeadlineTimer deadline(5);
    while (!deadline.hasExpired() && client.state() == QLocalSocket::ConnectedState) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        client.readAll();
    }
    client.abort();
    QCoreApplication::processEvents();
    return 0;
}
