#pragma once
// Basic-mode block transmission over the serial transport: ENQ bid, blocks
// with a 16-bit block check, alternating DLE acknowledgements, EOT.
#include "link/MotomanComLink.h"

#include <string>
#include <vector>

namespace tandrix {

namespace ctl {
constexpr uint8_t SOH = 0x01, STX = 0x02, ETX = 0x03, EOT = 0x04, ENQ = 0x05, DLE = 0x10,
                  NAK = 0x15, ETB = 0x17;
}

// Sum of every byte after the first SOH or STX up to and including the first
// ETX or ETB (at most 265 bytes).
uint16_t textBlockCheck(const uint8_t *frame, size_t size);

class CMotomanBSC2 : public CMotomanComLink
{
public:
    int Reset() override;

    int SendCommandMessage(const std::string &header, const std::string &text);
    int SendFileHeader(const std::string &header, const std::string &text);
    int SendLastText(const std::string &text);
    int SendDataBlock(const uint8_t *bytes, int count, bool transparent);
    int SendLastDataBlock(const uint8_t *bytes, int count, bool transparent);
    // Receive into `block`, never more than `capacity` - 1 bytes.
    int ReceiveReply(std::string &block, int capacity);
    int ReceiveReplyLong(std::string &block, int capacity);
    int ReceiveNext(std::string &block, int capacity);
    void RestartSendToggle() { sendToggle = '0'; }

    std::vector<std::string> unusedTexts;
    char sendToggle = '0';
    int drainTimeout = 30000; // [ms]
    int receiveRetries = 3;
    int sendRetries = 3;
    char receiveToggle = '0';

protected:
    virtual void ClearCaches() {}

private:
    int SendControl(uint8_t code);
    int SendAck(int mode);
    void WaitInput(int64_t start);
    int WaitAck();
    int Bid();
    int SendBlock(std::string frame, bool last, bool dataCheck, size_t dataStart);
    int SendHeadingFrame(const std::string &header, const std::string &text, uint8_t end,
                         bool last);
    int SendData(const uint8_t *bytes, int count, bool transparent, uint8_t end, bool last);
    int WaitBid();
    int ReadStart(int &start);
    int ReceiveBlock(std::string &block, int capacity, bool acknowledge);
    int drainLimit() const;
    // The request under way ends for want of an answer: noted for the host.
    void NoteNoAnswer();
};

} // namespace tandrix
