#include "platform/core/MessageBoxService.h"

#include "platform/core/Pump.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace platform {

namespace {

std::vector<int> answersOf(BoxButtons buttons)
{
    switch (buttons) {
    case BoxButtons::Ok:
        return {IDOK};
    case BoxButtons::OkCancel:
        return {IDOK, IDCANCEL};
    case BoxButtons::AbortRetryIgnore:
        return {IDABORT, IDRETRY, IDIGNORE};
    case BoxButtons::YesNoCancel:
        return {IDYES, IDNO, IDCANCEL};
    case BoxButtons::YesNo:
        return {IDYES, IDNO};
    case BoxButtons::RetryCancel:
        return {IDRETRY, IDCANCEL};
    }
    return {IDOK};
}

std::string escapeBreaks(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "\\n";
        } else if (text[i] == '\n') {
            out += "\\n";
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

} // namespace

MessageBoxService &MessageBoxService::instance()
{
    static MessageBoxService service;
    return service;
}

const char *MessageBoxService::iconWord(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Stop:
        return "stop";
    case BoxIcon::Question:
        return "question";
    case BoxIcon::Warning:
        return "warning";
    case BoxIcon::Information:
        return "information";
    case BoxIcon::None:
        break;
    }
    return "none";
}

int MessageBoxService::defaultAnswer(BoxButtons buttons, int defaultButton)
{
    const std::vector<int> answers = answersOf(buttons);
    if (defaultButton < 0 || defaultButton >= static_cast<int>(answers.size()))
        defaultButton = 0;
    return answers[static_cast<size_t>(defaultButton)];
}

std::string MessageBoxService::journalLine(const BoxRequest &request)
{
    return escapeBreaks(request.title) + " | " + iconWord(request.icon) + " | "
           + escapeBreaks(request.text);
}

void MessageBoxService::appendJournal(const BoxRequest &request)
{
    const char *path = std::getenv("KESTRANE_BOX_JOURNAL");
    if (!path || !*path)
        return;
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "message box journal %s cannot be written\n", path);
        return;
    }
    const std::string line = journalLine(request) + "\n";
    file.write(line.data(), static_cast<qint64>(line.size()));
}

int MessageBoxService::show(const std::string &title, const std::string &text, BoxIcon icon,
                            BoxButtons buttons, int defaultButton)
{
    const BoxRequest request{title, text, icon, buttons, defaultButton};
    Backend backend;
    int answer = 0;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        appendJournal(request);
        if (!m_script.empty()) {
            answer = m_script.front();
            m_script.pop_front();
            scripted = true;
        } else {
            backend = m_backend;
        }
    }
    if (scripted)
        return answer;
    // The backend runs a dialog with its own event loop: never under the lock.
    if (backend)
        return showOpen(request, backend);
    std::fprintf(stderr, "%s\n", journalLine(request).c_str());
    return defaultAnswer(buttons, defaultButton);
}

std::string MessageBoxService::kindOf(const BoxRequest &request)
{
    const size_t end = request.text.find_first_of("\r\n");
    return request.title + '\x1f' + iconWord(request.icon) + '\x1f'
           + request.text.substr(0, end);
}

int MessageBoxService::showOpen(const BoxRequest &request, const Backend &backend)
{
    const std::string kind = kindOf(request);
    RepeatListener listener;
    int repeats = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (request.buttons == BoxButtons::Ok) {
            for (OpenBox &open : m_open)
                if (open.kind == kind) {
                    repeats = ++open.repeats;
                    listener = m_repeats;
                    break;
                }
        }
        if (!repeats)
            m_open.push_back(OpenBox{kind, 0});
    }
    if (repeats) {
        if (listener)
            listener(request, repeats, false);
        return IDOK;
    }
    int answer = 0;
    {
        PumpStopKeyScope stopKey;
        answer = backend(request);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (it->kind == kind) {
                repeats = it->repeats;
                m_open.erase(std::next(it).base());
                break;
            }
        listener = m_repeats;
    }
    if (repeats && listener)
        listener(request, repeats, true);
    return answer;
}

void MessageBoxService::setRepeatListener(RepeatListener listener)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_repeats = std::move(listener);
}

void MessageBoxService::setBackend(Backend backend)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_backend = std::move(backend);
}

void MessageBoxService::scriptAnswers(std::initializer_list<int> answers)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.insert(m_script.end(), answers.begin(), answers.end());
}

void MessageBoxService::clearScript()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.clear();
}

size_t MessageBoxService::scriptedLeft() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script.size();
}

int MessageBox(const std::string &title, const std::string &text, BoxIcon icon, BoxButtons buttons,
               int defaultButton)
{
    return MessageBoxService::instance().show(title, text, icon, buttons, defaultButton);
}

} // namespace platform
