// Feeds arbitrary bytes as the controller's side of the serial line to the
// block receiver: bid, blocks, acknowledgements. It must end without waiting
// and never hand back more than the caller's buffer holds.
#include "link/MotomanBSC2.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The controller's side from the input: it answers in pieces (ending at 0xFF
// bytes), each one released by what we write, as a controller waits for our
// acknowledgement before its next block. What we send is dropped.
class FuzzLine final : public tandrix::CMotomanPacket
{
public:
    FuzzLine(const uint8_t *data, size_t size)
    {
        timeoutMs = -1; // no input is final: nothing more will come
        m_pieces.emplace_back();
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == 0xFF)
                m_pieces.emplace_back();
            else
                m_pieces.back().push_back(char(data[i]));
        }
        release();
    }
    int ReadByte() override
    {
        return m_pos < m_input.size() ? uint8_t(m_input[m_pos++]) : tandrix::kNoByte;
    }
    bool HasInput() override { return m_pos < m_input.size(); }
    int Write(const uint8_t *, int) override
    {
        release();
        return tandrix::kTransportDone;
    }
    int Read(uint8_t *buffer, int count, int *got) override
    {
        *got = 0;
        while (*got < count && m_pos < m_input.size())
            buffer[(*got)++] = uint8_t(m_input[m_pos++]);
        return *got > 0 ? tandrix::kTransportDone : tandrix::kTransportFailed;
    }

private:
    void release()
    {
        if (m_next < m_pieces.size())
            m_input += m_pieces[m_next++];
    }

    std::vector<std::string> m_pieces;
    size_t m_next = 0;
    std::string m_input;
    size_t m_pos = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The start byte always goes in, so the smallest buffer holds it and a zero.
    const int capacity = 2 + data[0] % 62;
    const bool longWait = data[1] & 1;
    tandrix::CMotomanBSC2 link;
    link.transport = std::make_unique<FuzzLine>(data + 2, size - 2);
    std::string block;
    int rc = longWait ? link.ReceiveReplyLong(block, capacity) : link.ReceiveReply(block, capacity);
    for (int blocks = 0; rc == tandrix::kDone; ++blocks) {
        if (int(block.size()) > capacity - 1)
            std::abort();
        if (blocks > int(size) || (!block.empty() && block[0] == tandrix::ctl::EOT))
            break;
        rc = link.ReceiveNext(block, capacity);
    }
    return 0;
}
