// The points file: writer and reader of the text form of the points database.
//
// Each group's lines are numbered from the line-number base; a vector of
// dimension d takes d + 1 lines (its header, then one line per point number,
// filler lines for the numbers it does not hold), so that a reference can be
// written as the number of the line it points at. Point numbers, line numbers
// and references are 16-bit: a group of more than 32766 lines cannot be
// referenced into past that line, and such references are refused on reading.
#include "driver/PointsFile.h"

#include "driver/DriverBridges.h"
#include "driver/DriverConfig.h"
#include "driver/Points.h"
#include "motion/KinematicsLayout.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/BoundedCopy.h"
#include "platform/files/FileKind.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <strings.h>

namespace driver {

namespace {

// Save writes this text and ParseDeviceLine compares it byte for byte, then drops two tokens
// because it consists of two words. A change of wording has to respect both.
constexpr const char kDevicePrefix[] = "#Peripheral devices:";
constexpr int kMaxDevices = 9;
// A valid point line has at most 13 tokens, five fixed ones and eight values. The room above that
// lets a line with too many values be noticed and refused instead of being cut to a valid length.
constexpr int kMaxTokens = 20;

// What the file operations need of the configuration, taken under its lock
// before the motion lock (the order the monitor thread uses).
struct FileConfig
{
    std::string robotName;
    int16_t controllerType = 0;
    char names[kMaxDevices][16] = {};
    int count = 0;
    bool namesKnown = false;
    int16_t mode = 0;
};

// Save and Load work from this copy, so they need not go back to the configuration while they hold
// the motion lock. If the peripheral names cannot be had, count stays 0 and a saved device line
// carries no names.
FileConfig SnapshotConfig()
{
    FileConfig c;
    DriverConfig &config = CONFIG();
    std::unique_lock lock(config.readLock);
    c.robotName = config.robotName;
    c.controllerType = config.controllerType;
    c.mode = config.mode;
    char names[kMaxDevices + 1][16] = {};
    if (config.FillPeripheralNames(names)) {
        c.namesKnown = true;
        int count = config.GetGroupBAxisCount();
        // FillPeripheralNames fills no more than the slots from First_B on.
        count = std::min(count, 9 - int(config.First_B));
        // The count can be negative after the subtraction above or larger than the array, so both
        // ends are limited. With First_B at 7 and four configured axes, two names are kept.
        c.count = std::clamp(count, 0, kMaxDevices);
        for (int i = 0; i < c.count; ++i)
            bounded::Copy(c.names[i], 16, names[i]);
    }
    return c;
}

void SyncPositSpecific(const FileConfig &c)
{
    PositSpecific().SetController(c.controllerType, c.robotName);
}

// A token as the user's box may quote it: printable, and not the whole of
// a long run of bytes.
std::string Quoted(const std::string &token)
{
    constexpr size_t kShown = 24;
    std::string shown;
    // The cast keeps bytes from 0x80 up from comparing as negative where char is signed; without
    // it every letter outside ASCII would be shown as a question mark.
    for (const char c : token.substr(0, kShown))
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return "\"" + shown + (token.size() > kShown ? "...\"" : "\"");
}

enum class Whole { Number, NotANumber, TooLarge };

// A number as the writer writes it: an optional sign and digits, nothing
// after them. Text after the digits would be read past without a word.
Whole ParseWhole(const std::string &token, int64_t &value)
{
    const size_t first = token[0] == '-' || token[0] == '+' ? 1 : 0;
    // Both an empty token and a lone sign end here, as neither has a digit.
    if (first == token.size())
        return Whole::NotANumber;
    for (size_t i = first; i < token.size(); ++i)
        if (token[i] < '0' || token[i] > '9')
            return Whole::NotANumber;
    // strtoll reports overflow through errno but does not clear it on success, so an ERANGE left
    // from an earlier call would make a good number look too large.
    errno = 0;
    value = std::strtoll(token.c_str(), nullptr, 10);
    return errno == ERANGE ? Whole::TooLarge : Whole::Number;
}

// Tokens past the limit are dropped without notice, so a caller that must detect surplus tokens
// has to pass a limit above the number it accepts.
std::vector<std::string> Tokens(const std::string &line, size_t limit)
{
    std::vector<std::string> tokens;
    TextTokenizer t(line, " \t");
    std::string token;
    while (tokens.size() < limit && t.NextToken(token))
        tokens.push_back(token);
    return tokens;
}

// ---------------------------------------------------------------- writer

std::string FillerValues(char group, uint8_t axis)
{
    // The marker in the first value is what ReadRecord looks for to recognise a number that the
    // vector does not hold. Each group formats it through its own value type, so a filler has the
    // same layout as a real line of that group.
    char text[256] = {};
    const int32_t marker = PositSpecific().GetMaxPointValue();
    switch (group) {
    case 'B': {
        PeriphVector p;
        p.values[0] = marker;
        p.Format(text);
        break;
    }
    case 'C':
        AxisValue(axis, marker).Format(text);
        break;
    default: {
        EncoderVector e;
        e.values[0] = marker;
        e.Format(text);
        break;
    }
    }
    return text;
}

// The inverse of the mapping in ReadRecord, where 1, 2 and 3 become 'A', 'B' and 'C'; the two have
// to change together.
int GroupCode(char group) { return group == 'A' ? 1 : group == 'B' ? 2 : 3; }

void AppendLine(std::string &out, const std::string &line)
{
    out += line;
    out += "\r\n";
}

void AppendFiller(std::string &out, char group, const std::string &name, uint8_t axis, int index)
{
    // index counts lines within the group from 0; the base is added only when a line becomes text,
    // here as in FormatLine.
    const int line = index + PositSpecific().GetLineNumberBase();
    AppendLine(out, "$p " + std::to_string(line) + " " + std::to_string(GroupCode(group)) + " "
                        + name + " " + FillerValues(group, axis) + " 0");
}

// L is the index of the next line in the group and B that of the current vector's header, so point
// N belongs at B + N. A first vector of dimension 3 takes indexes 0 to 3; the next header stands
// at 4 and its point 2 at 6.
void SaveGroup(PointGroup &group, std::string &out)
{
    int L = 0;
    for (PointVector &v : group.vectors) {
        if (v.records.empty())
            continue;
        const int B = L;
        PointRecord &header = v.records.front();
        const int d = header.dimension;
        const std::string name = header.vectorName;
        const uint8_t axis = header.values.axis;
        std::string text;
        // A vector with a dimension writes its header under the reserved header name, from a copy,
        // so that clearing the reference leaves the database alone. Without a dimension the record
        // is written under the vector's own name.
        if (d > 0) {
            PointRecord h = header;
            h.reference = 0;
            h.FormatLine(kPointsFileHeaderName, L, text);
        } else {
            header.FormatLine(name, L, text);
        }
        AppendLine(out, text);
        ++L;
        int last = 0;
        for (size_t i = 1; i < v.records.size(); ++i) {
            PointRecord r = v.records[i];
            const int N = r.number;
            // The place of such a number has already been written, and going back would break the
            // rule that a line's index gives its point number. After point 3 the next free number
            // is 4, so a second 3 is passed over.
            if (N < L - B)
                continue;
            // Fills the gap before the next point. With B = 10 and points 1 and 4, fillers go to
            // indexes 12 and 13 and point 4 stands at 14.
            for (; L < N + B; ++L)
                AppendFiller(out, group.letter, name, axis, L);
            // Turns a point number into a line index within the group, moving away from zero so
            // that the sign is kept: with B = 10, 2 becomes 12 and -2 becomes -12. FormatLine adds
            // the line-number base on top, and Load reverses both.
            if (r.reference > 0)
                r.reference = int16_t(r.reference + B);
            else if (r.reference < 0)
                r.reference = int16_t(r.reference - B);
            r.FormatLine(r.vectorName, L, text);
            AppendLine(out, text);
            ++L;
            last = N;
        }
        // Fills up to the dimension, so the next header starts where its index says. With B = 10,
        // d = 5 and 3 as the last point, fillers go to 14 and 15 and L becomes 16.
        if (last < d) {
            for (int i = B + last + 1; i <= B + d; ++i)
                AppendFiller(out, group.letter, name, axis, i);
            L = B + d + 1;
        }
    }
}

// ---------------------------------------------------------------- reader

struct LineSource
{
    std::ifstream in;
    bool havePeek = false;
    // Holds the outcome of the latest read, whether Peek or Next made it, so an end of file met
    // while peeking is reported by the Next that follows.
    bool peekOk = false;
    std::string peeked;
    int linesRead = 0;
    int lineNumber = 0; // of the line Next gave last, from 1

