/*
 * Takes command texts on a local channel, records them and answers by keyword with scripted texts.
 * The handler's own return value stays empty: the answer goes out through sendToMain from a zero
 * timer, after the handler has returned. That needs a running event loop in this object's thread.
 */
#include "VisionSimulator.h"

#include "platform/core/LocalChannel.h"

#include <QEventLoop>
#include <QTimer>

namespace peers {

namespace {

constexpr uint32_t kCommandCode = 555;
constexpr uint32_t kAnswerCode = 999;

} // namespace

VisionSimulator::VisionSimulator(QString replyChannel, QObject *parent)
    : QObject(parent)
    , m_replyChannel(std::move(replyChannel))
{}

VisionSimulator::~VisionSimulator() { stop(); }

bool VisionSimulator::start(const QString &channel)
{
    // Closes the server of an earlier start, so start can be repeated with another channel.
    stop();
    m_server = new platform::ChannelServer(this);
    m_server->setHandler([this](uint32_t code, const QByteArray &data) -> QByteArray {
        if (m_hung) {
            // Takes nothing: the sender's time limit ends its call.
            QEventLoop loop;
            // The nested loop keeps this thread's other events going for the 2 seconds.
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            loop.exec();
            return {};
        }
        if (code != kCommandCode)
            return {};
        // The text ends at its NUL.
        const std::string text(data.constData(), qstrnlen(data.constData(), data.size()));
        m_received.push_back(text);
        // "FINDOBJECT(1)" gives "FINDOBJECT"; with neither bracket nor space the whole text is the
        // keyword.
        const std::string keyword = text.substr(0, text.find_first_of("( "));
        if (keyword == "XYZ" || keyword == "ENC")
            return {};
        auto it = m_answers.find(keyword);
        const std::string answer = it == m_answers.end() ? keyword : it->second;
        if (!answer.empty())
            // Answered after the sender got its reply, as a separate message.
            QTimer::singleShot(0, this, [this, answer] { sendToMain(answer); });
        return {};
    });
    return m_server->listen(channel);
}

void VisionSimulator::stop()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void VisionSimulator::setAnswer(const std::string &keyword, const std::string &answer)
{
    m_answers[keyword] = answer;
}

bool VisionSimulator::sendToMain(const std::string &text)
{
    // The extra byte is the NUL that ends c_str(): "SENDXYZ" travels as 8 bytes.
    QByteArray data(text.c_str(), qsizetype(text.size() + 1));
    return platform::ChannelSend(m_replyChannel, kAnswerCode, data, 3000, nullptr);
}

} // namespace peers
