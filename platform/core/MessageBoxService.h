#pragma once
// The one message-box service. The widgets layer plugs in the real dialog;
// without it a box answers its default button and is written to stderr.
// With KESTRANE_BOX_JOURNAL naming a file, every box also appends the line
// "title | icon | text" to it, and tests can queue the answers to give.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

enum BoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

enum class BoxIcon { None, Stop, Question, Warning, Information };

enum class BoxButtons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// Texts are Windows-1252 byte strings, as everywhere inside the system.
struct BoxRequest
{
    std::string title;
    std::string text;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    int defaultButton = 0; // index of the default button, from 0
};

// At most one box of a kind is open at a time: a box with only an OK button
// (its answer tells nothing) that repeats one that is open is not shown
// again; it goes to the repeat listener instead, with its running count, and
// once more as a summary (boxClosed) when the open box closes. The kind is
// the title, the icon and the text's first line, so that a peer repeating
// one fault with different details still makes one box. While any box is
// open F9 asks for the pump's Stop, as while a blocking call pumps, and what
// waits for the user's boxes waits (ModalScope).
class MessageBoxService
{
public:
    using Backend = std::function<int(const BoxRequest &)>;
    using RepeatListener =
        std::function<void(const BoxRequest &request, int repeats, bool boxClosed)>;

    static MessageBoxService &instance();

    int show(const std::string &title, const std::string &text, BoxIcon icon = BoxIcon::None,
             BoxButtons buttons = BoxButtons::Ok, int defaultButton = 0);

    // For faults found inside a read (a peer's bad message): the box is shown
    // from the event loop once the read has returned, so the reading goes on
    // behind it. While a box of the same kind is waiting or on screen, the
    // next ones of that kind only reach the repeat listener, whatever their
    // text; kind names the fault, not its details.
    void post(const std::string &kind, const std::string &title, const std::string &text,
              BoxIcon icon = BoxIcon::None);
    // True while a box posted as kind waits to be shown or is on screen: a
    // poster that does more than box each fault can hold the rest back.
    bool isPostedOpen(const std::string &kind) const;

    void setBackend(Backend backend);
    void setRepeatListener(RepeatListener listener);

    // Answers given, in order, by the next boxes instead of asking anyone.
    void scriptAnswers(std::initializer_list<int> answers);
    void clearScript();
    size_t scriptedLeft() const;

    static const char *iconWord(BoxIcon icon);
    // The answer of the default button (the first one when out of range).
    static int defaultAnswer(BoxButtons buttons, int defaultButton);
    // "title | icon | text" with line breaks written as the two characters \n.
    static std::string journalLine(const BoxRequest &request);
    // What makes two boxes "of a kind".
    static std::string kindOf(const BoxRequest &request);

private:
    MessageBoxService() = default;
    void appendJournal(const BoxRequest &request);
    int showRequest(const BoxRequest &request, const std::string &kind);
    int showOpen(const BoxRequest &request, const Backend &backend, const std::string &kind);
    void showPosted(const std::string &kind, const BoxRequest &request);
    static std::string postedKey(const std::string &kind);
    void forgetPostedOfEndedApplication() const; // under m_mutex

    struct OpenBox
    {
        std::string kind;
        int repeats = 0;
    };

    mutable std::mutex m_mutex;
    Backend m_backend;
    RepeatListener m_repeats;
    std::deque<int> m_script;
    std::vector<OpenBox> m_open; // the boxes on screen, innermost last
    // Posted kinds waiting or on screen: their repeats.
    mutable std::map<std::string, int> m_posted;
};

// Shorthand for MessageBoxService::instance().post(...).
void PostMessageBox(const std::string &kind, const std::string &title, const std::string &text,
                    BoxIcon icon = BoxIcon::None);

// Shorthand for MessageBoxService::instance().show(...).
int MessageBox(const std::string &title, const std::string &text, BoxIcon icon = BoxIcon::None,
               BoxButtons buttons = BoxButtons::Ok, int defaultButton = 0);

} // namespace platform
