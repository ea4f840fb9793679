// The Write command's text expansion. Each position of each character gets a
// point number of its own; the generated program sets the character's
// position names to those numbers, calls the character's subroutine, and
// carries a copy of every subroutine it calls.
#include "programs/WriteExpansion.h"

#include "programs/ExportImport.h"
#include "services/INIFileService.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace writetext {
namespace {

// PositionParameters repeats the move codes among these as bare ranges, so change the two
// together.
constexpr int16_t kGoToPositionSpeed = 5;
constexpr int16_t kGoToPositionTime = 6;
constexpr int16_t kGoLinearToPositionTime = 9;
constexpr int16_t kGoCircularToPositionTime = 12;
constexpr int16_t kSetVariableToComputation = 48;
constexpr int16_t kSetSubroutine = 51;
constexpr int16_t kReturnSubroutine = 52;
constexpr int16_t kCallSubroutine = 53;
constexpr int kMaxTextLength = 40;
constexpr int kMaxPoints = 30;

ProgramLine MakeLine(int16_t code, std::initializer_list<std::string> parameters)
{
    ProgramLine line;
    line.code = code;
    int n = 0;
    for (const std::string &p : parameters)
        line.SetParameter(n++, p);
    line.count = uint8_t(n);
    return line;
}

// A text shorter than the prefix compares unequal, so no length check is needed.
bool BeginsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The moves whose parameter 1, or parameters 1 and 2, name positions.
int PositionParameters(int16_t code)
{
    if ((code >= 4 && code <= 9) || code == 98)
        return 1;
    if ((code >= 10 && code <= 12) || code == 103)
        return 2;
    return 0;
}

// A character's subroutine: its SetSubroutine and ReturnSubroutine lines.
struct Block
{
    // Indices into the searched list; end is the return line itself, so a copy must include it.
    size_t begin = 0;
    size_t end = 0;
    std::string name;
};

// Pairs the first active SetSubroutine whose name starts with prefix with the next active
// ReturnSubroutine; block is written only on success. The prefix's closing underscore matters:
// "A_" matches "A_1" but not "AB_1".
bool FindBlock(const ProgramLineList &lines, const std::string &prefix, Block &block)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        const ProgramLine &l = lines[i];
        if (!l.active || l.code != kSetSubroutine || !BeginsWith(l.Parameter(0), prefix))
            continue;
        for (size_t j = i + 1; j < lines.size(); ++j) {
            if (lines[j].active && lines[j].code == kReturnSubroutine) {
                block = {i, j, l.Parameter(0)};
                return true;
            }
        }
        // The first match decides: without a return line after it, no later subroutine is tried.
        return false;
    }
    return false;
}

// Accepts unsigned literals only; an empty text, a sign or a variable's name is refused.
bool IsDigits(const std::string &text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text)
        if (!std::isdigit(c))
            return false;
    return true;
}

// Holds the settings by reference, so they must outlive it. The point counter and the growing
// program belong to the caller and are passed in.
class Expansion
{
public:
    Expansion(const INIFileService &settings)
        : m_settings(settings)
    {}

    // The subroutine prefix of a character; false when it has none.
    bool Prefix(char c, std::string &prefix) const
    {
        // The setting is cut to 127 bytes, then refused if it already ends in '_', because the
        // separator is added here: DASH would give "DASH_".
        const auto mark = [this, &prefix](const char *key) {
            std::string text = m_settings.GetText("WRITE_COMMAND", key);
            if (text.size() > 127)
                text.resize(127);
            if (!text.empty() && text.back() == '_')
                return false;
            prefix = text + "_";
            return true;
        };
        if (std::isdigit(static_cast<unsigned char>(c))) {
            std::string begin = m_settings.GetText("WRITE_COMMAND", "NumberBegin");
            if (begin.size() > 127)
                begin.resize(127);
            // With a NumberBegin of "N", '7' gives "N7_".
            prefix = begin + c + "_";
            return true;
        }
        switch (c) {
        case ' ':
            return false;
        case '$':
            return mark("DollarMark");
        case '\'':
            return mark("ApostropheMark");
        case ',':
            return mark("CommaMark");
        case '-':
            return mark("DashMark");
        case '.':
            return mark("PointMark");
        case '_':
            return mark("UnderlineMark");
        default:
            // Case is kept: 'A' gives "A_", 'a' gives "a_".
            prefix = std::string(1, c) + "_";
            return true;
        }
    }

