#pragma once
// TCP client of the controller's Ethernet server: one connection per request.
#include "link/MotomanPacket.h"

#include <string>

namespace tandrix {

class CMotomanEServer final : public CMotomanPacket
{
public:
    CMotomanEServer();
    ~CMotomanEServer() override;

    int Open() override;
    int Reopen() override;
    int CloseChecked() override;
    int Close() override;
    int SetDefaults() override;
    void Release() override;

    // Request operations; replies are shaped like a serial data frame:
    // SOH, "90,001", STX, then the server's text.
    int CommandRequest(const std::string &text);
    int StatusRequest(const std::string &text, int size, std::string &reply);
    int IoReadRequest(const std::string &text, int size, std::string &reply);
    int IoWriteRequest(const std::string &text);
    int FilePut(const std::string &folder, const std::string &fileName);

    // The limit of every socket wait. [ms]
    int waitLimitMs() const;
    std::string peerName() const override;

    int socketFd = -1;
    int waitSeconds = 10;     // [s]
    int waitMicroseconds = 0; // [us]
    short keepAlive = 1;
    int persistent = 0;
    uint16_t port = 80;
    std::string address; // dotted IPv4, at most 31 characters
    int abortiveClose = 1;
    // Set from inside a pump of the request under way: a request whose command
    // has not gone out yet (its connection is still being made) ends without
    // it, with kGaveWay; one whose command went out runs to its end.
    int giveWay = 0;

private:
    // Where a read of an answer ends.
    enum class ReplyEnd {
        Segment,  // what one receive brings: a data reply collects its own pieces
        LineFeed, // an acknowledgement line, up to its line feed
        Line,     // a reply line, up to its carriage return (with a line feed
                  // right after it, when that came too) or its line feed
    };

    int OpenSocket();
    int CloseSocket();
    int SendConnect();
    int Exchange(const std::string &text, std::string &reply, ReplyEnd end);
    int Receive(std::string &reply);
    int SendOnly(const std::string &text);
    int WaitReady(bool forWrite, int limitMs);
    // poll() within limitMs, pumping the host while it lasts: 1 ready,
    // 0 time-out, -1 failed or the link closed meanwhile.
    int PollPumping(int fd, short events, short *revents, int limitMs);
    int SendAll(const std::string &text);
    int ReceiveInto(std::string &reply, ReplyEnd end);
    int DataRequest(const std::string &header, const std::string *data, int size,
                    std::string &reply, bool ioRead);

    // Bytes that came after the line an answer was read to; a server may send
    // the header's answer and the data in one segment.
    std::string m_pending;
    // Closes so far, and their count when the request's socket opened.
    int m_closes = 0;
    int m_closesAtOpen = 0;
};

} // namespace tandrix
