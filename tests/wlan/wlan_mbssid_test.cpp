/*
 * Multiple BSSID elements as a station reads them: the profile index of a
 * BSSID, the match of a received beacon against a wanted BSSID or SSID
 * (with the failure codes of the log), the set's Max BSSID Indicator and
 * the fetch of one profile's element, over beacons built from the
 * standard's layout (tests/support/mbssid_frames.h), malformed ones
 * included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/mbssid_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wlan/offload/wlan_mbssid.h"

namespace mbssid_rx_test {

using test_mbssid::beacon;
using test_mbssid::bytes;
using test_mbssid::element;
using test_mbssid::frame;
using test_mbssid::mac;
using test_mbssid::mbssid_element;
using test_mbssid::profile;
using test_mbssid::profile_elements;
using test_mbssid::ssid_element;
using wlan_test::logs_since;

// Feeds hand-built beacons to the four multiple-BSSID readers and compares their results and log
// records with tables of cases. The transmitter address ends in 0x05, and wanted BSSIDs differ
// from it mostly in the last byte, so expected indexes can be worked out by hand: with indicator
// 3, 0x06 is index 1 and 0x07 is index 2. Frames are built whole and then altered byte by byte
// where a malformed one is needed. Each table loop marks the log before its call, so that only
// that call's records are counted.
const mac kTa{{0x02, 0x11, 0x22, 0x33, 0x44, 0x05}};

mac with_last(uint8_t last)
{
    mac m = kTa;
    m.b[5] = last;
    return m;
}

const char *const kMatchFail = "MBSSID_IS_BSSID_MATCHED fail, len:%d err_code:%d (5:invalid_idx, 6:invalid_prof_id)";

/* Profiles with indexes 1 and 2 in one element with indicator n. */
bytes two_profile_beacon(uint8_t n = 3)
{
    return beacon(
        kTa,
        "tx",
        {mbssid_element(n, {profile(profile_elements(1, "one", 1, 0)), profile(profile_elements(2, "two", 2, 1))})});
}

struct idx_case {
    const char *name;
    uint32_t n;
    mac tx, want;
    uint32_t idx;
};

TEST(WlanMbssidRx, BssidIndexFollowsTheLowBitsAndRefusesOtherSets)
{
    mac upper = with_last(0x07);
    // Without this flip the address would have index 2; the last byte alone must not decide.
    upper.b[2] ^= 0x01;
    // The index is the wanted last byte minus the transmitter's, modulo 2 to the indicator. With
    // indicator 3, 0x07 - 0x05 gives 2, and 0x03 - 0x05 is -2, which wraps to 6. With indicator 8,
    // 0x04 - 0x05 wraps to 255. Bits above the indicator must agree: 0x0D and 0x05 share their low
    // three bits but differ in bit 3. Index 0 stands both for the transmitter itself and for no
    // valid index, so callers cannot tell these two apart by the result.
    const idx_case cases[] = {
        {"above", 3, kTa, with_last(0x07), 2},
        {"wraps below", 3, kTa, with_last(0x03), 6},
        {"upper address bits differ", 3, kTa, upper, 0},
        {"upper bits of the last byte differ", 3, kTa, with_last(0x0D), 0},
        {"the transmitted BSSID itself", 3, kTa, kTa, 0},
        {"indicator 1", 1, with_last(0x04), with_last(0x05), 1},
        {"indicator 8 covers the whole byte", 8, with_last(0x05), with_last(0x04), 255},
        {"indicator 0 is no set", 0, kTa, with_last(0x06), 0},
        {"indicator 9 is no set", 9, kTa, with_last(0x06), 0},
        {"indicator 255 is no set", 255, kTa, with_last(0x06), 0},
    };
    for (const idx_case &c : cases)
        EXPECT_EQ(wlan_mbssid_get_bssid_idx(c.n, c.tx.b, c.want.b), c.idx) << c.name;
    EXPECT_EQ(wlan_mbssid_get_bssid_idx(3, nullptr, kTa.b), 0u);
}

struct match_case {
    const char *name;
    bytes frame;
    mac want;
    uint32_t matched;
    uint32_t profile;
    int err_code; /* the failure code logged, -1 none */
};

