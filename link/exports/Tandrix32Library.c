/* The shared library's own translation unit: the exports live in the link's
   static library, pulled in whole by the link step. */
#include "link/Tandrix32.h"
