#pragma once
// A logout's or a shutdown's request to end the program (SIGTERM, SIGHUP),
// turned into a call from the event loop of the GUI thread.
#include <functional>

namespace platform {

// From now on SIGTERM and SIGHUP call onRequest from the calling thread's
// event loop, once per signal, instead of ending the process at once. A
// second call replaces the handler; an empty one ends the process again.
void OnTerminationRequest(std::function<void()> onRequest);

} // namespace platform