TEST(WlanMbssidRx, BssidMatchNamesTheProfileOrTheFailure)
{
    const bytes good = two_profile_beacon();
    bytes probe = good;
    // The first frame control byte holds type and subtype: 0x50 is a probe response and 0x10 an
    // association response. The rest of the frame stays a good beacon, so only the frame type can
    // explain a different result.
    probe[0] = 0x50;
    bytes assoc = good;
    assoc[0] = 0x10;
    /* The second profile continues in a second element (no Capability
     * element there), so its index stands in the second element. */
    const bytes split =
        beacon(kTa,
               "tx",
               {mbssid_element(
                    3, {profile(profile_elements(1, "one")), profile(bytes{83, 2, 0x01, 0x04, 0, 3, 't', 'w', 'o'})}),
                mbssid_element(3, {profile(element(85, {2, 1, 0}))})});
    bytes past = good;
    // The index element ends the frame as length 3 and three body bytes, so the fourth byte from
    // the end is its length.
    past[past.size() - 4] = 0xF0; /* the last profile's index element claims more bytes */
    bytes sub_past = good;
    // The header takes 24 bytes, the fixed fields 12 and the SSID element "tx" 4. Element id,
    // length, indicator and subelement id fill offsets 40 to 43, which puts the first subelement's
    // length at 44.
    sub_past[36 + 5 + 3] = 0xF0; /* the first profile subelement runs past its element */
    // The element claims 255 bytes and has none. A match is still expected, since address 3
    // settles the question before any element is read.
    const bytes garbage_but_addr3 = frame(kTa, with_last(0x07), {bytes{71, 0xFF}});
    const bytes no_set = beacon(kTa, "tx", {});
    // The counterpart of the split frame: the index stands in the same place, but no earlier
    // element opened the profile with a Capability element, so the index must not count.
    const bytes only_index = beacon(kTa, "tx", {mbssid_element(3, {profile(element(85, {2, 1, 0}))})});
    // Code 5 means that no index could be derived, because the upper bits differ or the frame has
    // no set. Code 6 means the index was valid but the walk found no such profile: 0x01 - 0x05 is
    // -4, so index 4 modulo 8, and the beacon holds only 1 and 2. An association response fails
    // without either record.
    const match_case cases[] = {
        {"first profile", good, with_last(0x06), 1, 1, -1},
        {"second profile", good, with_last(0x07), 1, 2, -1},
        {"probe response", probe, with_last(0x07), 1, 2, -1},
        {"address 3 is the wanted BSSID: no element walk", garbage_but_addr3, with_last(0x07), 1, 0, -1},
        {"not a beacon or probe response", assoc, with_last(0x07), 0, 0, -1},
        {"upper bits differ", good, mac{{0x02, 0x11, 0x23, 0x33, 0x44, 0x07}}, 0, 0, 5},
        {"no set in the frame", no_set, with_last(0x07), 0, 0, 5},
        {"no profile of that index", good, with_last(0x01), 0, 0, 6},
        {"profile split over two elements", split, with_last(0x07), 1, 2, -1},
        {"index element without its profile's capability", only_index, with_last(0x07), 0, 0, 6},
        {"element past the frame", past, with_last(0x07), 0, 0, 6},
        {"subelement past its element", sub_past, with_last(0x06), 0, 0, 6},
    };
    for (const match_case &c : cases) {
        const uint32_t mark = wlan_log_mem_written();
        // A value no case expects. Starting from 0 would hide a missing write where profile 0 is
        // the right answer.
        uint32_t prof = 0xDEAD;
        EXPECT_EQ(wlan_mbssid_is_bssid_matched(c.frame.data(), (uint32_t)c.frame.size(), c.want.b, &prof), c.matched)
            << c.name;
        // The profile output is checked for matches only; nothing is demanded of it after a
        // failure.
        if (c.matched)
            EXPECT_EQ(prof, c.profile) << c.name;
        const auto l = logs_since(mark, kMatchFail);
        if (c.err_code < 0) {
            EXPECT_TRUE(l.empty()) << c.name;
        } else {
            ASSERT_EQ(l.size(), 1u) << c.name;
            EXPECT_EQ(l[0].args, (std::vector<uint32_t>{(uint32_t)c.frame.size(), (uint32_t)c.err_code})) << c.name;
        }
    }
    /* Frames shorter than a header never match. */
    EXPECT_EQ(wlan_mbssid_is_bssid_matched(good.data(), 20, kTa.b, nullptr), 0u);
}

