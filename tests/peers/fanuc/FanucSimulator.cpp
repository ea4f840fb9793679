/*
 * Plays the controller's end of a protocol of comma-separated commands that end in a semicolon.
 * Received chunks reach Answer on the peer's thread, which cuts them into commands, records each
 * one and builds the echo and the scripted reports; ScriptedTcpPeer writes what it returns. The
 * test's thread changes the script and reads the record meanwhile, so both sides go through
 * m_lock. While the hold is on, answers collect in m_held and leave through releaseAnswers.
 */
#include "FanucSimulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace peers {

FanucSimulator::FanucSimulator()
{
    setResponder([this](const std::string &chunk) { return Answer(chunk); });
}

// The peer's thread answers through this object's members: it ends before
// they are destroyed, not in the base's destructor after them.
FanucSimulator::~FanucSimulator() { stop(); }

void FanucSimulator::setReports(const std::vector<std::string> &reports)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_reports = reports;
}

void FanucSimulator::setEcho(bool echo)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_echo = echo;
}

void FanucSimulator::setTogether(bool together)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_together = together;
}

std::vector<std::string> FanucSimulator::commands() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_commands;
}

void FanucSimulator::holdAnswers(bool hold)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Switching the hold off does not send what is already held: those answers wait for
    // releaseAnswers.
    m_hold = hold;
}

size_t FanucSimulator::heldAnswers() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held.size();
}

bool FanucSimulator::releaseAnswers(size_t count)
{
    std::vector<std::string> held;
    {
        // The answers are taken out under m_lock but written after it is released, so a slow write
        // in pieces does not keep Answer or commands() waiting.
        std::lock_guard<std::mutex> lock(m_lock);
        count = std::min(count, m_held.size());
        held.assign(m_held.begin(), m_held.begin() + std::ptrdiff_t(count));
        m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(count));
    }
    for (const std::string &answer : held)
        if (!write(answer))
            return false;
    return true;
}

std::vector<std::string> FanucSimulator::Answer(const std::string &chunk)
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> answers;
    // A command may arrive over several chunks: "GET,7" stays in m_pending until a later chunk
    // brings the ";".
    m_pending += chunk;
    size_t end;
    while ((end = m_pending.find(';')) != std::string::npos) {
        std::string command = m_pending.substr(0, end + 1);
        m_pending.erase(0, end + 1);
        const size_t first = command.find_first_not_of(" \r\n\t");
        command.erase(0, first == std::string::npos ? command.size() : first);
        m_commands.push_back(command);
        if (command == "STOP;" || command.rfind("CONTROL,", 0) == 0)
            continue;
        // GET,<task>,... or <subprogram>,<task>,...
        const size_t comma = command.find(',');
        // "GET,12,5;" gives task 12, since atoi stops at the second comma; without a comma the
        // task is 0.
        const int task = comma == std::string::npos ? 0 : std::atoi(command.c_str() + comma + 1);
        std::string together;
        const auto add = [&](const std::string &text) {
            if (m_together)
                together += text + "\r\n";
            else
                answers.push_back(text);
        };
        if (m_echo)
            add(command);
        for (const std::string &report : m_reports) {
            if (report.find("%d") != std::string::npos) {
                char text[256];
                std::snprintf(text, sizeof text, report.c_str(), task);
                add(text);
            } else {
                // For task 7 the word "START" becomes "START,7;", whereas a report with %d serves
                // as the format itself.
                add(report + "," + std::to_string(task) + ";");
            }
        }
        if (!together.empty())
            answers.push_back(together);
    }
    if (m_hold) {
        m_held.insert(m_held.end(), answers.begin(), answers.end());
        answers.clear();
    }
    return answers;
}

} // namespace peers