    // Numbers one character's points, then appends its assignments and call. The checks come
    // before the first push, so on false out and next are unchanged. With next at 1 and three
    // names, the names are set to 2, 3 and 4, targetPoint holds 1 to 4 and next becomes 5; number
    // 1 is the start point, which no name receives.
    bool AddCall(const std::string &prefix, const ProgramLineList &program, int32_t &next,
                 WriteStruct &w, ProgramLineList &out) const
    {
        Block block;
        if (!FindBlock(program, prefix, block))
            return false;
        std::vector<std::string> names;
        // A position used twice keeps one number; the order of first use fixes the numbering.
        const auto keep = [&names](const std::string &name) {
            for (const std::string &n : names)
                if (n == name)
                    return;
            names.push_back(name);
        };
        for (size_t i = block.begin + 1; i < block.end; ++i) {
            const ProgramLine &l = program[i];
            const int n = l.active ? PositionParameters(l.code) : 0;
            if (n == 0)
                continue;
            if (!BeginsWith(l.Parameter(0), prefix))
                return false;
            keep(l.Parameter(0));
            if (n == 2)
                keep(l.Parameter(1));
        }
        // A record holds the start point and 29 positions.
        if (int(names.size()) + 1 > kMaxPoints)
            return false;
        const int k = int(names.size());
        w.count = k + 1;
        // A repeated character sets the same names anew before its own call, so one subroutine
        // serves both: in "AA" with three names, the first call uses 2 to 4 and the second 6 to 8.
        for (int i = 0; i < k; ++i) {
            out.push_back(MakeLine(kSetVariableToComputation, {names[size_t(i)],
                                                               std::to_string(next + 1)}));
            w.templatePoint[i] = -1;
            w.targetPoint[i] = next;
            ++next;
        }
        // The loop filled entries 0 to k - 1; this adds the last of the k + 1 numbers, or the
        // start point alone when k is 0.
        w.templatePoint[k] = -1;
        w.targetPoint[k] = next;
        ++next;
        out.push_back(MakeLine(kCallSubroutine, {block.name}));

        // Template numbers from the main part, in the order of the names.
        size_t mainEnd = program.size();
        // Assignments from the first active subroutine onward are not taken as template numbers.
        for (size_t i = 0; i < program.size(); ++i)
            if (program[i].active && program[i].code == kSetSubroutine) {
                mainEnd = i;
                break;
            }
        // Slot 0 stays -1 for the start point. When each name has one literal number, slot i + 1
        // lines up with the target number given to names[i].
        int slot = 1;
        for (const std::string &name : names) {
            for (size_t i = 0; i < mainEnd && slot < kMaxPoints; ++i) {
                const ProgramLine &l = program[i];
                if (l.active && l.code == kSetVariableToComputation && l.Parameter(0) == name
                    && IsDigits(l.Parameter(1)))
                    w.templatePoint[slot++] = int32_t(std::atol(l.Parameter(1).c_str()));
            }
        }
        return true;
    }

    // Appends the whole subroutine without its inactive lines. Looking in out first keeps a
    // repeated character from being defined twice: "ANNA" copies two subroutines.
    static void CopySubroutine(const std::string &prefix, int16_t scale,
                               const ProgramLineList &program, ProgramLineList &out)
    {
        Block block;
        if (FindBlock(out, prefix, block) || !FindBlock(program, prefix, block))
            return;
        for (size_t i = block.begin; i <= block.end; ++i) {
            ProgramLine l = program[i];
            if (!l.active)
                continue;
            // Index of the duration parameter, which follows one position name or, for the
            // circular move, two; -1 leaves the line as it is.
            int duration = -1;
            if (l.code == kGoToPositionTime || l.code == kGoLinearToPositionTime)
                duration = 1;
            else if (l.code == kGoCircularToPositionTime)
                duration = 2;
            if (duration >= 0) {
                const int32_t v = int32_t(std::atol(l.Parameter(duration).c_str()));
                // atol also gives 0 for a variable's name, so such a duration is copied as text.
                if (v != 0 && scale != 5)
                    l.SetParameter(duration, std::to_string(ScaledDuration(v, scale)));
            }
            out.push_back(l);
        }
    }

private:
    const INIFileService &m_settings;
};

} // namespace