TEST(WlanMbssidRx, MaxIndicatorIsTheFirstElementsAndBoundedToAShift)
{
    struct ind_case {
        const char *name;
        bytes frame;
        uint32_t n;
        bool big_logged;
    };
    // The value and the log record are separate results: 6 and 8 are logged as big yet returned, 9
    // is logged and returned as 0, and 5 passes without a record. An element of length 0 has no
    // indicator byte, so it must read as 0 and not as the byte after it.
    const ind_case cases[] = {
        {"three", two_profile_beacon(3), 3, false},
        {"five", two_profile_beacon(5), 5, false},
        {"six is logged big", two_profile_beacon(6), 6, true},
        {"eight", two_profile_beacon(8), 8, true},
        {"nine has no meaning", two_profile_beacon(9), 0, true},
        {"zero", two_profile_beacon(0), 0, false},
        {"the first element's", beacon(kTa, "tx", {mbssid_element(2, {}), mbssid_element(4, {})}), 2, false},
        {"no element", beacon(kTa, "tx", {}), 0, false},
        {"empty element", beacon(kTa, "tx", {bytes{71, 0}}), 0, false},
    };
    for (const ind_case &c : cases) {
        const uint32_t mark = wlan_log_mem_written();
        EXPECT_EQ(wlan_mbssid_get_max_indicator(c.frame.data(), (uint32_t)c.frame.size()), c.n) << c.name;
        EXPECT_EQ(logs_since(mark, "WLAN_MBSSID_GET_MAX_INDICATOR Big").size(), c.big_logged ? 1u : 0u) << c.name;
    }
}

TEST(WlanMbssidRx, SsidMatchesTheFrameOrAProfile)
{
    const bytes b = two_profile_beacon();
    struct ssid_case {
        const char *name;
        std::string ssid;
        uint32_t matched, profile;
        const char *log;
    };
    // "tw" has the length of the frame's own "tx" and is the start of "two", so it matches only if
    // a comparison skips the contents or the lengths.
    const ssid_case cases[] = {
        {"own SSID", "tx", 1, 0, "MBSSID_IS_SSID_MATCHED legacy case"},
        {"first profile", "one", 1, 1, "MBSSID_IS_SSID_MATCHED profile_id"},
        {"second profile", "two", 1, 2, "MBSSID_IS_SSID_MATCHED profile_id"},
        {"a prefix is not the SSID", "tw", 0, 0, nullptr},
        {"absent", "three", 0, 0, nullptr},
    };
    for (const ssid_case &c : cases) {
        const uint32_t mark = wlan_log_mem_written();
        uint32_t prof = 0xDEAD;
        EXPECT_EQ(wlan_mbssid_is_ssid_matched(
                      b.data(), (uint32_t)b.size(), (const uint8_t *)c.ssid.data(), (uint32_t)c.ssid.size(), &prof),
                  c.matched)
            << c.name;
        // The log pointer is null in the rows without a match, and logs_since turns it into a
        // std::string, so it may be used only inside this branch.
        if (c.matched) {
            EXPECT_EQ(prof, c.profile) << c.name;
            EXPECT_EQ(logs_since(mark, c.log).size(), 1u) << c.name;
        }
    }
}

// A candidate filter for the element fetch: nonzero accepts. It reads the length byte, so "two"
// with 3 is refused and "second" with 6 accepted.
uint32_t refuse_short_ssid(const uint8_t *ie) { return ie[1] > 3 ? 1u : 0u; }

