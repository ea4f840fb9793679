// The Ethernet server's transport operations: each request is one request of
// the server's own protocol, on a connection of its own.
#include "link/LinkResults.h"
#include "link/LinkTransport.h"
#include "link/MotomanBSC.h"
#include "link/MotomanEServer.h"
#include "link/Tandrix32.h"

namespace tandrix {
namespace {

std::unique_ptr<CMotomanPacket> create()
{
    auto server = std::make_unique<CMotomanEServer>();
    server->abortiveClose = 1;
    return server;
}

// The link's server: this table is only paired with what its create() made.
CMotomanEServer *serverOf(CMotomanBSC &link)
{
    return dynamic_cast<CMotomanEServer *>(link.transport.get());
}

int command(CMotomanBSC &link, Request request, const std::string &text)
{
    CMotomanEServer *server = serverOf(link);
    if (!server)
        return kCommFailure;
    const int result =
        request == Request::IoWrite ? server->IoWriteRequest(text) : server->CommandRequest(text);
    link.lastError = short(result);
    return result;
}

int query(CMotomanBSC &link, Request request, const std::string &text, std::string &reply, int size,
          bool)
{
    CMotomanEServer *server = serverOf(link);
    if (!server)
        return kCommFailure;
    return request == Request::IoRead ? server->IoReadRequest(text, size, reply)
                                      : server->StatusRequest(text, size, reply);
}

// Unlike the serial line, a server link need not be connected: every request
// makes its own connection.
int download(CMotomanBSC &link, const std::string &folder, const std::string &fileName)
{
    CMotomanEServer *server = serverOf(link);
    if (!server)
        return kCommFailure;
    return server->FilePut(folder, fileName);
}

} // namespace

const TransportOps kEServerTransport = {
    TANDRIX_OPEN_ESERVER, create, command, query, download,
};

} // namespace tandrix
