#pragma once
// The table of transport operations. The command layer runs every transaction
// through its link's table and never asks which transport it has. A transport
// is a source file that fills one table, plus its row in transportForOpenType.
// Opening, closing and the byte stream are the transport object's own
// (CMotomanPacket).
#include <memory>
#include <string>

namespace tandrix {

class CMotomanBSC;
class CMotomanPacket;

// What a transaction asks of the controller; each transport gives it its own
// wire form (a block header on the serial line, a request on the server).
enum class Request {
    Command, // a controller command or status question
    IoRead,
    IoWrite,
};

struct TransportOps
{
    int openType; // BscOpen's type that selects this transport

    // A new transport object with its defaults, not yet open.
    std::unique_ptr<CMotomanPacket> (*create)();

    // One command on an open link, inside the link's transaction guard: the
    // controller's number, or a failure.
    int (*command)(CMotomanBSC &link, Request request, const std::string &text);

    // One request answered with data, likewise. `reply` receives the answer
    // shaped like a serial data frame (SOH, header, STX, text), at most `size`
    // - 1 bytes; `longWait` lets the controller take long to begin it.
    int (*query)(CMotomanBSC &link, Request request, const std::string &text, std::string &reply,
                 int size, bool longWait);

    // Sends the file folder + fileName, inside the guard; the link may be
    // closed (each transport has its own answer to that).
    int (*download)(CMotomanBSC &link, const std::string &folder, const std::string &fileName);
};

extern const TransportOps kSerialTransport;
extern const TransportOps kEServerTransport;

// The whole of a file to download: kDone, kNotDownloaded when there is no
// such file, kFileRefused when it is no regular file or cannot be read to
// its end. Nothing of a file that fails here may reach the controller, which
// would take what came for the whole file.
int readDownloadFile(const std::string &path, std::string &bytes);

// The transport an open type names, or null.
const TransportOps *transportForOpenType(int openType);

} // namespace tandrix
