/*
 * Sends and receives blocks over the serial transport for the command layer. A heading frame opens
 * a transmission and wins the line by an ENQ bid; the later blocks of that transmission follow
 * without one. SendBlock adds the check bytes, writes the frame, waits for the acknowledgement
 * and, after a last block, gives the line back with EOT. Receiving runs the other way: WaitBid
 * answers the peer's ENQ, then ReceiveBlock reads, checks and acknowledges one block. Toggles and
 * retry counts are shared state, so a link carries one exchange at a time.
 */
#include "link/MotomanBSC2.h"
#include "link/LinkResults.h"
#include "link/LinkSettings.h"

namespace tandrix {

using namespace ctl;

namespace {

// A byte where only the line's control characters and an acknowledgement's
// '0' or '1' belong, and that none of them is: the peer speaks something else.
bool foreignByte(int c)
{
    switch (c) {
    case SOH:
    case STX:
    case ETX:
    case EOT:
    case ENQ:
    case DLE:
    case NAK:
    case ETB:
    case '0':
    case '1':
        return false;
    default:
        return true;
    }
}

} // namespace

// Gives 0 when the frame holds no SOH or STX. Only the first start byte is left out, so in a
// heading frame the STX between header and text is summed too. STX 'A' ETX gives 0x41 + 0x03 =
// 0x44.
uint16_t textBlockCheck(const uint8_t *frame, size_t size)
{
    size_t i = 0;
    while (i < size && frame[i] != SOH && frame[i] != STX)
        ++i;
    uint16_t sum = 0;
    int counted = 0;
    for (++i; i < size && counted < 265; ++i, ++counted) {
        sum = uint16_t(sum + frame[i]);
        if (frame[i] == ETX || frame[i] == ETB)
            break;
    }
    return sum;
}

int CMotomanBSC2::Reset()
{
    sendToggle = '0';
    receiveToggle = '0';
    drainTimeout = 30000;
    receiveRetries = 3;
    sendRetries = 3;
    ClearCaches();
    // The base reset comes last and gives the result. An open serial port refuses it with
    // kTransportFailed, yet the values above are already back at their defaults.
    return CMotomanComLink::Reset();
}

int CMotomanBSC2::drainLimit() const
{
    return drainTimeout == kDefaultDrainTimeoutMs ? drainTimeoutMs() : drainTimeout;
}

int CMotomanBSC2::SendControl(uint8_t code)
{
    if (!transport->Write(&code, 1))
        return kTransportFailed;
    transport->WaitOutputEmpty();
    return kTransportDone;
}

int CMotomanBSC2::SendAck(int mode)
{
    // Mode 1 starts the sequence at '0' to answer a bid, mode 2 repeats the last character, any
    // other mode moves on to the next. A bid and two good blocks are thus answered with '0', '1',
    // '0'.
    if (mode == 1)
        sendToggle = '0';
    else if (mode != 2)
        sendToggle = sendToggle == '0' ? '1' : '0';
    const uint8_t ack[2] = {DLE, uint8_t(sendToggle)};
    return transport->Write(ack, 2);
}

void CMotomanBSC2::WaitInput(int64_t start)
{
    const int limit = transport->byteTimeout();
    // A disconnect from inside a pump ends the wait: its abort is over by the
    // time the pump returns, the closed port stays.
    while (!transport->HasInput() && nowMs() - start <= limit && !transport->abort
           && transport->isOpen)
        waitPumping(10);
}

int CMotomanBSC2::WaitAck()
{
    for (;;) {
        WaitInput(nowMs());
        if (!transport->HasInput())
            return kCommFailure;
        const int c = transport->ReadByte();
        if (c == kNoByte)
            return kCommFailure;
        if (c == NAK)
            return kNakReceived;
        if (c == DLE)
            break;
        if (foreignByte(c))
            transport->foreignAnswer = 1;
    }
    WaitInput(nowMs());
    if (!transport->HasInput())
        return kReceiveFailure;
    const int c = transport->ReadByte();
    if (c == kNoByte)
        return kReceiveFailure;
    if (c == NAK)
        return kNakReceived;
    if (c != '0' && c != '1')
        return kBadAckCharacter;
    // Either character is taken as the acknowledgement.
    receiveToggle = receiveToggle == '0' ? '1' : '0';
    return kDone;
}

int CMotomanBSC2::Bid()
{
    for (int i = 0; i < receiveRetries; ++i) {
        if (!SendControl(ENQ))
            continue;
        const int r = WaitAck();
        if (r == kDone)
            return kDone;
        // A NAK is an answer, so it ends the bid without the no-answer note. Silence or a garbled
        // acknowledgement costs one try and ENQ is sent again.
        if (r == kNakReceived)
            return kNakReceived;
        if (transport->abort)
            break;
    }
    NoteNoAnswer();
    return kCommFailure;
}

void CMotomanBSC2::NoteNoAnswer()
{
    transport->NoteFailure("no answer from " + transport->peerName() + " within "
                           + std::to_string(transport->secondsWaited()) + " s");
}

int CMotomanBSC2::SendBlock(std::string frame, bool last, bool dataCheck, size_t dataStart)
{
    uint16_t check = 0;
    if (dataCheck) {
        // Data may itself contain the values of ETX or ETB, where textBlockCheck would stop, so
        // the whole rest of the frame is summed, its end byte included.
        for (size_t i = dataStart; i < frame.size(); ++i)
            check = uint16_t(check + uint8_t(frame[i]));
    } else {
        check = textBlockCheck(reinterpret_cast<const uint8_t *>(frame.data()), frame.size());
    }
    // Low byte first, the order ReceiveBlock reads them in: a sum of 0x0144 goes out as 44 01.
    frame.push_back(char(check & 0xFF));
    frame.push_back(char(check >> 8));

    bool sent = false;
    for (int i = 0; i < sendRetries && !sent; ++i) {
        if (!transport->Write(reinterpret_cast<const uint8_t *>(frame.data()), int(frame.size())))
            continue;
        // The wait for the acknowledgement starts only after the output queue is empty; otherwise
        // a long frame at a low speed could use up the byte time-out while it is still being sent.
        const int64_t start = nowMs();
        while (!transport->OutputEmpty()) {
            if (transport->abort || nowMs() - start > drainLimit())
                return kCommFailure;
            waitPumping(10);
        }
        const int ack = WaitAck();
        if (ack == kDone) {
            sent = true;
            break;
        }
        if (ack == kNakReceived)
            continue;
        if (last)
            break;
        // A middle block without a usable acknowledgement leads to a new bid. If that is
        // acknowledged, the block counts as delivered; if it is refused with NAK, the frame is
        // sent again while tries remain; silence ends the transmission.
        const int bid = Bid();
        if (bid == kCommFailure)
            return kCommFailure;
        if (bid == kDone)
            sent = true;
    }
    // EOT goes out however the tries above ended, which frees the line for the peer's own bid. For
    // a last block the result therefore tells only whether EOT was written.
    if (last) {
        for (int i = 0; i < sendRetries; ++i) {
            if (SendControl(EOT))
                return kDone;
        }
        return kCommFailure;
    }
    return sent ? kDone : kNotAcknowledged;
}

int CMotomanBSC2::SendHeadingFrame(const std::string &header, const std::string &text, uint8_t end,
                                   bool last)
{
    std::string frame;
    frame.push_back(char(SOH));
    frame += header;
    frame.push_back(char(STX));
    frame += text;
    frame.push_back(char(end));
    if (Bid() != kDone)
        return kBidRefused;
    return SendBlock(frame, last, false, 0);
}

int CMotomanBSC2::SendCommandMessage(const std::string &header, const std::string &text)
{
    // Each command is a transmission of its own, so both toggles start over here; SendFileHeader
    // leaves them as they are.
    sendToggle = '0';
    receiveToggle = '0';
    return SendHeadingFrame(header, text, ETX, true);
}

int CMotomanBSC2::SendFileHeader(const std::string &header, const std::string &text)
{
    return SendHeadingFrame(header, text, ETB, false);
}

int CMotomanBSC2::SendLastText(const std::string &text)
{
    std::string frame;
    frame.push_back(char(STX));
    frame += text;
    frame.push_back(char(ETX));
    return SendBlock(frame, true, false, 0);
}

int CMotomanBSC2::SendData(const uint8_t *bytes, int count, bool transparent, uint8_t end,
                           bool last)
{
    std::string frame;
    if (transparent) {
        frame.push_back(char(DLE));
        frame.push_back(char(STX));
        // The count goes low byte first, so 256 bytes are announced as 00 01. It lies before
        // dataStart and stays out of the block check.
        frame.push_back(char(count & 0xFF));
        frame.push_back(char((count >> 8) & 0xFF));
    } else {
        frame.push_back(char(STX));
    }
    const size_t dataStart = frame.size();
    frame.append(reinterpret_cast<const char *>(bytes), size_t(count));
    frame.push_back(char(end));
    return SendBlock(frame, last, true, dataStart);
}

int CMotomanBSC2::SendDataBlock(const uint8_t *bytes, int count, bool transparent)
{
    return SendData(bytes, count, transparent, ETB, false);
}

int CMotomanBSC2::SendLastDataBlock(const uint8_t *bytes, int count, bool transparent)
{
    return SendData(bytes, count, transparent, ETX, true);
}

int CMotomanBSC2::WaitBid()
{
    for (int i = 0; i < receiveRetries; ++i) {
        WaitInput(nowMs());
        if (transport->abort) {
            NoteNoAnswer();
            return kCommFailure;
        }
        int last = kNoByte;
        while (transport->HasInput()) {
            const int c = transport->ReadByte();
            if (c == kNoByte)
                break;
            if (foreignByte(c))
                transport->foreignAnswer = 1;
            // Input is drained and only the newest byte decides, so leftovers ahead of an ENQ do
            // no harm, while an ENQ with something behind it is not taken as a bid.
            last = c;
        }
        if (transport->abort)
            return kCommFailure;
        if (last == ENQ) {
            if (SendAck(1))
                return kDone;
        } else if (last >= 1 && last <= 127) {
            SendControl(NAK);
        }
    }
    NoteNoAnswer();
    // Kept apart from kCommFailure because ReceiveReplyLong goes on waiting after this result but
    // gives up on the other.
    return kNoAnswer;
}

int CMotomanBSC2::ReadStart(int &start)
{
    int others = 0;
    for (;;) {
        const int c = transport->ReadByte();
        if (c == kNoByte)
            return kReceiveFailure;
        if (c == SOH || c == STX || c == EOT) {
            start = c;
            return kDone;
        }
        if (c == ENQ && !transport->HasInput())
            SendAck(2); // the peer missed our acknowledgement: repeat it
        // Up to 32 stray bytes are skipped; the 33rd ends the search, and ReceiveBlock then asks
        // for a repeat with NAK.
        if (++others >= 33 || transport->abort)
            return kCommFailure;
    }
}

int CMotomanBSC2::ReceiveBlock(std::string &block, int capacity, bool acknowledge)
{
    int failures = 0;
    while (failures < receiveRetries) {
        block.clear();
        int start = 0;
        if (ReadStart(start) != kDone) {
            if (transport->abort)
                return kCommFailure;
            SendControl(NAK);
            ++failures;
            continue;
        }
        block.push_back(char(start));
        // The end of a transmission is handed up as a block holding just EOT, with kDone and no
        // acknowledgement, so a caller has to look at the first byte.
        if (start == EOT)
            return kDone;
        bool overrun = false;
        for (;;) {
            const int c = transport->ReadByte();
            // A byte missing inside a block ends the call without a retry and can leave a partial
            // block behind: test the result before using `block`.
            if (c == kNoByte)
                return kReceiveFailure;
            // Zero bytes are dropped from the text; they would add nothing to the sum.
            if (c == 0)
                continue;
            // A block longer than the caller's buffer is read to its end and
            // then refused like a bad one, so nothing is written past the buffer.
            if (int(block.size()) < capacity - 1)
                block.push_back(char(c));
            else
                overrun = true;
            if (c == ETX || c == ETB)
                break;
        }
        const int low = transport->ReadByte();
        if (low == kNoByte)
            return kReceiveFailure;
        const int high = transport->ReadByte();
        if (high == kNoByte)
            return kReceiveFailure;
        const uint16_t check =
            textBlockCheck(reinterpret_cast<const uint8_t *>(block.data()), block.size());
        if (!overrun && check == uint16_t(low | (high << 8))) {
            if (acknowledge)
                SendAck(0);
            return kDone;
        }
        SendControl(NAK);
        ++failures;
    }
    block.clear();
    return kCommFailure;
}

int CMotomanBSC2::ReceiveReply(std::string &block, int capacity)
{
    const int bid = WaitBid();
    if (bid != kDone)
        return bid;
    return ReceiveBlock(block, capacity, true);
}

int CMotomanBSC2::ReceiveReplyLong(std::string &block, int capacity)
{
    for (int i = 0; i < 10002; ++i) {
        const int bid = WaitBid();
        if (bid == kDone)
            return ReceiveBlock(block, capacity, true);
        if (bid == kCommFailure || transport->abort)
            return kCommFailure;
    }
    return kCommFailure;
}

int CMotomanBSC2::ReceiveNext(std::string &block, int capacity)
{
    // No WaitBid here: the peer still holds the line from the bid that ReceiveReply answered.
    return ReceiveBlock(block, capacity, true);
}

} // namespace tandrix
