#pragma once
// Walks parsed VBScript: one global scope that lives until reset, procedures
// that later code can call, VBScript's Err object and On Error Resume Next.
// Errors leave as thrown VbsError; the engine turns them into the host's
// error object.
#include "platform/script/VbsAst.h"
#include "platform/script/VbsError.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <unordered_map>

namespace platform::vbs {

class Interpreter
{
public:
    using Clock = std::chrono::steady_clock;

    void reset();
    void setDeadline(std::optional<Clock::time_point> deadline) { m_deadline = deadline; }
    // From any thread: the code running ends at its next step.
    void interrupt() { m_stopAsked = true; }
    void clearInterrupt() { m_stopAsked = false; }
    // Called every so many steps on the interpreter's thread, before the
    // looks at a stop and at the deadline; empty for none.
    void setStepHook(std::function<void()> hook) { m_stepHook = std::move(hook); }

    // Registers the program's procedures and runs its statements.
    void execute(const std::shared_ptr<Program> &program);
    ScriptValue evaluate(const Expr &expression);
    ScriptValue run(const std::string &procedure, const std::vector<ScriptValue> &args);

    // State the built-in functions share.
    uint32_t rndSeed = 0x50000;
    float lastRnd = 0.0f;

private:
    struct Variable
    {
        ScriptValue value;
        ScriptValue *ref = nullptr; // a ByRef parameter: the caller's storage
        bool constant = false;
        ScriptValue &get() { return ref ? *ref : value; }
    };
    struct Frame
    {
        // Node-based: a ByRef parameter may point into it while it grows.
        std::unordered_map<std::string, Variable> vars;
        const Procedure *procedure = nullptr;
        const Program *program = nullptr;
        bool resumeNext = false;
        // Option Explicit binds the code it was written in, not later calls.
        bool explicitNames = false;
    };
    struct ErrState
    {
        int32_t number = 0;
        std::string description, source;
    };
    enum class Flow { Normal, ExitFor, ExitDo, ExitProcedure };

    Flow execBlock(const Block &block, Frame &f);
    Flow execStatement(const Stmt &s, Frame &f);
    Flow execFor(const Stmt &s, Frame &f);
    Flow execForEach(const Stmt &s, Frame &f);
    Flow execDo(const Stmt &s, Frame &f);
    void execDim(const Stmt &s, Frame &f);
    void execReDim(const Stmt &s, Frame &f);
    void assign(const Expr &target, const ScriptValue &value, Frame &f);

    ScriptValue eval(const Expr &e, Frame &f);
    ScriptValue evalName(const Expr &e, Frame &f);
    ScriptValue evalMember(const Expr &e, Frame &f);
    ScriptValue callProcedure(const Procedure &p, const std::vector<ExprPtr> &args, Frame &f);
    ScriptValue invoke(const Procedure &p, Frame &callee);
    bool truth(const Expr &e, Frame &f);

    Variable *find(const std::string &name, Frame &f);
    // The variable to store into, made on first use unless Option Explicit.
    Variable &writable(const std::string &name, const std::string &spelling, Frame &f);
    ScriptValue &element(ScriptValue &array, const std::vector<ExprPtr> &index, Frame &f,
                         const std::string &spelling);
    std::shared_ptr<ScriptArray> makeArray(const std::vector<ExprPtr> &bounds, Frame &f);
    void tick();
    void setErr(const VbsError &e);

    Frame m_global;
    std::unordered_map<std::string, std::shared_ptr<Procedure>> m_procedures;
    std::vector<std::shared_ptr<Program>> m_programs; // keep procedures' source alive
    ErrState m_err;
    int m_depth = 0;
    uint32_t m_ticks = 0;
    std::optional<Clock::time_point> m_deadline;
    std::atomic<bool> m_stopAsked{false};
    std::function<void()> m_stepHook;
};

// Arrays are values in VBScript: assignment copies them.
ScriptValue ownedCopy(const ScriptValue &v);

} // namespace platform::vbs
