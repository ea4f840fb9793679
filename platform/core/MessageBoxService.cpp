/*
 * Decides how each box is answered: from the scripted queue first, then by the backend dialog,
 * else by the default button with a line on stderr. Direct calls run through show, showRequest and
 * showOpen; posted ones are queued on the application's event loop and join the same path in
 * showPosted. Posted repeats are counted in m_posted, repeats of boxes on screen in m_open. One
 * mutex guards this state, and it is released before the backend or a repeat listener runs, so
 * that either may call the service again.
 */
#include "platform/core/MessageBoxService.h"

#include "platform/core/Cp1252.h"
#include "platform/core/Pump.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace platform {

namespace {

// The order matters: defaultAnswer uses the default button's index as the position in this list.
// No list is empty, so index 0 can be read for every value.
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

// Keeps one box on one journal line. A "\r\n" pair counts as one break, a lone '\r' or '\n' as one
// each, so "a\r\n\nb" comes out with two escapes between a and b.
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

// The word goes into the journal line and also into kindOf, so two icons sharing a word would make
// their boxes one kind.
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

// For YesNoCancel, index 2 gives IDCANCEL, while 3 or -1 falls back to index 0 and gives IDYES.
int MessageBoxService::defaultAnswer(BoxButtons buttons, int defaultButton)
{
    const std::vector<int> answers = answersOf(buttons);
    if (defaultButton < 0 || defaultButton >= static_cast<int>(answers.size()))
        defaultButton = 0;
    return answers[static_cast<size_t>(defaultButton)];
}

std::string MessageBoxService::journalLine(const BoxRequest &request)
{
    // The journal keeps the text's own code page: a letter it cannot hold is
    // written by its number, as the log writes it.
    return PlainMessageText(escapeBreaks(request.title) + " | " + iconWord(request.icon) + " | "
                            + escapeBreaks(request.text));
}

// showRequest calls this with m_mutex held, so lines from several threads do not mix. The variable
// is read and the file opened anew for each box; a file that cannot be opened costs the journal
// line, not the box.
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
    return showRequest(BoxRequest{title, text, icon, buttons, defaultButton}, {});
}

int MessageBoxService::showRequest(const BoxRequest &request, const std::string &kind)
{
    Backend backend;
    int answer = 0;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        appendJournal(request);
        // The journal is written before this, so scripted boxes appear there too. A scripted
        // answer is returned as it stands, without a check that the box has such a button.
        if (!m_script.empty()) {
            answer = m_script.front();
            m_script.pop_front();
            scripted = true;
        } else {
            // Copied under the lock, so a setBackend call on another thread cannot change the
            // function while this box runs it.
            backend = m_backend;
        }
    }
    if (scripted)
        return answer;
    // The backend runs a dialog with its own event loop: never under the lock.
    if (backend)
        return showOpen(request, backend, kind.empty() ? kindOf(request) : kind);
    std::fprintf(stderr, "%s\n", journalLine(request).c_str());
    return defaultAnswer(request.buttons, request.defaultButton);
}

void MessageBoxService::post(const std::string &kind, const std::string &title,
                             const std::string &text, BoxIcon icon)
{
    const BoxRequest request{title, text, icon, BoxButtons::Ok, 0};
    const std::string key = postedKey(kind);
    QCoreApplication *app = QCoreApplication::instance();
    RepeatListener listener;
    int repeats = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        forgetPostedOfEndedApplication();
        const auto found = m_posted.find(key);
        // The first post stores 0 and goes on to be shown; the second makes the count 1 and the
        // third 2, and these only report. A nonzero count below therefore means a repeat.
        if (found != m_posted.end()) {
            repeats = ++found->second;
            listener = m_repeats;
        } else {
            m_posted.emplace(key, 0);
        }
    }
    if (repeats) {
        if (listener)
            listener(request, repeats, false);
        return;
    }
    // With no application there is no event loop to queue on, so the box is handled before post
    // returns.
    if (!app) {
        showPosted(key, request);
        return;
    }
    // Runs on the application's thread, whichever thread posted. The key and request are captured
    // by value because the caller's strings may be gone by then.
    QMetaObject::invokeMethod(
        app, [this, key, request] { showPosted(key, request); }, Qt::QueuedConnection);
}

bool MessageBoxService::isPostedOpen(const std::string &kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    forgetPostedOfEndedApplication();
    return m_posted.count(postedKey(kind)) != 0;
}

std::string MessageBoxService::postedKey(const std::string &kind)
{
    // Apart from the kinds of show(), which are made of texts.
    return std::string("posted") + '\x1e' + kind;
}

// The QPointer turns null when its application is destroyed, so the next call under a new one sees
// a difference and clears the counts. Without this a kind whose queued call died with the old
// application would count as waiting for good.
void MessageBoxService::forgetPostedOfEndedApplication() const
{
    // Boxes posted to an application that has ended were never shown.
    static QPointer<QCoreApplication> postedTo;
    QCoreApplication *app = QCoreApplication::instance();
    if (postedTo != app) {
        m_posted.clear();
        postedTo = app;
    }
}

void MessageBoxService::showPosted(const std::string &kind, const BoxRequest &request)
{
    // The entry stays in m_posted until this returns, so posts of the same kind arriving while the
    // box is up are counted as repeats.
    showRequest(request, kind);
    RepeatListener listener;
    int repeats = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto found = m_posted.find(kind);
        if (found != m_posted.end()) {
            repeats = found->second;
            m_posted.erase(found);
        }
        listener = m_repeats;
    }
    if (repeats && listener)
        listener(request, repeats, true);
}

// "Timeout\nport 3" and "Timeout\nport 4" make one kind under the same title and icon. Text
// without a break is taken whole, since find_first_of then gives npos. Buttons play no part.
std::string MessageBoxService::kindOf(const BoxRequest &request)
{
    const size_t end = request.text.find_first_of("\r\n");
    return request.title + '\x1f' + iconWord(request.icon) + '\x1f' + request.text.substr(0, end);
}

int MessageBoxService::showOpen(const BoxRequest &request, const Backend &backend,
                                const std::string &kind)
{
    RepeatListener listener;
    int repeats = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only an OK box may be folded into an open one; a box that asks a question needs its own
        // answer and is always shown.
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
        // The inner block ends both scopes as soon as the backend returns, before the summary
        // reaches the listener.
        PumpStopKeyScope stopKey;
        ModalScope waiting;
        answer = backend(request);
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Searched from the innermost box, because boxes with other buttons can nest with the same
        // kind and the one closing is the latest.
        for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
            if (it->kind == kind) {
                repeats = it->repeats;
                // A reverse iterator's base() points one element further on, so stepping once
                // first makes erase hit the matched box itself.
                m_open.erase(std::next(it).base());
                break;
            }
        // Read again at closing, so a listener set while the box was open gets the summary.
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
    // Appends, so answers from earlier calls are used up first.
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

void PostMessageBox(const std::string &kind, const std::string &title, const std::string &text,
                    BoxIcon icon)
{
    MessageBoxService::instance().post(kind, title, text, icon);
}

int MessageBox(const std::string &title, const std::string &text, BoxIcon icon, BoxButtons buttons,
               int defaultButton)
{
    return MessageBoxService::instance().show(title, text, icon, buttons, defaultButton);
}

} // namespace platform