    bool Next(std::string &line)
    {
        if (havePeek) {
            havePeek = false;
            line = std::move(peeked);
        } else {
            peekOk = Read(line);
        }
        // Only one line is ever peeked: the one given is the last one read.
        lineNumber = linesRead;
        // After a failed read linesRead has not grown, so lineNumber still names the last line;
        // Load uses that to say where a vector broke off.
        return peekOk;
    }
    // The string pointed to belongs to this object and is moved out by the following Next, so the
    // pointer must not be kept beyond that call. Null means there is no further line.
    const std::string *Peek()
    {
        if (!havePeek) {
            peekOk = Read(peeked);
            havePeek = true;
        }
        return peekOk ? &peeked : nullptr;
    }

private:
    bool Read(std::string &line)
    {
        if (!std::getline(in, line))
            return false;
        ++linesRead;
        // The file is opened in binary mode, so the CR of a CR LF ending arrives here. With it
        // removed, files with either kind of line ending read alike.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return true;
    }
};

// End is the end line and EndOfFile is running out of lines without it. Load accepts only the
// first as a complete file.
enum class ReadOutcome { Record, End, EndOfFile, Refused };

struct ReadRecordResult
{
    PointRecord record;
    int index = 0;    // the line's index within its group
    int fileLine = 0; // where it stands in the file, from 1
    bool header = false;
};

struct ReadContext
{
    const FileConfig &config;
    // Bound to the LIST's own flag, so a refusal deep in the reader is seen by Load when it
    // settles the result.
    int32_t &formatError;
    // The line that refused the file and why.
    int32_t refusedLine = 0;
    std::string refusedReason;