TEST(WlanMbssidRx, ProfileElementFetchKeepsToItsProfile)
{
    // The body's first byte, 56, is the extension id; the two after it are the characters "01"
    // that the table expects.
    const bytes ext_el = element(255, {56, 0x30, 0x31});
    const bytes b = beacon(kTa, "tx", {mbssid_element(3, {profile(profile_elements(1, "one")), profile([&] {
                                                              bytes e = profile_elements(2, "two");
                                                              e.insert(e.end(), ext_el.begin(), ext_el.end());
                                                              return e;
                                                          }())})});
    /* A candidate before the index: the SSID of profile 1 comes before
     * profile 2's index and must not be taken for it when profile 2 has
     * none. */
    const bytes no_ssid2 =
        beacon(kTa,
               "tx",
               {mbssid_element(3, {profile(profile_elements(1, "one")), profile(bytes{83, 2, 1, 4, 85, 3, 2, 1, 0})})});
    /* Profile 2 split: its SSID stands in the second element. */
    const bytes split = beacon(kTa,
                               "tx",
                               {mbssid_element(3, {profile(profile_elements(1, "one")), profile(bytes{83, 2, 1, 4})}),
                                mbssid_element(3, {profile(bytes{85, 3, 2, 1, 0, 0, 3, 't', 'w', 'o'})})});
    // The indicators 3 and 4 differ, so the second element does not continue the first one's set.
    // Profile 2 is complete there and must still not be found.
    const bytes differ = beacon(kTa,
                                "tx",
                                {mbssid_element(3, {profile(profile_elements(1, "one"))}),
                                 mbssid_element(4, {profile(profile_elements(2, "two"))})});
    /* Two SSID elements in profile 2: the check refuses the short one. */
    const bytes two_ssids = beacon(kTa, "tx", {mbssid_element(3, {profile([] {
                                                                  bytes e = profile_elements(2, "two");
                                                                  const bytes s = ssid_element("second");
                                                                  e.insert(e.end(), s.begin(), s.end());
                                                                  return e;
                                                              }())})});
    bytes past = b;
    // With one byte gone the element's length reaches past the frame. Profile 1 is still complete
    // in front of the cut, but its SSID must not be returned either.
    past.pop_back();
    struct get_case {
        const char *name;
        // Points at the frames built above, which outlive the table; several rows share one frame.
        const bytes *frame;
        uint32_t idx, eid, ext;
        wlan_mbssid_ie_check_t check;
        std::string want; /* the SSID (or extension body) found; empty none */
    };
    const get_case cases[] = {
        {"profile 1's SSID", &b, 1, 0, 0, nullptr, "one"},
        {"profile 2's SSID", &b, 2, 0, 0, nullptr, "two"},
        {"extension element by its id", &b, 2, 255, 56, nullptr, "01"},
        {"extension element of another id", &b, 2, 255, 57, nullptr, ""},
        {"no such profile", &b, 3, 0, 0, nullptr, ""},
        {"the previous profile's candidate is forgotten", &no_ssid2, 2, 0, 0, nullptr, ""},
        {"profile split over two elements", &split, 2, 0, 0, nullptr, "two"},
        {"elements of different sets", &differ, 2, 0, 0, nullptr, ""},
        {"the check refuses a candidate", &two_ssids, 2, 0, 0, refuse_short_ssid, "second"},
        {"a frame cut inside the set", &past, 1, 0, 0, nullptr, ""},
    };
    for (const get_case &c : cases) {
        const uint32_t mark = wlan_log_mem_written();
        const uint8_t *ie =
            wlan_mbssid_get_ie(c.frame->data(), (uint32_t)c.frame->size(), c.idx, c.eid, c.ext, c.check);
        // An empty expected string stands for a null result; such rows end here and their log is
        // not examined.
        if (c.want.empty()) {
            EXPECT_EQ(ie, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(ie, nullptr) << c.name;
        ASSERT_GE(ie, c.frame->data()) << c.name;
        // The result points into the frame's own buffer, not at a copy. Both bounds are fatal
        // assertions because the string below is built from these bytes and would otherwise read
        // outside the frame.
        ASSERT_LE(ie + 2 + ie[1], c.frame->data() + c.frame->size()) << c.name;
        // An element with id 255 has its extension id as first body byte. For length 3 the text
        // therefore runs from ie + 3 to ie + 5, which leaves "01".
        const uint32_t skip = c.eid == 255 ? 1u : 0u;
        EXPECT_EQ(std::string(ie + 2 + skip, ie + 2 + ie[1]), c.want) << c.name;
        EXPECT_EQ(logs_since(mark, "WLAN_MBSSID_GET_IE %d").size(), 1u) << c.name;
    }
}

}  // namespace mbssid_rx_test
