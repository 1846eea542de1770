// The entry points of the serial monitor library.

#include "platform/MonitorExports.h"
#include "monitor/ui/MonitorEntries.h"

TALVESK_MONITOR_LIBRARY_ENTRIES(talvesk::monitor::kSerialVariant)
