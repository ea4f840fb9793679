#include "programs/ScriptEvaluation.h"

#include "platform/script/ScriptControl.h"

#include <strings.h>

bool SpeaksLanguage(const platform::ScriptHost &host, const char *language)
{
    return strcasecmp(host.Language().c_str(), language) == 0;
}

VbComputationHost::VbComputationHost(std::function<platform::ScriptHost *()> shared)
    : m_shared(std::move(shared))
{}

VbComputationHost::~VbComputationHost() = default;

bool VbComputationHost::SetLanguage(const std::string &name)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->SetLanguage(name);
}

std::string VbComputationHost::Language() const
{
    platform::ScriptHost *shared = Shared();
    return shared ? shared->Language() : std::string();
}

void VbComputationHost::SetTimeout(int32_t ms)
{
    if (platform::ScriptHost *shared = Shared())
        shared->SetTimeout(ms);
}

int32_t VbComputationHost::Timeout() const
{
    platform::ScriptHost *shared = Shared();
    return shared ? shared->Timeout() : -1;
}

bool VbComputationHost::Eval(const std::string &expression, platform::ScriptValue *result)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    if (!shared)
        return false;
    if (SpeaksLanguage(*shared, "VBScript"))
        return shared->Eval(expression, result);
    if (!m_own) {
        m_own = std::make_unique<platform::ScriptControl>();
        m_own->SetLanguage("VBScript");
    }
    m_own->SetTimeout(shared->Timeout());
    m_last = m_own.get();
    return m_own->Eval(expression, result);
}

bool VbComputationHost::ExecuteStatement(const std::string &statement)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->ExecuteStatement(statement);
}

bool VbComputationHost::Run(const std::string &procedure, const std::vector<int32_t> &args,
                            platform::ScriptValue *result)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->Run(procedure, args, result);
}

bool VbComputationHost::AddCode(const std::string &code)
{
    platform::ScriptHost *shared = Shared();
    m_last = shared;
    return shared && shared->AddCode(code);
}

void VbComputationHost::Reset()
{
    if (platform::ScriptHost *shared = Shared())
        shared->Reset();
    m_own.reset();
    m_last = nullptr;
}

platform::ScriptError &VbComputationHost::Error()
{
    if (m_last)
        return m_last->Error();
    m_none.Clear();
    return m_none;
}
