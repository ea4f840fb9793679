/*
 * Cuts the received byte stream into XML requests and answers some of them with scripted notices.
 * Answer runs on the peer's thread for each chunk, records every complete request and returns one
 * notice per configured code, which ScriptedTcpPeer then writes. The test sets the codes and reads
 * the requests from its own thread, so both sides lock m_lock. The static builders only make
 * strings, which a test can send with write().
 */
#include "KrcSimulator.h"

#include <cstdlib>

namespace peers {

namespace {

// Plain text search, not an XML parser: it takes the first element whose opening tag has no
// attributes, and gives an empty string when either tag is absent.
std::string Element(const std::string &message, const std::string &tag)
{
    const size_t open = message.find("<" + tag + ">");
    if (open == std::string::npos)
        return {};
    const size_t begin = open + tag.size() + 2;
    const size_t close = message.find("</" + tag + ">", begin);
    return close == std::string::npos ? std::string() : message.substr(begin, close - begin);
}

} // namespace

KrcSimulator::KrcSimulator()
{
    setResponder([this](const std::string &chunk) { return Answer(chunk); });
}

// The peer's thread answers through this object's members: it ends before
// they are destroyed, not in the base's destructor after them.
KrcSimulator::~KrcSimulator() { stop(); }

void KrcSimulator::setNoticeCodes(const std::vector<int> &codes)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_codes = codes;
}

void KrcSimulator::setNoticeTask(int task)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_task = task;
}

std::vector<std::string> KrcSimulator::requests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

std::string KrcSimulator::Notice(const std::string &type, int task, int code)
{
    return "<Kestrane>\r\n\t<Operation>\r\n\t\t<type>" + type + "</type>\r\n\t\t<taskID>"
           + std::to_string(task) + "</taskID>\r\n\t\t<krcNotification>" + std::to_string(code)
           + "</krcNotification>\r\n\t</Operation>\r\n</Kestrane>\r\n";
}

std::string KrcSimulator::RunSubroutine(int task, const std::string &name)
{
    return "<Kestrane><Operation><type>RunKestraneSubroutine</type><taskID>" + std::to_string(task)
           + "</taskID><KestraneSubroutineName>" + name
           + "</KestraneSubroutineName></Operation></Kestrane>";
}

std::string KrcSimulator::Message(int task, const std::string &text, int action)
{
    return "<Kestrane><Operation><type>SendMessageToKestrane</type><taskID>" + std::to_string(task)
           + "</taskID><text>" + text + "</text><action>" + std::to_string(action)
           + "</action></Operation></Kestrane>";
}

std::vector<std::string> KrcSimulator::Answer(const std::string &chunk)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> answers;
    m_pending += chunk;
    static const std::string kOpen = "<Kestrane>";
    static const std::string kClose = "</Kestrane>";
    for (;;) {
        const size_t open = m_pending.find(kOpen);
        if (open == std::string::npos)
            break;
        // The search starts at the opening tag, so a stray closing tag before it is not taken for
        // the request's end. An incomplete request stays in m_pending for the next chunk.
        const size_t close = m_pending.find(kClose, open);
        if (close == std::string::npos)
            break;
        const size_t end = close + kClose.size();
        const std::string request = m_pending.substr(open, end - open);
        // Erasing from 0 also drops whatever stood before the opening tag, such as line ends
        // between requests.
        m_pending.erase(0, end);
        m_requests.push_back(request);
        const std::string type = Element(request, "type");
        if (type != "PickOrPlace" && type != "DEVICE")
            continue;
        // A request without a taskID gives task 0, because atoi of an empty string is 0.
        const int task = m_task ? m_task : std::atoi(Element(request, "taskID").c_str());
        // With codes 1 and 2 the request gets two notices, each written separately and carrying
        // the request's own type.
        for (int code : m_codes)
            answers.push_back(Notice(type, task, code));
    }
    return answers;
}

} // namespace peers
