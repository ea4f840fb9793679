#pragma once
// The USB controller link as the motion object and its tick see it: the
// controller link and the tick's set-point queue. While the driver is not
// on-line with the USB controller both behave as if no controller were
// attached.
class ControllerLink;
class TickPeers;

namespace driver::bridge {

ControllerLink &UsbControllerLink();
TickPeers &UsbTickPeers();
// 1 while the driver runs the USB controller: a controller type other than
// 100, mode 1 and the link's thread started.
bool UsbLinkActive();

} // namespace driver::bridge
