// The line wlanhost prints of a ranging event (0x27004), from the event's
// bytes as the image sends them: the head's sub-type, request, status,
// last flag and fragment word; an error report's pmac and wait; the peer
// TLV's address, report and frame types and the marks of an FTM session's
// last FTM; and each frame record's four
// times with their round trip.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/wmi_host.h"
#include "host/wmi_host_rtt.h"

namespace {

std::vector<uint8_t> le_words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(w >> (8 * i)));
    return b;
}

std::string line_of(const std::vector<uint8_t> &payload)
{
    host::wmi_event e;
    e.id = host::WMI_HOST_EVT_RTT_OEM;
    e.payload = payload;
    return host::wmi_rtt_event_detail(e);
}

TEST(WmiHostRttLine, AnErrorReportPrintsItsReasonPmacAndWait)
{
    /* Reason 29 for request 0x102, last; pmac 0, a wait of 250000 us; the
     * peer 02:0a:f5:10:20:40, report type 1, frame type 1. */
    const std::vector<uint8_t> b = le_words(
        {0x0011002C, 0x00210018, 5, 0x011D0102, 0, 0, 250000, 0x00290014, 1u | 1u << 10, 0x10f50a02, 0x4020, 0});
    EXPECT_EQ(line_of(b),
              "rtt: sub 5 req 258 status 29 last 1 frag 0 more 0 len 0 token 0 pmac 0 wait 250000 peer "
              "02:0a:f5:10:20:40 report 1 frame 1");
}

TEST(WmiHostRttLine, AnFtmPeersMarksOfItsLastFtmFollowItsTypes)
{
    /* Error 12 of request 1 from 02:0a:f5:10:20:40, report type 1, frame
     * type 2 (FTM), with the peer TLV's marks of the session's last FTM:
     * bit 15 a capture error, 16 a follow-up token mismatch, 18 the
     * session's end, 19 a restart; the other bits mark nothing. */
    struct row {
        uint32_t bits;
        std::string marks;
    };
    const row rows[] = {
        {0, ""},
        {1u << 15, " ftm capture-error"},
        {1u << 16, " ftm token-mismatch"},
        {1u << 18, " ftm session-ended"},
        {1u << 19, " ftm sequence-restart"},
        {1u << 16 | 1u << 18, " ftm token-mismatch,session-ended"},
        {1u << 15 | 1u << 16 | 1u << 18 | 1u << 19, " ftm capture-error,token-mismatch,session-ended,sequence-restart"},
        {1u << 14 | 1u << 17 | 1u << 20, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.bits);
        const std::vector<uint8_t> b = le_words({0x0011002C,
                                                 0x00210018,
                                                 5,
                                                 0x010C0001,
                                                 0,
                                                 0,
                                                 0xFFFFFFFF,
                                                 0x00290014,
                                                 1u | 2u << 10 | r.bits,
                                                 0x10f50a02,
                                                 0x4020,
                                                 0});
        EXPECT_EQ(line_of(b),
                  "rtt: sub 5 req 1 status 12 last 1 frag 0 more 0 len 0 token 0 pmac 0 wait -1 peer "
                  "02:0a:f5:10:20:40 report 1 frame 2" +
                      r.marks);
    }
}

TEST(WmiHostRttLine, AReportPrintsItsFrameRecordsAndAFragmentOnlyItsHead)
{
    /* One frame record: t1 = 0x1:00000010, t2 = 0x2:00000020, t3 - t2 =
     * 1000, t4 - t1 = 77200 (ps), an RSSI of -40 dBm on chain 0 and -42
     * on chain 1 (128: no other chain).  A fragment's records are read only once
     * the host has joined the fragments. */
    const uint64_t t1 = 0x100000010ull, t2 = 0x200000020ull;
    const std::string times = " frame t1 " + std::to_string(t1) + " t2 " + std::to_string(t2) + " t3 " +
                              std::to_string(t2 + 1000) + " t4 " + std::to_string(t1 + 77200) +
                              " rtt 76200 ps rssi -40/-42";
    struct row {
        uint32_t frag_word; /* more, index, payload length, token */
        std::string want;
    };
    const row rows[] = {
        {64u << 6 | 5u << 18, "rtt: sub 4 req 7 status 19 last 0 frag 0 more 0 len 64 token 5" + times},
        {1u | 2u << 1 | 64u << 6 | 5u << 18, "rtt: sub 4 req 7 status 19 last 0 frag 2 more 1 len 64 token 5"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.frag_word);
        std::vector<uint8_t> b = le_words({0x00110058, 0x00210018, 4, 0x00130007, r.frag_word, 255, 0xFFFFFFFF});
        const std::vector<uint8_t> rec =
            le_words({0x002B0040, 0x80803A3C, 1, 0x10, 2, 0x20, 1000, 77200, 0, 0, 0, 0, 0, 0, 0, 0});
        b.insert(b.end(), rec.begin(), rec.end());
        EXPECT_EQ(line_of(b), r.want);
    }
}

}  // namespace
