#pragma once
#include <cstdint>

// Run figures of the city's zones, read by the end-of-run report.
class ZoneStats {
public:
    // Zones whose entry action ran (a panel opened, a kick, a hint), counted since the process started.
    static int64_t zonesOpened();
    static void countOpened();
};
