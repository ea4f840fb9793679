#include "driver/ZR700.h"
