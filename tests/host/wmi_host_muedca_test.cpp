/*
 * The MU EDCA parameters event as the host reads and prints it, and the
 * malformed forms it refuses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_muedca.h"

namespace {

std::vector<uint8_t> words(std::initializer_list<uint32_t> w)
{
    std::vector<uint8_t> b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(x >> (8 * i)));
    return b;
}

TEST(WmiHostMuEdca, TheEventPrintsEachFieldPerAc)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_MUEDCA_PARAMS;
    e.payload = words({0x032A0044u, 1, 0, 0, 0, 0, 9, 9, 5, 5, 10, 10, 7, 7, 255, 255, 255, 255});
    EXPECT_EQ(host::wmi_muedca_event_detail(e),
              "mu edca pdev 1: aifsn 0 0 0 0 ecwmin 9 9 5 5 ecwmax 10 10 7 7 timer 255 255 255 255");
    e.id = 0x4D001;
    EXPECT_EQ(host::wmi_muedca_event_detail(e), "");
}

TEST(WmiHostMuEdca, MalformedEventsAreNamed)
{
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        words({0x032A0040u, 1, 0, 0, 0, 0, 9, 9, 5, 5, 10, 10, 7, 7, 255, 255, 255}),      /* 64 bytes */
        words({0x032B0044u, 1, 0, 0, 0, 0, 9, 9, 5, 5, 10, 10, 7, 7, 255, 255, 255, 255}), /* another tag */
        words({0x032A0044u, 1, 0, 0, 0, 0, 9, 9, 5, 5, 10, 10, 7, 7, 255, 255, 255}),      /* cut short */
    };
    for (const auto &b : bad) {
        host::wmi_event e;
        e.id = host::WMI_HOST_EVT_MUEDCA_PARAMS;
        e.payload = b;
        EXPECT_EQ(host::wmi_muedca_event_detail(e).rfind("mu edca: malformed: ", 0), 0u) << b.size();
    }
}

}  // namespace
