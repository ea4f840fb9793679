#pragma once
// The parsed form of VBScript code that the interpreter walks.
#include "platform/script/ScriptValue.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::vbs {

enum class Op {
    Pow,
    Neg,
    Plus,
    Mul,
    Div,
    IntDiv,
    Mod,
    Add,
    Sub,
    Concat,
    Eq,
    Ne,
    Lt,
    Gt,
    Le,
    Ge,
    Is,
    Not,
    And,
    Or,
    Xor,
    Eqv,
    Imp,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr
{
    enum Kind {
        Literal, // value
        Name,    // name, optionally with args (call or index)
        Member,  // object expression 'lhs', member 'name', args
        Unary,   // op, lhs
        Binary,  // op, lhs, rhs
    };
    Kind kind = Literal;
    Op op = Op::Add;
    ScriptValue value;
    std::string name;     // upper case, for look-up
    std::string spelling; // as written, for messages
    std::vector<ExprPtr> args;
    bool hasArgs = false;       // written with a parenthesised argument list
    bool parenthesised = false; // (expr): passed by value even to ByRef
    ExprPtr lhs, rhs;
    int32_t depth = 1; // of the tree below, bounded so that walking it cannot overflow the stack
};

struct Stmt;
using Block = std::vector<std::unique_ptr<Stmt>>;

struct DimItem
{
    std::string name, spelling;
    bool isArray = false;
    std::vector<ExprPtr> bounds; // empty with isArray: a dynamic array
};

struct CaseClause
{
    std::vector<ExprPtr> values; // empty: Case Else
    Block body;
};

struct Stmt
{
    enum Kind {
        Assign,
        Call,
        Dim,
        ReDim,
        Const,
        If,
        For,
        ForEach,
        Do,
        Select,
        ExitFor,
        ExitDo,
        ExitSub,
        ExitFunction,
        OnErrorResumeNext,
        OnErrorGoto0,
    };
    Kind kind = Call;
    int32_t line = 0;
    ExprPtr target;             // Assign, For/ForEach variable (a Name)
    ExprPtr expr;               // Assign value, Call, For start, ForEach group, Do/Select subject
    ExprPtr limit, step;        // For
    std::vector<DimItem> items; // Dim, ReDim, Const (value in bounds[0])
    bool preserve = false;      // ReDim
    bool until = false;         // Do ... Until
    bool testFirst = true;      // Do While ... Loop versus Do ... Loop While
    bool wend = false;          // While ... Wend: Exit Do leaves the Do around it
    std::vector<std::pair<ExprPtr, Block>> branches; // If / ElseIf
    Block body;                                      // loop body, Else block
    bool hasElse = false;
    std::vector<CaseClause> cases;
};

struct Param
{
    std::string name, spelling;
    bool byRef = true; // VBScript's default
};

struct Program;

struct Procedure
{
    std::string name, spelling;
    bool isFunction = false;
    std::vector<Param> params;
    Block body;
    int32_t line = 0;
    const Program *program = nullptr; // for the source lines of errors
};

struct Program
{
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<Procedure>> procedures;
    Block body;
    bool optionExplicit = false;
};

} // namespace platform::vbs
