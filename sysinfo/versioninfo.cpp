#include "sysinfo/versioninfo.h"
