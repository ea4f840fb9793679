// The shared library's own translation unit: the exports themselves live in
// the driver's static library, pulled in whole by the link.
#include "driver/ZR700.h"
