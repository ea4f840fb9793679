#include "link/Tandrix32.h"
