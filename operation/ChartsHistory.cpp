#include "operation/ChartsHistory.h"

#include "platform/files/FileKind.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileFaults.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace charts {

namespace {

constexpr const char *kCaptionLine =
    "Caption,Time,Encoders-1,Errors-1,PWM-1,Encoders-2,Errors-2,PWM-2,"
    "Encoders-3,Errors-3,PWM-3,Encoders-4,Errors-4,PWM-4,Encoders-5,Errors-5,PWM-5,"
    "Encoders-6,Errors-6,PWM-6,Encoders-7,Errors-7,PWM-7,Encoders-8,Errors-8,PWM-8\r\n";

// A missing flag or number reads as this, a missing time as kMissingTime.
constexpr int kMissingNumber = 998;

void AppendInt(std::string &out, long value)
{
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

// "%f" without the user's locale: a decimal point and six decimals.
void AppendFixed(std::string &out, double value)
{
    char buffer[400];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (result.ec == std::errc())
        out.append(buffer, result.ptr);
    else
        out += "0.000000";
}

// A whole token as a number, in the C locale; false when it is none.
bool ParseNumber(const std::string &token, double &value)
{
    const char *begin = token.data();
    const char *end = begin + token.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Toward zero, held within 32 bits.
int32_t Truncate(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The leading number of a token as atof reads it (0 when there is none).
double LeadingNumber(const std::string &token)
{
    const char *begin = token.data();
    const char *end = begin + token.size();
    if (begin != end && *begin == '+')
        ++begin;
    double value = 0;
    std::from_chars(begin, end, value);
    return value;
}

std::vector<std::string> Tokens(const std::string &piece)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < piece.size()) {
        while (i < piece.size() && std::strchr(" ,\t", piece[i]))
            ++i;
        const size_t start = i;
        while (i < piece.size() && !std::strchr(" ,\t", piece[i]))
            ++i;
        if (i > start)
            tokens.push_back(piece.substr(start, i - start));
    }
    return tokens;
}

// The file's lines as the reader takes them: line ends removed, a line
// longer than 1023 characters taken in pieces of at most 1023.
std::vector<std::string> Pieces(const std::string &text)
{
    constexpr size_t kPiece = 1023;
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool lastLine = end == std::string::npos;
        if (lastLine)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            pieces.emplace_back();
        for (size_t at = 0; at < line.size(); at += kPiece)
            pieces.push_back(line.substr(at, kPiece));
        pos = end + 1;
    }
    return pieces;
}

} // namespace

std::string HistoryHeader(const std::array<int, kChartAxes> &flags)
{
    std::string out = "ShowAxis";
    for (int f : flags) {
        out += ',';
        AppendInt(out, f);
    }
    out += "\r\n";
    out += kCaptionLine;
    return out;
}

std::string HistorySampleLine(double time, const TickValues &values)
{
    std::string out = "CurrentInfo,";
    AppendFixed(out, time);
    for (int axis = 0; axis < kChartAxes; ++axis) {
        out += ',';
        AppendInt(out, values.encoders[axis]);
        out += ',';
        AppendInt(out, values.errors[axis]);
        out += ',';
        AppendInt(out, values.pwm[axis]);
    }
    out += "\r\n";
    return out;
}

HistoryWriter::HistoryWriter() = default;
HistoryWriter::~HistoryWriter() { close(); }

bool HistoryWriter::open(const std::string &path, const std::array<int, kChartAxes> &flags,
                         std::string *reason)
{
    close();
    m_lineCount = 1;
    m_full = false;
    m_written = 0;
    m_lastTime = 0;
    m_failure.clear();
    if (path.empty())
        return false;
    // The header replaces an earlier recording of the name only once it is
    // whole: a disk that cannot take it leaves that recording as it was.
    // The lines then go in place, one by one: a save file would keep them in
    // a temporary file until the stop, and a program that ends before it (a
    // crash, a kill) would lose the whole recording.
    const std::string header = HistoryHeader(flags);
    errno = 0;
    if (!files::WriteReplacing(path, header, 0644)) {
        // What stands there is named when it is what refused: a pipe nobody
        // reads, a folder, a link loop. A device that refuses says why itself.
        if (reason) {
            const int error = errno != 0 ? errno : EIO;
            const bool byKind = error == ENXIO || error == EISDIR || error == ELOOP;
            const std::string kind = byKind ? files::NotAFile(path) : std::string();
            *reason = kind.empty() ? std::strerror(error) : kind;
        }
        return false;
    }
    // Unbuffered: a line the disk refused is not kept to be written at the close.
    auto file = std::make_unique<QFile>(QFile::decodeName(path.c_str()));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (reason)
            *reason = file->errorString().toStdString();
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    m_written = int64_t(header.size());
    return true;
}

