#include "JScriptEngine.h"

#include "ScriptCodec.h"

#include <QDateTime>
#include <QJSEngine>

#include <cmath>

namespace platform {

namespace {

// JScript's numbers for the common exceptions.
constexpr int32_t kJsSyntaxError = 1002;
constexpr int32_t kJsFunctionExpected = 5002;
constexpr int32_t kJsObjectExpected = 5007;
constexpr int32_t kJsUndefined = 5009;
constexpr int32_t kJsRangeError = 5029;
constexpr int32_t kJsUncaught = 5022;

// Nothing for a line the code does not have.
std::optional<std::string> lineText(const std::string &code, int32_t line)
{
    if (line < 1)
        return std::nullopt;
    size_t pos = 0;
    for (int32_t i = 1; i < line; ++i) {
        pos = code.find('\n', pos);
        if (pos == std::string::npos)
            return std::nullopt;
        ++pos;
    }
    std::string text = code.substr(pos, code.find('\n', pos) - pos);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

ScriptValue fromJs(const QJSValue &v)
{
    if (v.isUndefined())
        return {};
    if (v.isNull())
        return ScriptValue::null();
    if (v.isBool())
        return ScriptValue::fromBool(v.toBool());
    if (v.isNumber()) {
        const double d = v.toNumber();
        if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0
            && !(d == 0 && std::signbit(d)))
            return ScriptValue::fromInt32(static_cast<int32_t>(d));
        return ScriptValue::fromDouble(d);
    }
    if (v.isString())
        return ScriptValue::fromString(scriptTextFromQString(v.toString()));
    if (v.isDate()) {
        const QDateTime t = v.toDateTime().toLocalTime();
        ScriptDateParts p;
        p.year = t.date().year();
        p.month = t.date().month();
        p.day = t.date().day();
        p.hour = t.time().hour();
        p.minute = t.time().minute();
        p.second = t.time().second();
        return ScriptValue::fromDate(dateFromParts(p));
    }
    return ScriptValue::object();
}

QJSValue toJs(const ScriptValue &v)
{
    switch (v.type()) {
    case ScriptType::Null:
        return QJSValue(QJSValue::NullValue);
    case ScriptType::Int16:
    case ScriptType::Int32:
    case ScriptType::Byte:
        return QJSValue(static_cast<int>(v.integer()));
    case ScriptType::Single:
    case ScriptType::Double:
    case ScriptType::Date:
        return QJSValue(v.real());
    case ScriptType::Currency:
        return QJSValue(static_cast<double>(v.integer()) / 10000.0);
    case ScriptType::Boolean:
        return QJSValue(v.boolean());
    case ScriptType::String:
        return QJSValue(scriptTextToQString(v.string()));
    default:
        return QJSValue(QJSValue::UndefinedValue);
    }
}

// True when running code may make a function: only such code needs a name
// of its own (see evaluate). Any doubt counts as yes: a braced body, an
// arrow, or a way to compile text at run time.
bool mayMakeFunctions(const std::string &code)
{
    if (code.find_first_of("{`") != std::string::npos)
        return true;
    for (const char *word : {"=>", "unction", "eval", "constructor"})
        if (code.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace

JScriptEngine::JScriptEngine()
    : m_engine(std::make_unique<QJSEngine>())
{}

JScriptEngine::~JScriptEngine()
{
    if (!m_watchdog.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_watchdog.join();
}

void JScriptEngine::watch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
        if (!m_deadline) {
            m_sleepsUntil = Clock::time_point::max();
            m_wake.wait(lock);
            continue;
        }
        // A call armed after this one moved the deadline later: the watchdog
        // wakes at the old one, finds the new one and sleeps on.
        m_sleepsUntil = *m_deadline;
        m_wake.wait_until(lock, m_sleepsUntil);
        if (m_deadline && Clock::now() >= *m_deadline) {
            m_deadline.reset();
            m_fired = true;
            m_engine->setInterrupted(true); // documented as callable from any thread
        }
    }
}

void JScriptEngine::interrupt()
{
    m_stopAsked = true;
    m_engine->setInterrupted(true); // documented as callable from any thread
}

void JScriptEngine::clearStop()
{
    if (m_stopAsked.exchange(false))
        m_engine->setInterrupted(false);
}

void JScriptEngine::arm(int32_t timeoutMs)
{
    // A stop that came after the last call had ended was forgotten before
    // this one began (clearStop); one that came since is for this call, and
    // clearing it here would lose it.
    // Most evaluations have no time-out: they never touch the watchdog, which
    // is only started by the first one that has.
    if (timeoutMs <= 0)
        return;
    if (!m_watchdog.joinable())
        m_watchdog = std::thread([this] { watch(); });
    // No wake-up a call: a run of calls, each one's deadline later than the
    // last, leaves the watchdog asleep until the earliest of them, when it
    // looks again. Only a deadline before the one it sleeps for, or one for
    // a watchdog that sleeps with none, wakes it.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deadline = deadline;
        wake = deadline < m_sleepsUntil;
    }
    m_armed = true;
    if (wake)
        m_wake.notify_all();
}

void JScriptEngine::disarm()
{
    if (!m_armed)
        return;
    m_armed = false;
    // No wake: a watchdog waiting for the old deadline finds none when it
    // comes, and waits on.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deadline.reset();
    }
    // A watchdog that fired after the script ended must not stop the next one.
    m_fired = false;
    m_engine->setInterrupted(false);
}

bool JScriptEngine::finish(const QJSValue &result, bool thrown, const std::string &code,
                           ScriptValue &out, ScriptError &err)
{
    const bool fired = m_fired.exchange(false);
    const bool stopped = m_stopAsked.exchange(false);
    disarm();
    if (stopped)
        m_engine->setInterrupted(false);
    QJSValue error = result;
    bool failed = thrown || result.isError();
    if (m_engine->hasError()) {
        error = m_engine->catchError();
        failed = true;
    }
    // A watchdog that fires just after the script finished changes nothing.
    if (!failed) {
        out = fromJs(result);
        return true;
    }
    if (stopped) {
        err.Number = kScriptStopped;
        err.Description = "The script was stopped";
        return false;
    }
    if (fired) {
        err.Number = kScriptTimedOut;
        err.Description = "The script ran longer than its time-out";
        return false;
    }
    const QString name = error.property(QStringLiteral("name")).toString();
    const QString message = error.property(QStringLiteral("message")).toString();
    if (!error.isError()) {
        err.Number = kJsUncaught;
        err.Description = "Exception thrown and not caught";
    } else if (name == QLatin1String("SyntaxError")) {
        err.Number = kJsSyntaxError;
        err.Description = "Syntax error";
    } else if (name == QLatin1String("ReferenceError")
               && message.endsWith(QLatin1String(" is not defined"))) {
        err.Number = kJsUndefined;
        err.Description = "'" + scriptTextFromQString(message.chopped(15)) + "' is undefined";
    } else if (name == QLatin1String("TypeError")
               && message.endsWith(QLatin1String("is not a function"))) {
        err.Number = kJsFunctionExpected;
        err.Description = "Function expected";
    } else {
        err.Number = name == QLatin1String("RangeError") ? kJsRangeError : kJsObjectExpected;
        err.Description = scriptTextFromQString(message);
    }
    if (error.isError()) {
        // A frame of the stack reads "function@file:line".
        const QString stack = error.property(QStringLiteral("stack")).toString();
        QString frame = stack.section(QLatin1Char('\n'), 0, 0);
        QString file = error.property(QStringLiteral("fileName")).toString();
        int32_t line = error.property(QStringLiteral("lineNumber")).toInt();
        // The engine finds the stack full on entering a function, before any
        // of its lines has run, and names line 1 for that: the place is the
        // call into it, the stack's next frame.
        if (name == QLatin1String("RangeError")
            && message.startsWith(QLatin1String("Maximum call stack size exceeded"))) {
            frame = stack.section(QLatin1Char('\n'), 1, 1);
            const qsizetype at = frame.indexOf(QLatin1Char('@'));
            const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            line = at < 0 || colon < at ? 0 : frame.mid(colon + 1).toInt(&ok);
            file = ok ? frame.mid(at + 1, colon - at - 1) : QString();
        }
        const std::optional<std::string> text =
            sourceLine(file, frame.section(QLatin1Char('@'), 0, 0), code, line);
        // A place in no code of the script's is no place the user can find.
        err.Line = text ? line : 0;
        err.Text = text.value_or(std::string());
    }
    return false;
}

std::optional<std::string> JScriptEngine::sourceLine(const QString &file, const QString &function,
                                                     const std::string &code, int32_t line) const
{
    // Code without a name made no function, so a place with no file is in
    // the code that just ran, unless it lies in a function compiled from
    // text at run time (which the frame then names).
    if (file.isEmpty())
        return function.isEmpty() || function == QLatin1String("%entry") ? lineText(code, line)
                                                                          : std::nullopt;
    const qsizetype at = file.lastIndexOf(QLatin1String("code-"));
    bool ok = false;
    const uint32_t serial = at < 0 ? 0 : file.mid(at + 5).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    if (serial == m_serial)
        return lineText(code, line);
    const auto it = m_added.find(serial);
    return it == m_added.end() ? std::nullopt : lineText(it->second, line);
}

bool JScriptEngine::evaluate(const std::string &code, int32_t timeoutMs, ScriptValue &out,
                             ScriptError &err)
{
    ++m_serial;
    // A name costs the engine a file address made and printed (about a tenth
    // of a short evaluation), so only code that may make a function, whose
    // errors come later, gets one; added code always does.
    QString name;
    if ((!m_added.empty() && m_added.rbegin()->first == m_serial) || mayMakeFunctions(code))
        name = QStringLiteral("code-%1").arg(m_serial);
    arm(timeoutMs);
    // A parameter's expression is evaluated again and again: its text is
    // made once. Code loaded once is not kept twice.
    constexpr size_t kKeptTextLength = 256;
    QString text;
    if (code.size() > kKeptTextLength) {
        text = scriptTextToQString(code);
    } else {
        if (code != m_lastCode) {
            m_lastText = scriptTextToQString(code);
            m_lastCode = code;
        }
        text = m_lastText;
    }
    QStringList trace; // not empty when the value was thrown
    const QJSValue r = m_engine->evaluate(text, name, 1, &trace);
    return finish(r, !trace.isEmpty(), code, out, err);
}

bool JScriptEngine::eval(const std::string &expression, int32_t timeoutMs, ScriptValue &out,
                         ScriptError &err)
{
    return evaluate(expression, timeoutMs, out, err);
}

bool JScriptEngine::execute(const std::string &code, int32_t timeoutMs, ScriptError &err)
{
    ScriptValue ignored;
    return evaluate(code, timeoutMs, ignored, err);
}

bool JScriptEngine::addCode(const std::string &code, int32_t timeoutMs, ScriptError &err)
{
    m_added[m_serial + 1] = code;
    ScriptValue ignored;
    return evaluate(code, timeoutMs, ignored, err);
}

bool JScriptEngine::run(const std::string &procedure, const std::vector<ScriptValue> &args,
                        int32_t timeoutMs, ScriptValue &out, ScriptError &err)
{
    const QJSValue f = m_engine->globalObject().property(scriptTextToQString(procedure));
    if (!f.isCallable()) {
        err.Number = kJsUndefined;
        err.Description = "'" + procedure + "' is undefined";
        return false;
    }
    QJSValueList list;
    for (const ScriptValue &a : args)
        list.append(toJs(a));
    // QJSValue::call hands back a thrown value as if it had been returned, so
    // the call goes through a small catcher that tells the two apart.
    if (m_caller.isUndefined())
        m_caller = m_engine->evaluate(
            QStringLiteral("(function (f, a) { try { return [true, f.apply(null, a)]; }"
                           " catch (e) { return [false, e]; } })"));
    QJSValue array = m_engine->newArray(static_cast<uint>(list.size()));
    for (int i = 0; i < list.size(); ++i)
        array.setProperty(static_cast<quint32>(i), list[i]);
    ++m_serial; // names no code: an error in the procedure shows the code that defined it
    arm(timeoutMs);
    const QJSValue r = m_caller.call({f, array});
    const bool returned = r.isArray() && r.property(0).toBool();
    const QJSValue value = r.isArray() ? r.property(1) : r;
    return finish(value, !returned, {}, out, err);
}

} // namespace platform
