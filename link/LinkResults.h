#pragma once
// Result codes of the link library, one group per kind of call. The command
// exports hand the first group to their caller unchanged (16 bits on the way
// out), so its values are part of the exported interface and never change.
// Several names share a value where one number means different things to
// different calls; the name says which meaning a call uses.

namespace tandrix {

// Commands: what the command exports return. Positive numbers other than the
// local refusals below are the controller's own error numbers.
constexpr int kDone = 0;             // carried out; the controller raised no error
constexpr int kCommFailure = -1;     // the request was not sent, or no usable answer came
constexpr int kReceiveFailure = -2;  // the answer broke off, or ran on past every bound
constexpr int kBadAckCharacter = -3; // serial: an acknowledgement with neither '0' nor '1'
constexpr int kBusy = -16;           // another transaction runs on this link; nothing sent
constexpr int kGaveWay = -17;        // asked to give way before its request went out; nothing
                                     // was asked of the controller
constexpr int kBadHandle = -1000;    // the handle names no open link
constexpr int kJobWaitFailure = -2;  // job wait: no answer, or no number in it

// Local refusals and the serial line's own outcomes.
constexpr int kNoJobSelected = 1;   // start or delete before a job was selected
constexpr int kNoAnswer = 1;        // serial: the controller never bid to answer;
                                    // or a status answer without a number
constexpr int kNotAcknowledged = 1; // serial: a block the controller never acknowledged
constexpr int kNotDownloaded = 1;   // download: no name, not a download type, no such
                                    // file, the line closed, or the transfer broke off
constexpr int kNotAJobName = 2;     // select: not a job file (.JBI, .JBR, .DAT)
constexpr int kFileRefused = 2;     // download: the file cannot be sized, or is a
                                    // binary job the Ethernet server does not take
constexpr int kBidRefused = 4;      // serial: the controller would not take the line
constexpr int kNakReceived = 21;    // serial: a bid or block refused (the NAK code)

// Answers of the yes-or-no questions (remote mode, servo power); a failure
// is a negative command result.
constexpr int kYes = 1;
constexpr int kNo = 0;

// Set-up exports (BscOpen, BscClose, BscSetCom, BscSetEServer, BscSetEther,
// BscConnect, BscDisConnect).
constexpr int kSetUpDone = 1;
constexpr int kSetUpNotDone = 0;  // refused, not this transport's call, or nothing to do
constexpr int kSetUpFailure = -1; // no link could be made or found; or the call threw

// Transport objects: opening, closing, writing and reading a port or socket.
// BscConnect and BscDisConnect pass these through.
constexpr int kTransportDone = 1;
constexpr int kTransportFailed = 0;
constexpr int kNoByte = -1;        // no byte within the byte time-out, or the link aborted
constexpr int kSocketReady = 1;    // the socket can be read or written
constexpr int kSocketFailure = -1; // closed, timed out or refused (else a byte count)
constexpr int kNoErrorNumber = -1; // an "ERROR" answer without a number after it

// The guard that keeps one transaction at a time on a link (or kBusy).
constexpr int kEntered = 0;
constexpr int kGuardTimeout = 1; // the guard's lock was not obtained within its limit

// The handle table.
constexpr int kNoFreeSlot = -1;

// The kind of a serial answer: the second number of its block header.
constexpr int kStatusReply = 0;  // "90,000": a status number
constexpr int kDataReply = 1;    // "90,001": data fields
constexpr int kNoReplyKind = -1; // the header carries no number there

} // namespace tandrix
