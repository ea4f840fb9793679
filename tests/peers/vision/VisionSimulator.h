#pragma once
// A vision program for tests: listens on the per-user local channel under
// the vision program's name, takes command texts (code 555) and answers each
// on the main program's channel (code 999), the way the real program posts
// its answers after it took the text. The answers are scripted by keyword.
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace platform {
class ChannelServer;
}

namespace peers {

class VisionSimulator : public QObject
{
public:
    // replyChannel: where the answers go (the main program's channel).
    explicit VisionSimulator(QString replyChannel, QObject *parent = nullptr);
    ~VisionSimulator() override;

    bool start(const QString &channel);
    void stop();

    // The answer to a command of that keyword ("FINDOBJECT" ...); without
    // one the keyword alone is answered. An empty answer: none is sent.
    void setAnswer(const std::string &keyword, const std::string &answer);
    // Sends a text of its own to the main program (e.g. "SENDXYZ").
    bool sendToMain(const std::string &text);
    // Stops taking texts: the sender's call times out.
    void setHung(bool hung) { m_hung = hung; }

    // Texts received, without their NULs: commands and position answers.
    const std::vector<std::string> &received() const { return m_received; }
    void clearRecords() { m_received.clear(); }

private:
    QString m_replyChannel;
    platform::ChannelServer *m_server = nullptr;
    std::map<std::string, std::string> m_answers;
    std::vector<std::string> m_received;
    bool m_hung = false;
};

} // namespace peers