bool HistoryWriter::append(const std::string &text)
{
    const bool refused = files::InjectedFault(files::FileStep::Write, m_path) != 0;
    if (!refused && m_file->write(text.data(), qint64(text.size())) == qint64(text.size())) {
        m_written += int64_t(text.size());
        return true;
    }
    // A disk that is full takes nothing more: the file is cut back to its
    // last whole line, so that it reads as a recording up to that line.
    m_failure = refused ? std::strerror(errno) : m_file->errorString().toStdString();
    if (m_failure.empty() || (!refused && m_file->error() == QFileDevice::NoError))
        m_failure = std::strerror(ENOSPC);
    m_file->resize(m_written);
    m_file->close();
    m_file.reset();
    return false;
}

bool HistoryWriter::takeFailure(std::string &reason, double &heldUpTo)
{
    if (m_failure.empty())
        return false;
    reason = m_failure;
    heldUpTo = m_lastTime;
    m_failure.clear();
    return true;
}

bool HistoryWriter::writeLine(double time, const TickValues &values, bool &fullNow)
{
    fullNow = false;
    if (m_lineCount > m_maxLines) {
        if (!m_full) {
            fullNow = true;
            m_full = true;
            close();
        }
        return false;
    }
    if (m_file && append(HistorySampleLine(time, values)))
        m_lastTime = time;
    ++m_lineCount;
    return true;
}

void HistoryWriter::close()
{
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
}

bool HistoryWriter::isOpen() const { return m_file != nullptr; }

HistoryReadReport ParseHistory(const std::string &text, HistoryData &out)
{
    HistoryData data;
    const std::vector<std::string> pieces = Pieces(text);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return {HistoryReadResult::Empty, 1, {}};
    if (pieces.empty())
        return {HistoryReadResult::NotHistory, 1, {}};
    const std::vector<std::string> first = Tokens(pieces[0]);
    if (first.empty() || first[0] != "ShowAxis")
        return {HistoryReadResult::NotHistory, 1, {}};
    for (int axis = 0; axis < kChartAxes; ++axis) {
        const size_t at = size_t(axis) + 1;
        data.flags[axis] = at < first.size() ? Truncate(LeadingNumber(first[at])) : kMissingNumber;
    }

    // A recording that ended with its program stops anywhere in a line: the
    // last line without its line end is left out when it is not whole.
    const size_t cutLine = !text.empty() && text.back() != '\n' ? pieces.size() - 1 : 0;
    double lastTime = 0;
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::vector<std::string> tokens = Tokens(pieces[i]);
        if (tokens.empty() || tokens[0] != "CurrentInfo")
            continue;
        const HistoryReadReport damaged{HistoryReadResult::Damaged, int(i) + 1, {}};
        bool whole = tokens.size() >= 2 + 3 * kChartAxes;
        // A short line elsewhere is a damaged file: its 998s would pass for
        // samples.
        double time = 0;
        whole = whole && ParseNumber(tokens[1], time) && std::isfinite(time);
        std::array<int32_t, 3 * kChartAxes> numbers{};
        for (size_t k = 0; whole && k < numbers.size(); ++k) {
            double value = 0;
            whole = ParseNumber(tokens[2 + k], value);
            numbers[k] = Truncate(value);
        }
        if (!whole) {
            if (i == cutLine)
                break;
            return damaged;
        }
        // A recording's time only goes on from 0: a time before the one
        // above it (two recordings joined, lines out of order) would draw
        // the samples over each other and cut the recording short.
        if (time < lastTime)
            return damaged;
        for (int axis = 0; axis < kChartAxes; ++axis)
            data.samples[axis].emplace_back(time, numbers[3 * axis], numbers[3 * axis + 1],
                                            numbers[3 * axis + 2], 0.0);
        lastTime = time;
    }
    const double ms = std::trunc(lastTime * 1000.0);
    constexpr double kLimit = 9.0e15;
    data.stopTick = int64_t(std::clamp(ms, -kLimit, kLimit));
    out = std::move(data);
    return {};
}

HistoryReadReport ReadHistoryFile(const std::string &path, HistoryData &out)
{
    if (std::string kind = files::NotAFile(path); !kind.empty())
        return {HistoryReadResult::NotOpen, 0, kind};
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return {HistoryReadResult::NotOpen, 0, file.errorString().toStdString()};
    if (uint64_t(file.size()) > kMaxHistoryBytes)
        return {HistoryReadResult::TooLarge, 0, {}};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {HistoryReadResult::NotOpen, 0, file.errorString().toStdString()};
    return ParseHistory(std::string(bytes.constData(), size_t(bytes.size())), out);
}

std::string RecordingPath(const std::string &name, const std::string &folder)
{
    const QString file = QFile::decodeName(name.c_str());
    if (name.empty() || folder.empty() || QDir::isAbsolutePath(file))
        return name;
    return QFile::encodeName(QDir(QFile::decodeName(folder.c_str())).filePath(file)).toStdString();
}

} // namespace charts
