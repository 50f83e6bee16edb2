// The pdev counters (0x1D00F) and the vdev summary (0x1D010) that follow a
// statistics report: each decoder on the image's bytes, on events cut short
// or of another layout, and the lines wlanhost prints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_stats.h"

namespace {

using bytes = std::vector<uint8_t>;

// Low byte first, as the events arrive. The first word of a TLV reads as tag and value length:
// 0x01130014 is tag 0x113 with 0x14 = 20 bytes.
bytes words(std::initializer_list<uint32_t> w)
{
    bytes b;
    for (uint32_t x : w)
        for (int i = 0; i < 4; i++)
            b.push_back(static_cast<uint8_t>(x >> (8 * i)));
    return b;
}

// The id alone selects which of the two decoders reads the bytes; a refused event comes back as a
// line too, with its reason.
std::string line(uint32_t id, const bytes &b)
{
    host::wmi_event e;
    e.id = id;
    e.payload = b;
    return host::wmi_stats_event_detail(e);
}

TEST(WmiHostStatsEvents, ThePdevCountersAndTheVdevSummaryDecode)
{
    using namespace host;
    // Five counters of 4 bytes make the 20 in the header. The line prints them in decimal, so
    // 0x1234 shows as 4660.
    const bytes counters = words({0x01130014, 7, 0xFF, 3, 0x1234, 0xFFFF});
    wmi_pdev_counters c;
    std::string why;
    ASSERT_TRUE(wmi_pdev_counters_decode(counters.data(), counters.size(), c, &why)) << why;
    EXPECT_EQ(c.c[0], 7u);
    EXPECT_EQ(c.c[3], 0x1234u);
    EXPECT_EQ(c.c[4], 0xFFFFu);
    EXPECT_EQ(line(WMI_HOST_EVT_STATS_EXT, counters), "pdev counters: 7 255 3 4660 65535");

    // Two vdev records {vdev id, busy average, three words} of 24 bytes.
    const bytes summary = words({0x01530004, 2, 0x00120030, 0x01540014, 0, 40, 0, 0, 0, 0x01540014, 3, 41, 0, 0, 0});
    // The array's length 0x30 = 48 covers two records of 4 + 20 bytes, which must agree with the
    // count of 2 in the fixed part.
    wmi_vdev_summary v;
    ASSERT_TRUE(wmi_vdev_summary_decode(summary.data(), summary.size(), v, &why)) << why;
    ASSERT_EQ(v.recs.size(), 2u);
    EXPECT_EQ(v.recs[1].vdev_id, 3u);
    EXPECT_EQ(v.recs[1].busy, 41u);
    EXPECT_EQ(line(WMI_HOST_EVT_CONGESTION, summary), "vdev summary: 2 vdevs; vdev 0 busy 40; vdev 3 busy 41");
    // No vdevs is a valid summary as long as the empty array is present. v still holds the two
    // records decoded above, so this also shows that a decode starts by dropping old ones.
    const bytes none = words({0x01530004, 0, 0x00120000});
    ASSERT_TRUE(wmi_vdev_summary_decode(none.data(), none.size(), v, &why)) << why;
    EXPECT_TRUE(v.recs.empty());
}

TEST(WmiHostStatsEvents, MalformedEventsAreRefusedWithTheirReason)
{
    using namespace host;
    // Each case breaks one check. Twenty zero bytes fail on the tag, as the header reads as 0. A
    // count of 2 over an array of 0x18 = 24 bytes finds one record. A record of 16 bytes is whole
    // in itself, yet lacks the last word of the 20 needed.
    const struct {
        const char *what;
        uint32_t id;
        bytes b;
        // Only a part of the printed line, so a case can pin the reason without its full wording.
        const char *line;
    } cases[] = {
        {"counters one word short", 0x1D00F, words({0x01130010, 1, 2, 3, 4}), "pdev counters: malformed: counters: 16"},
        {"counters cut", 0x1D00F, bytes(20, 0), "pdev counters: malformed: counters: tag 0x0 where 0x113"},
        {"counters of another tag", 0x1D00F, words({0x01140014, 1, 2, 3, 4, 5}), "where 0x113 belongs"},
        {"summary counting more records than it has",
         0x1D010,
         words({0x01530004, 2, 0x00120018, 0x01540014, 0, 40, 0, 0, 0}),
         "vdev summary: malformed: 2 vdevs counted, 1 records"},
        {"summary record too small",
         0x1D010,
         words({0x01530004, 1, 0x00120014, 0x01540010, 0, 40, 0, 0}),
         "vdev summary: malformed: vdev records: record 0: 16 bytes, 20 needed"},
        {"summary record of another tag",
         0x1D010,
         words({0x01530004, 1, 0x00120018, 0x01550014, 0, 40, 0, 0, 0}),
         "record 0: tag 0x155 where 0x154 belongs"},
        {"summary without its array",
         0x1D010,
         words({0x01530004, 1}),
         "vdev summary: malformed: vdev records: missing"},
        {"summary array running past the end",
         0x1D010,
         words({0x01530004, 1, 0x00120018, 0x01540014, 0}),
         "run past the end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(line(c.id, c.b).find(c.line), std::string::npos) << line(c.id, c.b);
    }
}

}  // namespace
