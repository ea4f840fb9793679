#pragma once
// Public interface of the controller driver library.
