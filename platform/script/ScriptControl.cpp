#include "ScriptControl.h"

#include "JScriptEngine.h"
#include "VbScriptEngine.h"

#include <strings.h>

namespace platform {

ScriptControl::ScriptControl() = default;
ScriptControl::~ScriptControl() = default;

bool ScriptControl::SetLanguage(const std::string &name)
{
    Kind kind;
    if (name.empty())
        kind = Kind::None;
    else if (strcasecmp(name.c_str(), "VBScript") == 0)
        kind = Kind::VBScript;
    else if (strcasecmp(name.c_str(), "JScript") == 0)
        kind = Kind::JScript;
    else
        return false;
    m_language = name;
    if (kind != m_kind) {
        m_kind = kind;
        m_engine.reset();
    }
    return true;
}

ScriptEngine *ScriptControl::engine()
{
    if (!m_engine) {
        if (m_kind == Kind::VBScript)
            m_engine = std::make_unique<VbScriptEngine>();
        else if (m_kind == Kind::JScript)
            m_engine = std::make_unique<JScriptEngine>();
    }
    if (!m_engine) {
        m_error.Number = kScriptNoLanguage;
        m_error.Description = "No script language is set";
    }
    return m_engine.get();
}

bool ScriptControl::Eval(const std::string &expression, ScriptValue *result)
{
    m_error.Clear();
    ScriptEngine *e = engine();
    ScriptValue value;
    if (!e || !e->eval(expression, m_timeout, value, m_error))
        return false;
    if (result)
        *result = std::move(value);
    return true;
}

bool ScriptControl::ExecuteStatement(const std::string &statement)
{
    m_error.Clear();
    ScriptEngine *e = engine();
    return e && e->execute(statement, m_timeout, m_error);
}

bool ScriptControl::Run(const std::string &procedure, const std::vector<int32_t> &args,
                        ScriptValue *result)
{
    m_error.Clear();
    ScriptEngine *e = engine();
    if (!e)
        return false;
    std::vector<ScriptValue> values;
    values.reserve(args.size());
    for (int32_t a : args)
        values.push_back(ScriptValue::fromInt32(a));
    ScriptValue value;
    if (!e->run(procedure, values, m_timeout, value, m_error))
        return false;
    if (result)
        *result = std::move(value);
    return true;
}

bool ScriptControl::AddCode(const std::string &code)
{
    m_error.Clear();
    ScriptEngine *e = engine();
    return e && e->addCode(code, m_timeout, m_error);
}

void ScriptControl::Reset()
{
    m_engine.reset();
    m_error.Clear();
}

} // namespace platform
