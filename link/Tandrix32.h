#pragma once
/* Exports of the controller link library.

   A caller opens a link (BscOpen), configures its transport (BscSetCom for the
   serial line, BscSetEServer for the controller's Ethernet server), connects,
   runs commands one at a time and finally disconnects and closes it. Every
   export returns a 16-bit result; see each group below.

   Common results of the commands: 0 done, -1 communication failure, -2 receive
   failure, -16 another transaction runs on this link (nothing was sent), -17
   the request gave way (BscGiveWay) before it went out, -1000 the handle names no open link; positive values are local refusals or
   the controller's own error numbers.

   Out-arrays are bounded: the pulse and variable reads store at most
   TANDRIX_MAX_VALUES doubles, BscReadIO2 at most `count` shorts, and the alarm
   texts at most TANDRIX_ALARM_TEXT_SIZE bytes including the final NUL.

   Where the peers are: the Ethernet server listens on TCP port 80 unless the
   environment variable TANDRIX_PORT names another port; serial port n is the
   device named by TANDRIX_COM<n>, else /dev/ttyS<n-1>. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TANDRIX_API __attribute__((visibility("default")))
#else
#define TANDRIX_API
#endif

#define TANDRIX_MAX_VALUES 15
#define TANDRIX_ALARM_TEXT_SIZE 129

/* Open types of BscOpen. */
#define TANDRIX_OPEN_SERIAL 1
#define TANDRIX_OPEN_ESERVER 256

/* Handles and set-up. */
TANDRIX_API short BscOpen(const char *folder, short openType);
TANDRIX_API short BscClose(short handle);
TANDRIX_API short BscSetCom(short handle, short port, int32_t baudRate, short parity,
                            short dataBits, short stopBits);
TANDRIX_API short BscSetEServer(short handle, const char *address);
TANDRIX_API short BscSetEther(short handle, const char *address, short mode, void *window);
TANDRIX_API short BscConnect(short handle);
TANDRIX_API short BscDisConnect(short handle);

/* Status. */
TANDRIX_API short BscGetStatus(short handle, short *status1, short *status2);
TANDRIX_API short BscIsRemoteMode(short handle);
TANDRIX_API short BscIsServo(short handle);

/* Jobs. */
TANDRIX_API short BscSelectJob(short handle, const char *jobName);
TANDRIX_API short BscStartJob(short handle);
TANDRIX_API short BscDeleteJob(short handle);
TANDRIX_API short BscJobWait(short handle, short time);
TANDRIX_API short BscIsJobName(short handle, char *name, short size);

/* Servo, hold, cancel and reset. */
TANDRIX_API short BscHoldOn(short handle);
TANDRIX_API short BscHoldOff(short handle);
TANDRIX_API short BscCancel(short handle);
TANDRIX_API short BscReset(short handle);
TANDRIX_API short BscServoOn(short handle);
TANDRIX_API short BscServoOff(short handle);

/* Positions and variables. values/pulses hold TANDRIX_MAX_VALUES doubles;
   BscPMovj reads 12 pulses. */
TANDRIX_API short BscGetPulsePos(short handle, double *pulses);
TANDRIX_API short BscGetVarData(short handle, short type, short number, double *values);
TANDRIX_API short BscPutVarData(short handle, short type, short number, double *values);
TANDRIX_API short BscPMovj(short handle, double speed, short tool, double *pulses);

/* I/O and alarms. text holds TANDRIX_ALARM_TEXT_SIZE bytes. */
TANDRIX_API short BscReadIO2(short handle, int32_t address, short count, short *values);
TANDRIX_API short BscGetError2(short handle);
TANDRIX_API short BscReadAlarmS(short handle, short *subCode, char *text);
TANDRIX_API short BscGetFirstAlarmS(short handle, short *subCode, char *text);

/* Sends a file from the link's folder to the controller. */
TANDRIX_API short BscDownLoad(short handle, const char *fileName);

/* Host services.
   The serial transport's waits call the pump hook about every millisecond so
   that a GUI host can dispatch its events; the hook may call back into the
   library (a second transaction on the same link then answers -16). No hook is
   registered by default. The Ethernet-server transport calls it every 10 ms
   once a socket wait has lasted 100 ms. */
typedef void (*TandrixPumpHook)(void *context);
TANDRIX_API void Tandrix32SetPumpHook(TandrixPumpHook hook, void *context);
/* From inside the pump hook: the Ethernet-server request under way on the
   link ends with -17, having asked the controller nothing, when its command
   has not gone out yet (its connection is still being made); one whose
   command went out, and every serial request, runs to its end. 0, or -1000. */
TANDRIX_API short BscGiveWay(short handle);
/* After a failed request or connect: 1 when the peer answered it with bytes
   that are no answer of the controller's protocol (it is no controller), and
   peer receives "address:port" or the serial device, cut to size; else 0, or
   -1000. */
TANDRIX_API short BscForeignAnswer(short handle, char *peer, short size);
/* After a failed request or connect: 1 when the link knows why, and text
   receives the cause in words that name the peer ("no connection to
   127.0.0.1:80 (connection refused)", "no answer from /dev/ttyS0 within
   10 s"), cut to size; else 0, or -1000. */
TANDRIX_API short BscLinkFailure(short handle, char *text, short size);

/* Test seam: shortens the byte time-out (default 10000 ms), the socket wait
   (default 10000 ms) and the output-drain limit (default 30000 ms) of every
   link. A value of 0 restores that default. */
TANDRIX_API void Tandrix32SetTestTimeouts(int32_t byteTimeoutMs, int32_t socketWaitMs,
                                          int32_t drainTimeoutMs);

#ifdef __cplusplus
}
#endif
