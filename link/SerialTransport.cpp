// The serial line's transport operations: every request goes as one heading
// block in basic-mode block transmission, and the answer comes back in blocks
// ended by the controller's EOT.
#include "link/CommandText.h"
#include "link/FileTypeTable.h"
#include "link/LinkResults.h"
#include "link/LinkTransport.h"
#include "link/MotomanBSC.h"
#include "link/MotomanComX.h"
#include "link/Tandrix32.h"

#include <algorithm>
#include <cstdio>

namespace tandrix {

using namespace ctl;

namespace {

// The block header each request goes under.
const char *headerOf(Request request)
{
    // Command leaves the switch and shares the return below it, so a value outside the enumeration
    // would also go out under "01,000".
    switch (request) {
    case Request::IoRead:
        return "04,051";
    case Request::IoWrite:
        return "04,001";
    case Request::Command:
        break;
    }
    return "01,000";
}

// download() compares the file type's header with this to decide whether zero bytes stay in the
// data.
const char kBinaryJobHeader[] = "02,003";

std::unique_ptr<CMotomanPacket> create() { return std::make_unique<CMotomanComX>(); }

// Sends the request, takes one answer block and then insists on the closing EOT. A status or data
// reply yields the number in its text; any other kind counts as kDone. lastError changes only when
// the whole exchange succeeded.
int command(CMotomanBSC &link, Request request, const std::string &text)
{
    if (link.SendCommandMessage(headerOf(request), text) != kDone)
        return kCommFailure;
    std::string block;
    if (link.ReceiveReply(block, kReplySize) != kDone || block.empty() || uint8_t(block[0]) == EOT)
        return kCommFailure;
    const int kind = replyKind(block);
    const int result =
        kind == kStatusReply || kind == kDataReply ? int(fieldInteger(replyText(block))) : kDone;
    std::string end;
    if (link.ReceiveNext(end, kReplySize) != kDone || end.empty() || uint8_t(end[0]) != EOT)
        return kCommFailure;
    link.lastError = short(result);
    return result;
}

// Collects an answer of several blocks into one reply: the first block keeps its header, later
// ones add only the text after their STX. longWait affects the wait for the first block alone.
int query(CMotomanBSC &link, Request request, const std::string &text, std::string &reply, int size,
          bool longWait)
{
    int r = link.SendCommandMessage(headerOf(request), text);
    if (r != kDone)
        return r;
    std::string block;
    r = longWait ? link.ReceiveReplyLong(block, size) : link.ReceiveReply(block, size);
    if (r != kDone)
        return r;
    // An answer without a block is a success here, unlike in command(); reply and lastError stay
    // as they were.
    if (block.empty() || uint8_t(block[0]) == EOT)
        return kDone;
    reply = block.substr(0, block.find_first_of("\x03\x17"));
    int last = kDone;
    for (;;) {
        last = link.ReceiveNext(block, size);
        if (last != kDone || block.empty() || uint8_t(block[0]) == EOT)
            break;
        const size_t stx = block.find(char(STX));
        const size_t end = block.find_first_of("\x03\x17");
        if (stx == std::string::npos || end == std::string::npos || end < stx)
            continue;
        // Frames are appended only while they fit; later ones are still read
        // to the closing EOT so the line stays in step.
        const size_t room = size_t(size - 1) - std::min(reply.size(), size_t(size - 1));
        // With size 256 and 250 bytes held, room is 5, so a 20-byte text adds 5. The inner min
        // keeps the unsigned subtraction from wrapping when the first block was already longer
        // than size - 1.
        reply.append(block, stx + 1, std::min(end - stx - 1, room));
    }
    link.lastError = short(last);
    return last;
}

int download(CMotomanBSC &link, const std::string &folder, const std::string &name)
{
    if (!link.transport->isOpen)
        return kNotDownloaded;
    std::string content;
    if (const int read = readDownloadFile(folder + name, content); read != kDone)
        return read;
    const long size = long(content.size());

    const FileTypeRow *row = findFileType(name);
    const FileTypeRow &type = fileTypeOrDefault(name);
    std::string nameText = withoutFolder(name);
    // A listed type loses its extension, a name without a row is cut at its first blank; with
    // neither found, the whole name goes.
    nameText = nameText.substr(0, nameText.find(row ? '.' : ' ')) + "\r";
    if (link.SendFileHeader(type.downloadHeader, nameText) != kDone)
        return kNotDownloaded;
    const bool binary = type.downloadHeader == std::string(kBinaryJobHeader);
    long total = 0;
    int result = kDone;
    bool ended = false;
    for (size_t at = 0; at < content.size(); at += 256) {
        const size_t got = std::min<size_t>(256, content.size() - at);
        uint8_t chunk[256];
        int count = 0;
        for (size_t i = 0; i < got; ++i) {
            const uint8_t byte = uint8_t(content[at + i]);
            if (byte != 0 || binary)
                chunk[count++] = byte;
        }
        // Counts bytes sent, not read. 300 bytes without zeros go as 256 and a last block of 44;
        // with one zero dropped, total stops at 299 and both go as ordinary blocks.
        total += count;
        if (total >= size) {
            result = link.SendLastDataBlock(chunk, count, binary);
            ended = true;
            break;
        }
        result = link.SendDataBlock(chunk, count, binary);
        if (result != kDone) {
            // Keeps the closing text below from being sent after a failed block.
            ended = true;
            break;
        }
    }
    // Reached when dropped zeros kept total below size, or when the file is empty and the loop
    // never ran.
    if (!ended)
        result = link.SendLastText(" ");
    if (result != kDone)
        return result;

    link.RestartSendToggle();
    std::string block;
    if (link.ReceiveReply(block, kReplySize) != kDone || block.empty() || uint8_t(block[0]) == EOT)
        return kNotDownloaded;
    const std::string text = replyText(block);
    result = int(fieldInteger(text.substr(0, text.find('\r'))));
    std::string end;
    // The controller's number counts only once its EOT has arrived.
    if (link.ReceiveNext(end, kReplySize) != kDone || end.empty() || uint8_t(end[0]) != EOT)
        return kNotDownloaded;
    return result;
}

} // namespace

// The initialisers are positional, so their order must follow the members of TransportOps.
const TransportOps kSerialTransport = {
    TANDRIX_OPEN_SERIAL, create, command, query, download,
};

} // namespace tandrix