    // Both kinds of refusal stop the load; formatFault only decides whether the format flag is
    // raised as well. Returning the outcome lets a caller refuse and leave in one statement.
    ReadOutcome Refuse(int line, std::string reason, bool formatFault = true)
    {
        if (formatFault)
            formatError = 1;
        refusedLine = line;
        refusedReason = std::move(reason);
        return ReadOutcome::Refused;
    }
};

// A "$p" line of a group with a given name: how the reader recognises the
// point line of a home vector after its header.
bool IsPointLineNamed(const std::string *line, int groupCode, const char *name)
{
    if (!line)
        return false;
    // Four tokens reach as far as the name. The loose atoi is enough here, because a peeked line
    // is read again by ReadRecord, which checks its numbers strictly.
    const std::vector<std::string> t = Tokens(*line, 4);
    return t.size() == 4 && t[0] == "$p" && std::atoi(t[2].c_str()) == groupCode && t[3] == name;
}

// The range is symmetric and leaves out -32768, whose negation would not fit in 16 bits.
bool FitsReference(int64_t r) { return r >= -32767 && r <= 32767; }

// Reads on until a line yields a record, an end or a refusal. Blank lines, remarks, robot lines
// and the lines of the home vectors are consumed on the way; the home lines go as text into
// PositSpecific, not to the caller.
ReadOutcome ReadRecord(LineSource &src, ReadContext &ctx, ReadRecordResult &out)
{
    DKLPositSpecific &posit = PositSpecific();
    const int b = posit.GetLineNumberBase();
    const int32_t marker = posit.GetMaxPointValue();
    const KinematicsLayout &layout = Layout();
    std::string line;
    while (src.Next(line)) {
        const int at = src.lineNumber;
        // Compared with the whole line before it is split, so the marker followed by other text
        // does not end the file.
        if (line == DKLPositSpecific::GetEndMarker())
            return ReadOutcome::End;
        const std::vector<std::string> t = Tokens(line, kMaxTokens);
        if (t.empty())
            continue;
        const char c0 = t[0][0];
        // Lines that begin with '#' or '(' pass this test and are skipped further down, because
        // their first token is not "$p".
        if (c0 != '#' && c0 != '$' && c0 != '(')
            return ctx.Refuse(at, "it is not a position line");
        if (t[0] == "$ver") {
            if (t.size() < 2)
                return ctx.Refuse(at, "it names no robot");
            // An LX-5kd configuration reads the files of its LX-5a forerunner;
            // every other configuration reads only its own robot's files.
            const bool same = t[1] == ctx.config.robotName
                              || (t[1] == "LX-5a" && ctx.config.robotName == "LX-5kd");
            if (!same)
                return ctx.Refuse(at, "it is for the robot " + Quoted(t[1]) + ", not for "
                                          + Quoted(ctx.config.robotName));
            continue;
        }
        if (t[0] != "$p")
            continue;
        const int n = int(t.size());
        if (n < 5)
            return ctx.Refuse(at, "it has too few values for a position", false);
        // Five tokens are fixed: the keyword, line number, group, name and type. The values stand
        // between name and type, so a line of 11 tokens has 6 of them.
        const int k = n - 5;
        if (k > 8)
            return ctx.Refuse(at, "it has more than 8 values", false);
        // Every number of the line, whole; a coordinate fits in 32 bits (a
        // header's values are its size, checked below).
        int64_t numbers[kMaxTokens] = {};
        for (int i = 1; i < n; ++i) {
            if (i == 3)
                continue; // the vector's name
            switch (ParseWhole(t[size_t(i)], numbers[i])) {
            case Whole::NotANumber:
                return ctx.Refuse(at, Quoted(t[size_t(i)]) + " is not a whole number");
            case Whole::TooLarge:
                // Out of every range below, each saying its own.
                numbers[i] = t[size_t(i)][0] == '-' ? INT64_MIN : INT64_MAX;
                break;
            case Whole::Number:
                break;
            }
            if (i >= 4 && i < n - 1 && t[3] != kPointsFileHeaderName
                && (numbers[i] < INT32_MIN || numbers[i] > INT32_MAX))
                return ctx.Refuse(at,
                                  "the value " + Quoted(t[size_t(i)]) + " does not fit in 32 bits");
        }
        // The index counts from the group's first line; with a base of 1, line number 5 is index
        // 4. The upper limit keeps it within the int16_t that the records take.
        const int64_t index64 = numbers[1] - b;
        if (index64 < 0 || index64 > 32767)
            return ctx.Refuse(at, "its line number " + t[1] + " is out of range");
        const int index = int(index64);
        const int64_t code = numbers[2];
        const char group = code == 1 ? 'A' : code == 2 ? 'B' : code == 3 ? 'C' : 0;
        if (!group)
            return ctx.Refuse(at, "its group " + t[2] + " is none of 1, 2 and 3", false);
        const std::string &name = t[3];
        out.fileLine = at;
        const int64_t type = numbers[n - 1];
        // Values that the line does not have stay 0, so the loops below may copy a full set
        // without looking at k.
        int64_t values[8] = {};
        for (int i = 0; i < k; ++i)
            values[i] = numbers[4 + i];

        if (name == kPointsFileHeaderName) {
            const int64_t first = k > 0 ? values[0] : 0;
            // A home vector ("0" or "00", dimension 1) is kept as text; any
            // other vector of dimension 1 is an ordinary one.
            if (first == 2 && group != 'C'
                && IsPointLineNamed(src.Peek(), int(code), group == 'A' ? "0" : "00")) {
                if (group == 'A')
                    posit.SetHomeHeaderA(line);
                else
                    posit.SetHomeHeaderB(line);
                continue;
            }
            // The size counts the header line too: 11 announces ten points. Sizes 0 and 1 leave no
            // point and are refused.
            const int64_t dimension = first - 1;
            if (dimension < 1 || dimension > 32767)
                return ctx.Refuse(at, "its vector size " + (k > 0 ? t[4] : std::string("0"))
                                          + " is out of range");
            out.record = PointRecord::Header(group, int16_t(index), int16_t(dimension));
            out.record.kind = Undefined;
            out.index = index;
            out.header = true;
            return ReadOutcome::Record;
        }

        out.index = index;
        out.header = false;
        const auto valueCount = [&](int expected) {
            return ctx.Refuse(at,
                              "it has " + std::to_string(k) + " values where "
                                  + std::to_string(expected) + " belong",
                              false);
        };
        // Placed before the group branches so that the narrowing casts of type below cannot change
        // its value. Header lines have already returned and are not held to this range.
        if (type < -32767 || type > 32767)
            return ctx.Refuse(at, "its type " + t[size_t(n - 1)] + " does not fit in 16 bits");
        if (group == 'A') {
            if (name == "0") {
                posit.SetHomePointA(line, int32_t(type));
                continue;
            }
            // The sign of the type tells the two forms of group A apart: from zero up the values
            // are encoder counts, one per axis, and below zero they are a Cartesian pose.
            if (type >= 0) {
                if (k != layout.noDoF)
                    return valueCount(layout.noDoF);
                // A filler line. The record still takes part in Load's counting of the vector's
                // points, but nothing is stored for it.
                if (values[0] == marker) {
                    out.record = PointRecord::UndefinedPoint('A', name, int16_t(index), 0);
                    return ReadOutcome::Record;
                }
                EncoderVector e;
                for (int i = 0; i < 8; ++i)
                    e.values[i] = int32_t(values[i]);
                int64_t ref = type;
                // In the file a reference is a line number, and taking off the base makes it an
                // index in the group. With a base of 1 and the header at index 10, type 13 becomes
                // 12 here and point 2 in Load. kTypeFromCurrent is a code, not a line, so it must
                // not be shifted.
                if (type >= 1 && type <= 32766)
                    ref = type - b;
                else if (type == kTypeFromCurrent)
                    ref = 0;
                out.record = PointRecord(e, name, int16_t(index), int16_t(ref));
                if (type == kTypeFromCurrent)
                    out.record.MakeRelativeToCurrent();
                return ReadOutcome::Record;
            }
            // A pose line has x, y and z followed by the angles of the system type: one for 140,
            // 36 and 236, three for 100 and two for the others.
            int expected = 5;
            if (layout.systemType == 140 || layout.systemType == 36 || layout.systemType == 236)
                expected = 4;
            else if (layout.systemType == 100)
                expected = 6;
            if (k != expected)
                return valueCount(expected);
            if (values[0] == marker) {
                out.record = PointRecord::UndefinedPoint('A', name, int16_t(index), 0);
                return ReadOutcome::Record;
            }
            // The scale s applies to lengths and angles alike. With s = 1, 250000 is 0.25 m and
            // 90000 is a quarter turn; with s = 10, 25000 gives the same 0.25 m.
            const double s = posit.GetPointValueScale();
            const double angle = kPi / 180000.0 * s;
            XYZVector pose;
            pose.x = double(values[0]) / 1e6 * s;
            pose.y = double(values[1]) / 1e6 * s;
            pose.z = double(values[2]) / 1e6 * s;
            switch (layout.systemType) {
            case 140:
            case 36:
            case 236:
                pose.roll = double(values[3]) * angle;
                break;
            case 141:
                pose.roll = double(values[4]) * angle;
                break;
            case 100:
                pose.pitch = double(values[3]) * angle;
                pose.roll = double(values[4]) * angle;
                pose.yaw = double(values[5]) * angle;
                break;
            default:
                pose.pitch = double(values[3]) * angle;
                pose.roll = double(values[4]) * angle;
                break;
            }
            int64_t cartType = type;
            // Cartesian references are negative line numbers, so the base is added to take it off:
            // with a base of 1, -13 becomes -12. Types below -32764 are codes and pass unchanged.
            if (type >= -32764 && type <= -1)
                cartType = type + b;
            out.record = PointRecord(pose, name, int16_t(index), int32_t(cartType));
            return ReadOutcome::Record;
        }
        // Negative types stand for Cartesian poses, which only group A has, and its branch has
        // returned or moved on by now.
        if (type < 0)
            return ctx.Refuse(at, "its type " + t[size_t(n - 1)] + " is negative", false);
        if (group == 'B') {
            if (name == "00") {
                posit.SetHomePointB(line);
                continue;
            }
            // A peripheral line without values is treated like a filler, since the marker stands
            // in for the missing first value.
            const int64_t first = k > 0 ? values[0] : marker;
            if (first == marker) {
                out.record = PointRecord::UndefinedPoint('B', name, int16_t(index), 0);
                return ReadOutcome::Record;
            }
            PeriphVector p;
            // Only as many values as there are peripheral axes are taken; further ones on the line
            // are passed over, and missing ones are 0.
            for (int i = 0; i < layout.periphAxisCount && i < 8; ++i)
                p.values[i] = int32_t(values[i]);
            int64_t ref = type;
            if (type >= 1 && type <= 32766)
                ref = type - b;
            else if (type == kTypeFromCurrent)
                ref = 0;
            out.record = PointRecord(p, name, int16_t(index), int16_t(ref));
            if (type == kTypeFromCurrent)
                out.record.MakeRelativeToCurrent();
            return ReadOutcome::Record;
        }
        // Group 'C'.
        if (k != 2)
            return valueCount(2);
        const int32_t value = int32_t(values[0]);
        const int64_t axis = values[1];
        // Tested before the axis, so a filler is accepted whatever axis number it has.
        if (value == marker) {
            out.record = PointRecord::UndefinedPoint('C', name, int16_t(index), 0);
            return ReadOutcome::Record;
        }
        // The file counts axes from 1 over the whole system, the record from 0 within the group.
        // With firstIndependentAxis 7 and two independent axes, 8 and 9 become 0 and 1, and 10 is
        // refused.
        const int64_t groupAxis = axis - layout.firstIndependentAxis - 1;
        if (groupAxis < 0 || groupAxis >= layout.independentAxisCount)
            return ctx.Refuse(at, "its axis " + t[5] + " is no independent axis", false);
        AxisValue av;
        av.Set(uint8_t(groupAxis), value);
        out.record = PointRecord(av, name, int16_t(index), int16_t(type));
        return ReadOutcome::Record;
    }
    return ReadOutcome::EndOfFile;
}

// Stores a loaded point into the vector of its own name in group g (not the
// first group that holds such a name, which StorePoint would take); false
// when that vector has no place of that number.
bool StoreInGroup(PointGroup &g, const std::string &name, int number, PointRecord record)
{
    // The place has to exist already: Load defines the vector before its points arrive, and
    // numbers run from 1 to its dimension.
    PointVector *v = g.Find(name.c_str());
    if (!v || number <= 0 || v->Dimension() < number)
        return false;
    record.number = int16_t(number);
    record.vectorName = v->Name();
    record.group = g.letter;
    // The search leaves out the header at index 0 and finds the place that keeps the numbers
    // ascending, an order that SaveGroup and GetNextPoint depend on. A point with the same number
    // is replaced, so no number occurs twice.
    auto it = std::lower_bound(v->records.begin() + 1, v->records.end(), number,
                               [](const PointRecord &r, int n) { return r.number < n; });
    if (it != v->records.end() && it->number == number)
        *it = record;
    else
        v->records.insert(it, record);
    return true;
}

// Reads the device names of a first line into names (nine entries); false
// when it is not a device line. Names are cut to 15 characters.
bool ParseDeviceLine(const std::string &line, char (*names)[16], int32_t &count)
{
    count = 0;
    // A line shorter than the prefix compares as unequal, so no separate length test is needed.
    if (line.compare(0, sizeof(kDevicePrefix) - 1, kDevicePrefix) != 0)
        return false;
    TextTokenizer t(line, " \t");
    std::string token;
    // Drops the two words of the prefix itself, leaving the device names as the remaining tokens.
    if (!t.NextToken(token) || !t.NextToken(token))
        return false;
    while (count < kMaxDevices && t.NextToken(token))
        bounded::Copy(names[count++], 16, token);
    // An empty name marks the end of the list, which is where GetPeripheralDevices stops; a full
    // list has no room for one.
    if (count < kMaxDevices)
        names[count][0] = 0;
    return true;
}

bool FirstLine(LineSource &src, const char *path, std::string &line)
{
    // A pipe or a device in the file's place is never opened: it would wait
    // or never end.
    if (!files::NotAFile(path).empty())
        return false;
    src.in.open(path, std::ios::binary);
    return src.in.is_open() && src.Next(line);
}

} // namespace

// ------------------------------------------------------- DKLPositSpecific

DKLPositSpecific &PositSpecific()
{
    // One instance serves the whole process, so the home lines that Load puts into it are still
    // there after the load. It is built on the first call.
    static DKLPositSpecific instance;
    return instance;
}

// An unlisted type returns 0 and leaves the earlier type and robot name in place, so the two
// always change as a pair.
int DKLPositSpecific::SetController(int16_t type, const std::string &name)
{
    switch (type) {
    case 10:
    case 11:
    case 20:
    case 30:
    case 100:
        controllerType = type;
        robotName = name;
        return 1;
    default:
        return 0;
    }
}

void DKLPositSpecific::WriteHeader(std::string &out) const
{
    out += "# Configured robot, version number and version date\r\n";
    // On reading, only the robot name after "$ver" is compared with the configuration; the rest of
    // the line is ignored.
    out += "$ver " + robotName + "  0.7  Nov  4 2018\r\n";
}

void DKLPositSpecific::WriteBlankLine(std::string &out) { out += "\r\n"; }

void DKLPositSpecific::WriteEnd(std::string &out)
{
    out += GetEndMarker();
    out += "\r\n";
}

// ----------------------------------------------------------- TextTokenizer

TextTokenizer::TextTokenizer(std::string text, std::string delimiters)
    : text(std::move(text))
    , delimiters(std::move(delimiters))
{}

// A run of delimiters counts as one, so a token is never empty. When none is left, out keeps its
// old content.
bool TextTokenizer::NextToken(std::string &out)
{
    auto isDelimiter = [this](char c) { return delimiters.find(c) != std::string::npos; };
    size_t p = position;
    while (p < text.size() && isDelimiter(text[p]))
        ++p;
    if (p >= text.size()) {
        position = text.size();
        return false;
    }
    const size_t start = p;
    while (p < text.size() && !isDelimiter(text[p]))
        ++p;
    out.assign(text, start, p - start);
    // Steps over the delimiter that ended the token. At the end of the text this is one past its
    // size, which the next call's bounds test treats as finished.
    position = p + 1;
    return true;
}

// ------------------------------------------------------------ PointRecord

void PointRecord::FormatLine(const std::string &name, int index, std::string &text)
{
    const int base = PositSpecific().GetLineNumberBase();
    // A local copy, so that shifting it by the base does not alter the record. Only references are
    // shifted; 0 and the codes outside the ranges below are written as they are. With a base of 1,
    // reference 12 is written as 13 and a Cartesian -12 as -13, which ReadRecord turns back.
    int32_t type = GetType();
    switch (group) {
    case 'B':
        if (type >= 1 && type <= 32766)
            type += base;
        break;
    case 'A':
        if (kind == Cartesian || kind == CartesianFromCurrent) {
            if (type >= -32764 && type <= -1)
                type -= base;
        } else if (type >= 1 && type <= 32766) {
            type += base;
        }
        break;
    default:
        break;
    }
    char values[256] = {};
    switch (group) {
    case 'B':
        ToPeriph().Format(values);
        break;
    case 'C':
        ToAxisValue().Format(values);
        break;
    default:
        if (kind == Cartesian || kind == CartesianFromCurrent)
            ToCartesian().Format(values);
        else
            ToEncoders().Format(values);
        break;
    }
    char head[64];
    std::snprintf(head, sizeof head, "$p %d %d ", index + base, GroupCode(group));
    text = head;
    // The name is appended to the string and kept out of the fixed buffer, so its length cannot
    // overrun or cut the head.
    text += name;
    text += ' ';
    text += values;
    text += ' ';
    text += std::to_string(type);
}

// ------------------------------------------------------------------- LIST

int LIST::Save(const char *path)
{
    if (!path || !*path)
        return 0;
    const FileConfig config = SnapshotConfig();
    std::lock_guard lock(bridge::MotionMutex());
    SyncPositSpecific(config);

    // The whole text is built in memory under the motion lock, so the file shows one state of the
    // points and not a mixture of several.
    std::string out = kDevicePrefix;
    out += ' ';
    for (int i = 0; i < config.count; ++i) {
        out += ' ';
        out += config.names[i];
    }
    out += "\r\n";
    PositSpecific().WriteHeader(out);
    DKLPositSpecific::WriteBlankLine(out);
    for (PointGroup &g : groups)
        SaveGroup(g, out);
    DKLPositSpecific::WriteEnd(out);

    // The old file stays whole until the new one is complete.
    if (!files::WriteReplacing(path, out, 0644))
        return 0;

    // The remembered devices and path change only after the file has been written, so a failed
    // save leaves them as they were.
    std::memset(peripheralDevices, 0, sizeof peripheralDevices);
    int copied = 0;
    while (copied < config.count && config.names[copied][0]) {
        bounded::Copy(peripheralDevices[copied], 16, config.names[copied]);
        ++copied;
    }
    peripheralDeviceCount = copied;
    pointsFilePath = path;
    return 1;
}

// Reads straight into the live groups and puts the earlier state back if anything refuses the
// file. Whatever reading can change must therefore be among the copies taken first; a new member
// that ReadRecord or DefineVector alters needs a copy too.
int LIST::Load(const char *path)
{
    if (!path || !*path)
        return 0;
    const FileConfig config = SnapshotConfig();
    std::lock_guard lock(bridge::MotionMutex());
    SyncPositSpecific(config);

    // A file refused part way leaves the database as it was.
    PointGroup savedGroups[3] = {groups[0], groups[1], groups[2]};
    const std::string savedPath = pointsFilePath;
    char savedDevices[9][16];
    std::memcpy(savedDevices, peripheralDevices, sizeof savedDevices);
    const int32_t savedCount = peripheralDeviceCount;
    // Taken after SyncPositSpecific, so a refusal takes back the home lines but keeps the
    // controller type and robot name just set.
    const DKLPositSpecific savedPosit = PositSpecific();

    formatError = 0;
    pointLinesNotLoaded.clear();
    refusedLine = 0;
    refusedReason.clear();
    int result = 0;
    {
        LineSource src;
        std::string first;
        if (FirstLine(src, path, first)) {
            result = 1;
            if (!ParseDeviceLine(first, peripheralDevices, peripheralDeviceCount)) {
                peripheralDevices[0][0] = 0;
                peripheralDeviceCount = 0;
            }
            ReadContext ctx{config, formatError, 0, {}};
            bool done = false;
            while (!done && result) {
                ReadRecordResult h;
                // The cases that end the reading use continue, which goes to the loop's own
                // condition and stops there. Only Record breaks out of the switch and reaches the
                // code below.
                switch (ReadRecord(src, ctx, h)) {
                case ReadOutcome::End:
                    done = true;
                    continue;
                case ReadOutcome::EndOfFile:
                    // Without "(END)" the rest of the file is missing.
                    ctx.Refuse(0, "it ends before its end line (END)", false);
                    result = 0;
                    continue;
                case ReadOutcome::Refused:
                    result = 0;
                    continue;
                case ReadOutcome::Record:
                    break;
                }
                PointGroup *g = GetGroup(h.record.group);
                if (!g) {
                    result = 0;
                    break;
                }
                // A header is followed by as many lines as its dimension. A point line without a
                // header counts as a vector of one point.
                const int d = h.header ? h.record.dimension : 1;
                const std::string inVector =
                    " inside the vector begun on line " + std::to_string(h.fileLine);
                for (int i = 0; i < d && result; ++i) {
                    ReadRecordResult p;
                    if (h.header) {
                        const ReadOutcome outcome = ReadRecord(src, ctx, p);
                        if (outcome == ReadOutcome::End || outcome == ReadOutcome::EndOfFile)
                            ctx.Refuse(src.lineNumber,
                                       "the vector begun on line " + std::to_string(h.fileLine)
                                           + " ends before its " + std::to_string(d) + " points",
                                       false);
                        else if (outcome == ReadOutcome::Record && p.header)
                            ctx.Refuse(p.fileLine, "a new vector begins" + inVector, false);
                        else if (outcome == ReadOutcome::Record && p.record.group != h.record.group)
                            ctx.Refuse(p.fileLine, "a point of another group stands" + inVector,
                                       false);
                        // One exit serves every failure. For Refused no message is added above,
                        // because ReadRecord has already recorded the line and reason.
                        if (outcome != ReadOutcome::Record || p.header
                            || p.record.group != h.record.group) {
                            result = 0;
                            break;
                        }
                    } else {
                        // With the point as its own header, the number worked out below is 0.
                        // StoreInGroup takes no such number, so a defined point of this kind ends
                        // up in the list of lines not loaded.
                        p = h;
                    }
                    // A header line has the reserved name in place of the vector's own, so the
                    // vector can be defined only when its first point line is known. Filler lines
                    // carry the name as well, so an untaught first point is enough.
                    if (i == 0
                        && !DefineVector(g->letter, p.record.vectorName.c_str(), int16_t(d))) {
                        ctx.Refuse(p.fileLine,
                                   "the vector name " + Quoted(p.record.vectorName)
                                       + " cannot be used",
                                   false);
                        result = 0;
                        break;
                    }
                    // The distance from the header is the point number: header at 10 and point at
                    // 12 give 2. The reference is brought back the same way with its sign kept, so
                    // 13 becomes 3 and -13 becomes -3, while 0 stays 0.
                    const int number = p.index - h.index;
                    int r = p.record.reference;
                    if (r < 0)
                        r = h.index + r;
                    else if (r > 0)
                        r = r - h.index;
                    if (!FitsReference(r)) {
                        ctx.Refuse(p.fileLine, "its reference points outside its group", false);
                        result = 0;
                        break;
                    }
                    p.record.reference = int16_t(r);
                    // The database has no place for a point past its vector's
                    // dimension or outside any vector: the file stays readable,
                    // and the caller learns which lines it did not take.
                    if (p.record.kind != Undefined
                        && !StoreInGroup(*g, p.record.vectorName, number, p.record))
                        pointLinesNotLoaded.push_back(p.fileLine);
                }
            }
            refusedLine = ctx.refusedLine;
            refusedReason = ctx.refusedReason;
        }
    }
    if (formatError)
        result = 0;
    formatError = 0;
    if (!result) {
        for (int i = 0; i < 3; ++i)
            groups[i] = savedGroups[i];
        pointsFilePath = savedPath;
        std::memcpy(peripheralDevices, savedDevices, sizeof savedDevices);
        peripheralDeviceCount = savedCount;
        PositSpecific() = savedPosit;
        // Nothing of the file remains, so a list of single lines not loaded would mislead. The
        // refused line and reason are kept for GetPointsRefusal.
        pointLinesNotLoaded.clear();
        return 0;
    }
    pointsFilePath = path;
    return 1;
}

// The file is read into a local array without the lock, which is taken only for the copy, so a
// slow disk does not hold up the motion side. On success the database's remembered device list is
// replaced too, though no point is loaded; on failure it stays.
int LIST::ReadPeripheralDevices(const char *path, char (*names)[16], int32_t &count)
{
    count = 0;
    if (!path)
        return 0;
    LineSource src;
    std::string first;
    if (!FirstLine(src, path, first))
        return 0;
    char read[kMaxDevices][16] = {};
    int32_t n = 0;
    if (!ParseDeviceLine(first, read, n))
        return 0;
    std::lock_guard lock(bridge::MotionMutex());
    std::memcpy(peripheralDevices, read, sizeof read);
    peripheralDeviceCount = n;
    if (names)
        std::memcpy(names, read, sizeof read);
    count = n;
    return 1;
}

// count ends up as the number of names before the first empty one. That empty name is copied as
// well, so the caller's list is ended in the same way.
void LIST::GetPeripheralDevices(char (*names)[16], int32_t &count) const
{
    count = 0;
    std::lock_guard lock(bridge::MotionMutex());
    for (int i = 0; i < 8; ++i) {
        if (names)
            bounded::Copy(names[i], 16, peripheralDevices[i]);
        if (!peripheralDevices[i][0])
            return;
        count = i + 1;
    }
}

} // namespace driver
