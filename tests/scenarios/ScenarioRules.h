#pragma once
// What the random user scenarios of both programs share: a user's answers to
// boxes, a file damaged as a disk may leave it, the sums of a folder's files,
// the rules checked after every action, and a broken scenario's report,
// shrunk to the fewest actions that still break the same rule.
#include "platform/core/MessageBoxService.h"

#include <QCryptographicHash>
#include <QFile>
#include <Qt>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace scenario {

namespace fs = std::filesystem;

// A key a scenario presses, and its name in the report.
struct KeyPress
{
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *name;
};

// One of the box's buttons, or Escape or the title bar's close, which answer
// Cancel where the box has one, else the box's default (Escape on a
// one-button box).
inline int RandomBoxAnswer(const platform::BoxRequest &r, std::mt19937 &random)
{
    using platform::BoxButtons;
    std::vector<int> choices;
    switch (r.buttons) {
    case BoxButtons::Ok: choices = {platform::IDOK}; break;
    case BoxButtons::OkCancel: choices = {platform::IDOK, platform::IDCANCEL}; break;
    case BoxButtons::YesNo: choices = {platform::IDYES, platform::IDNO}; break;
    case BoxButtons::YesNoCancel:
        choices = {platform::IDYES, platform::IDNO, platform::IDCANCEL};
        break;
    case BoxButtons::RetryCancel: choices = {platform::IDCANCEL}; break;
    case BoxButtons::AbortRetryIgnore: choices = {platform::IDABORT, platform::IDIGNORE}; break;
    }
    const bool hasCancel =
        std::find(choices.begin(), choices.end(), platform::IDCANCEL) != choices.end();
    choices.push_back(hasCancel ? platform::IDCANCEL
                                : platform::MessageBoxService::defaultAnswer(r.buttons,
                                                                             r.defaultButton));
    return choices[random() % choices.size()];
}

// The damage `how` does (0 empty, 1 cut, 2 scramble), for the report.
inline const char *DamageName(int how)
{
    return how % 3 == 0 ? "empty" : how % 3 == 1 ? "cut" : "scramble";
}

// The file emptied, cut in half, or its middle third scrambled by `random`.
inline void DamageFile(const fs::path &file, int how, std::mt19937 &random)
{
    std::string bytes;
    {
        std::ifstream in(file, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    if (how % 3 == 0)
        bytes.clear();
    else if (how % 3 == 1)
        bytes.resize(bytes.size() / 2);
    else
        for (size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i)
            bytes[i] = char(random());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A file's SHA-256 in hex, or "unreadable".
inline std::string Sha256(const fs::path &file)
{
    QFile f(QString::fromStdString(file.string()));
    if (!f.open(QIODevice::ReadOnly))
        return "unreadable";
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

using Sums = std::map<std::string, std::string>; // relative path, sum

// Every file below the folder with its sum.
template <typename SumOf>
Sums Snapshot(const fs::path &folder, SumOf sumOf)
{
    Sums files;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = sumOf(entry.path());
    }
    return files;
}

// The files changed or new since `before`, and those gone after a '-', each
// after a blank.
inline std::string ChangedFiles(const Sums &before, const Sums &now)
{
    std::string changed;
    for (const auto &[name, sum] : now)
        if (!before.count(name) || before.at(name) != sum)
            changed += " " + name;
    for (const auto &[name, sum] : before)
        if (!now.count(name))
            changed += " -" + name;
    return changed;
}

// The boxes of one action, each "title | text": no text key shown raw, and
// one box per failure. Empty when both hold.
// times: how often one box may come in a row, once for each request the
// user made that meets the same fault (openings handed over together).
inline std::string BrokenBoxRule(const std::vector<std::string> &shown, int times = 1)
{
    static const std::regex rawKey("^[A-Za-z][A-Za-z0-9_]*(=.*)?$");
    int run = 1;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string text = shown[i].substr(shown[i].find(" | ") + 3);
        if (text.find("String not found") != std::string::npos || std::regex_match(text, rawKey))
            return "a raw text key in a box: " + shown[i];
        run = i > 0 && shown[i] == shown[i - 1] ? run + 1 : 1;
        if (run > times)
            return "the same box twice: " + shown[i];
    }
    return {};
}

// With KESTRANE_SCENARIO_VERBOSE set, each action prints a line.
inline bool Verbose() { return std::getenv("KESTRANE_SCENARIO_VERBOSE") != nullptr; }

// Ends an action's line: the command it gave (0: none), then the boxes and
// the dialogs it met.
inline void PrintMet(int command, const std::vector<std::string> &shown,
                     const std::vector<std::string> &dialogs)
{
    if (command)
        std::printf(" (command %d)", command);
    for (const std::string &box : shown)
        std::printf(" [%s]", box.c_str());
    for (const std::string &dialog : dialogs)
        std::printf(" {%s}", dialog.c_str());
    std::printf("\n");
}

// The actions numbered, one a line, with the seeds of their answers; each
// action is told by the Describe of its own scenario.
template <typename Action>
std::string DescribeActions(const std::vector<Action> &actions)
{
    std::ostringstream out;
    for (size_t i = 0; i < actions.size(); ++i)
        out << "  " << i + 1 << ". " << Describe(actions[i]) << " (answers "
            << actions[i].answers << ")\n";
    return out.str();
}

// Drops actions one by one while the same rule still breaks.
template <typename Action, typename Play>
std::vector<Action> Shrink(std::vector<Action> actions, const std::string &broken, Play playOnce)
{
    const auto rule = [](const std::string &text) {
        const size_t at = text.find("): ");
        return at == std::string::npos ? text : text.substr(at + 3, 24);
    };
    bool dropped = true;
    while (dropped) {
        dropped = false;
        for (size_t i = actions.size(); i-- > 0;) {
            std::vector<Action> fewer = actions;
            fewer.erase(fewer.begin() + long(i));
            const std::string again = playOnce(fewer);
            if (!again.empty() && rule(again) == rule(broken)) {
                actions = std::move(fewer);
                dropped = true;
            }
        }
    }
    return actions;
}

// A failure that names the seed and how to replay it, with the actions
// shrunk (unless KESTRANE_SCENARIO_NO_SHRINK is set) and played once more.
template <typename Action, typename Play>
void ReportBroken(uint32_t seed, const std::vector<Action> &actions, const std::string &broken,
                  Play playOnce)
{
    const bool shrink = !std::getenv("KESTRANE_SCENARIO_NO_SHRINK");
    const std::vector<Action> shortest = shrink ? Shrink(actions, broken, playOnce) : actions;
    ADD_FAILURE() << "seed " << seed << " (replay: KESTRANE_TEST_SEED=" << seed
                  << " KESTRANE_TEST_CASES=1): " << broken << "\nshortest actions:\n"
                  << DescribeActions(shortest) << "last: " << playOnce(shortest);
}

} // namespace scenario