// Each step of scale away from 5 changes the duration by 8 percent, rounded up and held to at
// least 15: at scale 6, 33 gives 35.64 and so 36, while 10 gives 11, raised to 15. Zero, or a
// duration at scale 5, returns unchanged even below 15.
int32_t ScaledDuration(int32_t tenths, int16_t scale)
{
    if (tenths == 0 || scale == 5)
        return tenths;
    // Taking off 1e-9 keeps floating-point error from lifting a whole result to the next tenth.
    const double scaled = std::ceil(tenths + tenths * 0.08 * (scale - 5) - 1e-9);
    return std::max<int32_t>(int32_t(scaled), 15);
}

// Builds the output assignment, the characters' assignments and calls, a closing move, then the
// subroutines. chars must come in empty, since its size shows whether the text is complete. On 0
// both lists may be partly filled and must be dropped.
int ExpandWriteText(const std::string &text, int16_t scale, const INIFileService &settings,
                    const Evaluate &evaluate, ProgramLineList &lines,
                    std::vector<WriteStruct> &chars, std::string *unsetVariable)
{
    if (text.empty() || text.size() > size_t(kMaxTextLength))
        return 0;
    std::string upperProgram, upperPoints, digitsProgram, digitsPoints;
    // Both programs must be found and load, even for a text that needs only one.
    if (!settings.FindCharacterProgram("UPPER", upperProgram, upperPoints)
        || !settings.FindCharacterProgram("DIGITS", digitsProgram, digitsPoints))
        return 0;
    ProgramLineList upper, digits;
    if (!LoadProgramFile(upperProgram, upper) || !LoadProgramFile(digitsProgram, digits))
        return 0;

    char variable[33] = {};
    int32_t output = 0;
    if (!settings.GetWeldingOutputVariable(variable, sizeof variable) || !evaluate)
        return 0;
    if (!evaluate(variable, &output)) {
        // The other failures leave unsetVariable alone, which lets WriteText choose its message.
        if (unsetVariable)
            *unsetVariable = variable;
        return 0;
    }
    lines.push_back(MakeLine(kSetVariableToComputation, {variable, std::to_string(output)}));

    const Expansion expansion(settings);
    int32_t next = 1;
    for (char c : text) {
        WriteStruct w{};
        w.character = c;
        if (c == ' ') {
            // A space takes no point numbers and makes no call, but needs a record for the size
            // check below.
            std::fill(std::begin(w.templatePoint), std::end(w.templatePoint), -1);
            std::fill(std::begin(w.targetPoint), std::end(w.targetPoint), -1);
            chars.push_back(w);
            continue;
        }
        std::string prefix;
        if (!expansion.Prefix(c, prefix))
            return 0;
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        // Punctuation is looked up in the UPPER program, like letters. A failed AddCall adds no
        // record, and the size check after the loop then rejects the text.
        if (expansion.AddCall(prefix, digit ? digits : upper, next, w, lines)) {
            const std::string &points = digit ? digitsPoints : upperPoints;
            std::snprintf(w.templateFile, sizeof w.templateFile, "%s", points.c_str());
            chars.push_back(w);
        }
    }
    if (chars.size() < text.size())
        return 0;
    // next is now one past the last character's numbers: 5 after a single character with three
    // names.
    lines.push_back(MakeLine(kGoToPositionSpeed, {std::to_string(next), "5"}));
    for (char c : text) {
        if (c == ' ')
            continue;
        std::string prefix;
        if (!expansion.Prefix(c, prefix))
            return 0;
        const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
        // The same prefix and source program as in the first pass make the copied subroutine the
        // one that was called.
        Expansion::CopySubroutine(prefix, scale, digit ? digits : upper, lines);
    }
    return 1;
}

} // namespace writetext
