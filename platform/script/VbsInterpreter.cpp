/*
 * Runs a parsed script by walking its statement tree. A call enters through execute, evaluate or
 * run; execBlock takes statements one at a time, execStatement dispatches on their kind, and eval
 * works out the expressions in them, coming back through callProcedure and invoke when a script
 * procedure is called. Exit statements travel up as Flow return values, errors as thrown VbsError,
 * which execBlock either records in Err or passes on. Variables live in frames, one per running
 * procedure plus the global one, and lookup tries the procedure's own first. Procedures stay
 * registered until reset.
 */
#include "VbsInterpreter.h"

#include "ScriptHost.h"
#include "VbsBuiltins.h"
#include "VbsOperators.h"

namespace platform::vbs {

namespace {

// Deep enough for real recursion, well inside the thread's stack.
constexpr int kMaxCallDepth = 400;
// [items] per array, so that a wild ReDim fails instead of eating memory.
constexpr int64_t kMaxArrayItems = int64_t(1) << 20;

// Counts a borrow of an array for as long as the object lives. callProcedure takes one when it
// points a parameter at an element, and execReDim refuses an array whose count is above zero. The
// array passed in must not be null.
struct ArrayLock
{
    explicit ArrayLock(std::shared_ptr<ScriptArray> a)
        : array(std::move(a))
    {
        ++array->locks;
    }
    ~ArrayLock()
    {
        // A moved-from lock holds null and must not count down, else one borrow would be given
        // back twice when the vector in callProcedure grows and moves its locks.
        if (array)
            --array->locks;
    }
    ArrayLock(ArrayLock &&o) noexcept
        : array(std::move(o.array))
    {}
    ArrayLock(const ArrayLock &) = delete;
    ArrayLock &operator=(const ArrayLock &) = delete;
    ArrayLock &operator=(ArrayLock &&) = delete;
    std::shared_ptr<ScriptArray> array;
};

std::string lineOf(const Program *p, int32_t line)
{
    if (!p || line < 1 || static_cast<size_t>(line) > p->lines.size())
        return {};
    return p->lines[static_cast<size_t>(line) - 1];
}

} // namespace

// Nested arrays are copied as well, so the copy shares no array with its source. The lock count is
// not carried over, since no ByRef parameter points into the new array.
ScriptValue ownedCopy(const ScriptValue &v)
{
    if (v.type() != ScriptType::Array || !v.array())
        return v;
    auto a = std::make_shared<ScriptArray>();
    a->upperBounds = v.array()->upperBounds;
    a->items.reserve(v.array()->items.size());
    for (const ScriptValue &item : v.array()->items)
        a->items.push_back(ownedCopy(item));
    return ScriptValue::fromArray(std::move(a));
}

// The deadline, the step hook and a pending stop request are not touched here.
void Interpreter::reset()
{
    m_global = Frame();
    m_procedures.clear();
    m_programs.clear();
    m_err = ErrState();
    m_depth = 0;
    rndSeed = 0x50000;
    lastRnd = 0.0f;
}

void Interpreter::tick()
{
    // The low ten bits are zero once in 1024 steps, so the hook, the flag and the clock are looked
    // at that seldom. The entry points set the count back to 0, which puts the first look at step
    // 1024.
    if ((++m_ticks & 0x3FF) != 0)
        return;
    if (m_stepHook)
        m_stepHook();
    // Reading and clearing in one atomic step means one request ends one run, and a request made
    // at this moment is not lost in between.
    if (m_stopAsked.exchange(false)) {
        VbsError e;
        e.number = kScriptStopped;
        e.description = "The script was stopped";
        e.fatal = true;
        throw e;
    }
    if (m_deadline && Clock::now() >= *m_deadline) {
        VbsError e;
        e.number = kScriptTimedOut;
        e.description = "The script ran longer than its time-out";
        e.fatal = true;
        throw e;
    }
}

void Interpreter::setErr(const VbsError &e)
{
    m_err.number = e.number;
    m_err.description = e.description;
    m_err.source = e.source.empty() ? "VBScript runtime error" : e.source;
}

void Interpreter::execute(const std::shared_ptr<Program> &program)
{
    // Registration comes before the body runs, so a statement may call a procedure defined further
    // down.
    for (const auto &p : program->procedures) {
        // The newer definition owns the name, else a variable left by earlier
        // code would hide the procedure.
        m_global.vars.erase(p->name);
        m_procedures[p->name] = p;
    }
    // Procedures refer back to their program for source lines and Option Explicit, so a program
    // that defines any must outlive this call.
    if (!program->procedures.empty())
        m_programs.push_back(program);
    m_global.explicitNames = program->optionExplicit;
    m_global.program = program.get();
    m_global.resumeNext = false;
    m_ticks = 0;
    try {
        execBlock(program->body, m_global);
    } catch (...) {
        m_global.program = nullptr; // the program dies with this call
        m_global.explicitNames = false;
        throw;
    }
    m_global.program = nullptr;
    m_global.explicitNames = false;
}

ScriptValue Interpreter::evaluate(const Expr &expression)
{
    m_global.resumeNext = false;
    m_global.program = nullptr;
    m_global.explicitNames = false;
    m_ticks = 0;
    return ownedCopy(eval(expression, m_global));
}

ScriptValue Interpreter::run(const std::string &procedure, const std::vector<ScriptValue> &args)
{
    std::string name = procedure;
    for (char &c : name)
        c = upperChar(c);
    const auto it = m_procedures.find(name);
    if (it == m_procedures.end())
        raise(kSubNotDefined, procedure);
    const Procedure &p = *it->second;
    if (args.size() != p.params.size())
        raise(kWrongArguments, p.spelling);
    m_ticks = 0;
    Frame callee;
    // The host's arguments are copied in even for ByRef parameters, so what the procedure stores
    // in them is gone when the frame ends.
    for (size_t i = 0; i < args.size(); ++i)
        callee.vars[p.params[i].name].value = ownedCopy(args[i]);
    return invoke(p, callee);
}

// Bodies of If and of loops run through here with the same frame, so under On Error Resume Next a
// failed statement inside a loop is skipped alone and the loop goes on. An error that leaves a
// procedure counts as a failure of the calling statement, and the caller's setting then decides.
Interpreter::Flow Interpreter::execBlock(const Block &block, Frame &f)
{
    for (const auto &s : block) {
        Flow flow;
        try {
            tick();
            flow = execStatement(*s, f);
        } catch (VbsError &e) {
            if (e.line == 0) {
                e.line = s->line;
                e.text = lineOf(f.program, s->line);
            }
            if (e.fatal || !f.resumeNext)
                throw;
            setErr(e);
            continue;
        }
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execStatement(const Stmt &s, Frame &f)
{
    switch (s.kind) {
    case Stmt::Assign:
        // The value is worked out before the target's index, so a function called on the right can
        // still change the variables the index uses.
        assign(*s.target, eval(*s.expr, f), f);
        return Flow::Normal;
    case Stmt::Call: {
        // A call to a name that is nothing at all must not pass silently:
        // a misspelt Sub is VBScript's type mismatch on that name.
        const Expr &e = *s.expr;
        if (e.kind == Expr::Name && !find(e.name, f)
            && m_procedures.find(e.name) == m_procedures.end() && !findBuiltin(e.name)
            && e.name != "ERR")
            raise(f.explicitNames ? kVariableUndefined : kTypeMismatch, e.spelling);
        eval(e, f);
        return Flow::Normal;
    }
    case Stmt::Dim:
        execDim(s, f);
        return Flow::Normal;
    case Stmt::ReDim:
        execReDim(s, f);
        return Flow::Normal;
    case Stmt::Const:
        for (const DimItem &item : s.items) {
            Variable &v = f.vars[item.name];
            // Const reuses DimItem and keeps the value's expression in bounds[0].
            v.value = ownedCopy(eval(*item.bounds[0], f));
            v.ref = nullptr;
            v.constant = true;
        }
        return Flow::Normal;
    case Stmt::If:
        for (const auto &branch : s.branches) {
            if (truth(*branch.first, f))
                return execBlock(branch.second, f);
        }
        return s.hasElse ? execBlock(s.body, f) : Flow::Normal;
    case Stmt::For:
        return execFor(s, f);
    case Stmt::ForEach:
        return execForEach(s, f);
    case Stmt::Do:
        return execDo(s, f);
    case Stmt::Select: {
        const ScriptValue subject = eval(*s.expr, f);
        for (const CaseClause &c : s.cases) {
            // A clause without values is Case Else.
            if (c.values.empty())
                return execBlock(c.body, f);
            for (const ExprPtr &v : c.values) {
                const ScriptValue r = binaryOp(Op::Eq, subject, eval(*v, f));
                // Comparing with Null gives Null, not a Boolean, so a Null subject matches no
                // value and can reach only Case Else.
                if (r.type() == ScriptType::Boolean && r.boolean())
                    return execBlock(c.body, f);
            }
        }
        return Flow::Normal;
    }
    case Stmt::ExitFor:
        return Flow::ExitFor;
    case Stmt::ExitDo:
        return Flow::ExitDo;
    case Stmt::ExitSub:
    case Stmt::ExitFunction:
        return Flow::ExitProcedure;
    case Stmt::OnErrorResumeNext:
        // The setting belongs to the frame: a procedure called from here starts without it.
        f.resumeNext = true;
        m_err = ErrState();
        return Flow::Normal;
    case Stmt::OnErrorGoto0:
        f.resumeNext = false;
        m_err = ErrState();
        return Flow::Normal;
    }
    return Flow::Normal;
}

bool Interpreter::truth(const Expr &e, Frame &f)
{
    const ScriptValue v = eval(e, f);
    // The Null test has to come first, because toBool raises on Null.
    return !v.isNull() && toBool(v); // If Null goes the Else way
}

Interpreter::Flow Interpreter::execFor(const Stmt &s, Frame &f)
{
    // Start, limit and step are evaluated once, before the loop. The counter is read afresh on
    // each pass, so the body may change it.
    const ScriptValue start = toNumber(eval(*s.expr, f));
    const double limit = toDouble(eval(*s.limit, f));
    const ScriptValue step = s.step ? toNumber(eval(*s.step, f)) : ScriptValue::fromInt16(1);
    const double stepValue = toDouble(step);
    Variable &counter = writable(s.target->name, s.target->spelling, f);
    if (counter.constant)
        raise(kIllegalAssignment, s.target->spelling);
    counter.get() = start;
    for (;;) {
        tick();
        const double c = toDouble(counter.get());
        // A negative step ends below the limit, any other above it. A step of 0 therefore runs on
        // until the body moves the counter past the limit or leaves, or until tick throws.
        if (stepValue >= 0 ? c > limit : c < limit)
            return Flow::Normal;
        const Flow flow = execBlock(s.body, f);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        // The addition may widen the type: 32767 plus an Integer 1 becomes the Long 32768. After a
        // full run the counter stands one step past the last value used, so For i = 1 To 3 leaves
        // i at 4.
        counter.get() = binaryOp(Op::Add, counter.get(), step);
    }
}

Interpreter::Flow Interpreter::execForEach(const Stmt &s, Frame &f)
{
    // The group stays held for the whole loop, so a ReDim of the variable in the body leaves the
    // iteration on the old items.
    const ScriptValue group = eval(*s.expr, f);
    if (group.type() != ScriptType::Array)
        raise(kNotACollection);
    Variable &item = writable(s.target->name, s.target->spelling, f);
    for (const ScriptValue &v : group.array()->items) {
        tick();
        item.get() = ownedCopy(v);
        const Flow flow = execBlock(s.body, f);
        if (flow == Flow::ExitFor)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

Interpreter::Flow Interpreter::execDo(const Stmt &s, Frame &f)
{
    for (;;) {
        tick();
        // A While condition has until false and stops when it is false; an Until condition stops
        // when it is true. One comparison serves both.
        if (s.expr && s.testFirst && truth(*s.expr, f) == s.until)
            return Flow::Normal;
        const Flow flow = execBlock(s.body, f);
        // While...Wend has no exit of its own, so Exit Do inside it goes on to the enclosing Do.
        if (flow == Flow::ExitDo && !s.wend)
            return Flow::Normal;
        if (flow != Flow::Normal)
            return flow;
        if (s.expr && !s.testFirst && truth(*s.expr, f) == s.until)
            return Flow::Normal;
    }
}

// Bounds are upper bounds counted from 0: (2, 3) gives 3 * 4 = 12 items. An upper bound of -1 is
// allowed and makes an array without items.
std::shared_ptr<ScriptArray> Interpreter::makeArray(const std::vector<ExprPtr> &bounds, Frame &f)
{
    auto a = std::make_shared<ScriptArray>();
    int64_t count = 1;
    for (const ExprPtr &b : bounds) {
        const int32_t ub = toLong(eval(*b, f));
        if (ub < -1)
            raise(kSubscriptOutOfRange);
        a->upperBounds.push_back(ub);
        count *= int64_t(ub) + 1;
        // Testing after each factor keeps the product in range: at most 2^20 times 2^31 fits in 64
        // bits.
        if (count > kMaxArrayItems)
            raise(kOutOfMemory);
    }
    a->items.resize(static_cast<size_t>(count));
    return a;
}

void Interpreter::execDim(const Stmt &s, Frame &f)
{
    for (const DimItem &item : s.items) {
        Variable &v = f.vars[item.name];
        if (v.constant)
            raise(kNameRedefined, item.spelling);
        // A plain Dim stores nothing, so a variable that already exists keeps its value. Empty
        // parentheses give an array without dimensions, on which element raises until a ReDim.
        if (item.isArray) {
            auto a =
                item.bounds.empty() ? std::make_shared<ScriptArray>() : makeArray(item.bounds, f);
            v.get() = ScriptValue::fromArray(std::move(a));
        }
    }
}

void Interpreter::execReDim(const Stmt &s, Frame &f)
{
    for (const DimItem &item : s.items) {
        Variable &v = writable(item.name, item.spelling, f);
        if (v.constant)
            raise(kIllegalAssignment, item.spelling);
        ScriptValue &slot = v.get();
        const std::shared_ptr<ScriptArray> old =
            slot.type() == ScriptType::Array ? slot.array() : nullptr;
        // A running procedure holds a pointer to one of this array's items, and replacing the
        // array would cut that parameter off from the caller's variable.
        if (old && old->locks > 0)
            raise(kArrayLocked);
        auto a = makeArray(item.bounds, f);
        if (s.preserve && old && !old->upperBounds.empty()) {
            const size_t dims = a->upperBounds.size();
            if (old->upperBounds.size() != dims)
                raise(kSubscriptOutOfRange);
            for (size_t d = 0; d + 1 < dims; ++d) {
                if (old->upperBounds[d] != a->upperBounds[d])
                    raise(kSubscriptOutOfRange);
            }
            // Only the last dimension may change: copy row by row.
            const size_t oldLast = static_cast<size_t>(old->upperBounds[dims - 1] + 1);
            const size_t newLast = static_cast<size_t>(a->upperBounds[dims - 1] + 1);
            // With bounds (1, 2) growing to (1, 4), oldLast is 3, newLast 5 and rows 6 / 3 = 2, so
            // item (1, 2) moves from 1 * 3 + 2 = 5 to 1 * 5 + 2 = 7. The test for 0 avoids a
            // division by zero.
            const size_t rows = oldLast == 0 ? 0 : old->items.size() / oldLast;
            for (size_t r = 0; r < rows; ++r) {
                for (size_t c = 0; c < std::min(oldLast, newLast); ++c)
                    a->items[r * newLast + c] = old->items[r * oldLast + c];
            }
        }
        slot = ScriptValue::fromArray(std::move(a));
    }
}

Interpreter::Variable *Interpreter::find(const std::string &name, Frame &f)
{
    auto it = f.vars.find(name);
    if (it != f.vars.end())
        return &it->second;
    if (&f != &m_global) {
        it = m_global.vars.find(name);
        if (it != m_global.vars.end())
            return &it->second;
    }
    return nullptr;
}

Interpreter::Variable &Interpreter::writable(const std::string &name, const std::string &spelling,
                                             Frame &f)
{
    if (Variable *v = find(name, f))
        return *v;
    if (f.explicitNames)
        raise(kVariableUndefined, spelling);
    // The new variable goes into the current frame, so a procedure that assigns an unknown name
    // makes a local one.
    return f.vars[name];
}

// Turns the indexes into one position, with the last index running fastest, the layout that
// execReDim relies on. With bounds (2, 3), index (1, 2) is 1 * 4 + 2 = 6. The caller must keep the
// array alive while it uses the reference.
ScriptValue &Interpreter::element(ScriptValue &array, const std::vector<ExprPtr> &index, Frame &f,
                                  const std::string &spelling)
{
    ScriptArray &a = *array.array();
    if (index.size() != a.upperBounds.size() || a.upperBounds.empty())
        raise(kSubscriptOutOfRange, spelling);
    size_t flat = 0;
    for (size_t d = 0; d < index.size(); ++d) {
        const int32_t i = toLong(eval(*index[d], f));
        if (i < 0 || i > a.upperBounds[d])
            raise(kSubscriptOutOfRange, spelling);
        flat = flat * static_cast<size_t>(a.upperBounds[d] + 1) + static_cast<size_t>(i);
    }
    return a.items[flat];
}

void Interpreter::assign(const Expr &target, const ScriptValue &value, Frame &f)
{
    if (target.kind == Expr::Member) {
        raise(kNoSuchMember, target.spelling);
    }
    if (target.kind != Expr::Name)
        raise(kIllegalAssignment);
    if (target.hasArgs) {
        Variable *v = find(target.name, f);
        if (!v) {
            if (f.explicitNames)
                raise(kVariableUndefined, target.spelling);
            raise(kTypeMismatch, target.spelling);
        }
        ScriptValue &slot = v->get();
        if (slot.type() != ScriptType::Array)
            raise(kTypeMismatch, target.spelling);
        // Hold the array: evaluating the index may replace the variable.
        const std::shared_ptr<ScriptArray> keep = slot.array();
        ScriptValue arrayValue = ScriptValue::fromArray(keep);
        element(arrayValue, target.args, f, target.spelling) = ownedCopy(value);
        return;
    }
    Variable &v = writable(target.name, target.spelling, f);
    if (v.constant)
        raise(kIllegalAssignment, target.spelling);
    v.get() = ownedCopy(value);
}

ScriptValue Interpreter::eval(const Expr &e, Frame &f)
{
    switch (e.kind) {
    case Expr::Literal:
        return e.value;
    case Expr::Unary:
        return unaryOp(e.op, eval(*e.lhs, f));
    case Expr::Binary: {
        // The left side gets its own statement to fix the order. Both sides are evaluated for And
        // and Or too; there is no short circuit.
        const ScriptValue a = eval(*e.lhs, f);
        return binaryOp(e.op, a, eval(*e.rhs, f));
    }
    case Expr::Name:
        return evalName(e, f);
    case Expr::Member:
        return evalMember(e, f);
    }
    return {};
}

// Variables win over procedures, procedures over built-in functions, and Err comes last. Without
// arguments a function's name inside its own body thus reads the result so far.
ScriptValue Interpreter::evalName(const Expr &e, Frame &f)
{
    if (Variable *v = find(e.name, f)) {
        ScriptValue &value = v->get();
        if (!e.hasArgs)
            return value;
        if (value.type() == ScriptType::Array) {
            const std::shared_ptr<ScriptArray> keep = value.array();
            ScriptValue arrayValue = ScriptValue::fromArray(keep);
            return element(arrayValue, e.args, f, e.spelling);
        }
        // Inside a function its name is also its result variable; with
        // arguments it is a recursive call.
        const auto p = m_procedures.find(e.name);
        if (p == m_procedures.end())
            raise(kTypeMismatch, e.spelling);
        return callProcedure(*p->second, e.args, f);
    }
    const auto p = m_procedures.find(e.name);
    if (p != m_procedures.end())
        return callProcedure(*p->second, e.args, f);
    if (const Builtin *b = findBuiltin(e.name)) {
        const int n = static_cast<int>(e.args.size());
        // A negative maxArgs means no upper limit.
        if (n < b->minArgs || (b->maxArgs >= 0 && n > b->maxArgs))
            raise(kWrongArguments, e.spelling);
        std::vector<ScriptValue> args;
        args.reserve(e.args.size());
        for (const ExprPtr &a : e.args)
            args.push_back(eval(*a, f));
        try {
            return b->call(*this, args);
        } catch (VbsError &err) {
            // A quote shows that the text already names something; otherwise the function's name
            // is added for the report.
            if (err.description.find('\'') == std::string::npos)
                err.description += ": '" + e.spelling + "'";
            throw;
        }
    }
    if (e.name == "ERR" && !e.hasArgs)
        return ScriptValue::fromInt32(m_err.number);
    if (f.explicitNames)
        raise(kVariableUndefined, e.spelling);
    if (e.hasArgs)
        raise(kTypeMismatch, e.spelling);
    return {};
}

ScriptValue Interpreter::evalMember(const Expr &e, Frame &f)
{
    const Expr &object = *e.lhs;
    if (object.kind != Expr::Name || object.name != "ERR" || object.hasArgs
        || find(object.name, f)) {
        // Only the bare name Err, not hidden by a variable, has members. Evaluating other objects
        // first lets their own errors come out before the member is refused.
        const ScriptValue v = eval(object, f);
        if (v.type() != ScriptType::Object)
            raise(kObjectRequired, object.spelling);
        raise(kNoSuchMember, e.spelling);
    }
    std::vector<ScriptValue> args;
    for (const ExprPtr &a : e.args)
        args.push_back(eval(*a, f));
    if (e.name == "NUMBER" && args.empty())
        return ScriptValue::fromInt32(m_err.number);
    if (e.name == "DESCRIPTION" && args.empty())
        return ScriptValue::fromString(m_err.description);
    if (e.name == "SOURCE" && args.empty())
        return ScriptValue::fromString(m_err.source);
    if (e.name == "CLEAR" && args.empty()) {
        m_err = ErrState();
        return {};
    }
    // The arguments are number, source and description. An Empty source or description keeps its
    // default.
    if (e.name == "RAISE" && !args.empty() && args.size() <= 3) {
        VbsError err;
        err.number = toLong(args[0]);
        err.description = errorText(err.number);
        if (args.size() > 1 && !args[1].isEmpty())
            err.source = toText(args[1]);
        if (args.size() > 2 && !args[2].isEmpty())
            err.description = toText(args[2]);
        throw err;
    }
    if (e.name == "NUMBER" || e.name == "DESCRIPTION" || e.name == "SOURCE" || e.name == "CLEAR"
        || e.name == "RAISE")
        raise(kWrongArguments, e.spelling);
    raise(kNoSuchMember, e.spelling);
}

ScriptValue Interpreter::callProcedure(const Procedure &p, const std::vector<ExprPtr> &args,
                                       Frame &f)
{
    if (args.size() != p.params.size())
        raise(kWrongArguments, p.spelling);
    Frame callee;
    std::vector<ArrayLock> locks;
    for (size_t i = 0; i < args.size(); ++i) {
        const Param &param = p.params[i];
        const Expr &a = *args[i];
        Variable &slot = callee.vars[param.name];
        if (param.byRef && !a.parenthesised && a.kind == Expr::Name) {
            Variable *v = find(a.name, f);
            if (!v && !a.hasArgs && m_procedures.find(a.name) == m_procedures.end()
                && !findBuiltin(a.name) && a.name != "ERR") {
                // Under Option Explicit this raises instead.
                v = &writable(a.name, a.spelling, f); // VBScript makes the variable here
            }
            // A constant falls through to the copy below, so the procedure cannot change it.
            if (v && !v->constant) {
                ScriptValue &value = v->get();
                if (!a.hasArgs) {
                    // get() has already followed any reference, so a ByRef parameter passed on
                    // again points straight at the first owner's storage.
                    slot.ref = &value;
                    continue;
                }
                if (value.type() == ScriptType::Array) {
                    // The lock is taken before the index is evaluated, as that may run script code
                    // that tries to ReDim the array. It lasts until the call returns or throws.
                    locks.emplace_back(value.array());
                    ScriptValue arrayValue = ScriptValue::fromArray(value.array());
                    slot.ref = &element(arrayValue, a.args, f, a.spelling);
                    continue;
                }
            }
        }
        slot.value = ownedCopy(eval(a, f));
    }
    return invoke(p, callee);
}

ScriptValue Interpreter::invoke(const Procedure &p, Frame &callee)
{
    if (m_depth >= kMaxCallDepth)
        raise(kOutOfStack);
    callee.procedure = &p;
    callee.program = p.program;
    callee.explicitNames = p.program && p.program->optionExplicit;
    // The result variable must exist in the frame beforehand; otherwise an assignment to the
    // function's name would look for a global or fail under Option Explicit.
    if (p.isFunction)
        callee.vars[p.name];
    ++m_depth;
    try {
        execBlock(p.body, callee);
    } catch (...) {
        // Without this, each error that leaves a procedure would use up one level for good.
        --m_depth;
        throw;
    }
    --m_depth;
    if (!p.isFunction)
        return {};
    return std::move(callee.vars[p.name].value);
}

} // namespace platform::vbs
