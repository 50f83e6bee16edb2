/*
 * The receive duplicate check: frame kinds (action category and action, a
 * QoS Null's TID), the body offset, the checked-kind list, the 99 ms window
 * on the settable (virtual) clock, and frames of every length and subtype
 * that are kept without touching the record when too short for their kind.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_dup_chk.h"

namespace {

using bytes = std::vector<uint8_t>;

const uint8_t kAp[6] = {0x02, 0x03, 0x7F, 0xAA, 0xBB, 0x01};

// Builds a 24-byte header plus body. Only the first address is filled; duration and the other two
// addresses stay zero. The sequence number sits above the four fragment bits, low byte first:
// 0x123 gives byte 22 = 0x30 and byte 23 = 0x12, fragment 0.
bytes mgmt(uint8_t fc0, uint8_t fc1, uint16_t seq, const bytes &body = {})
{
    bytes f(24, 0);
    f[0] = fc0;
    f[1] = fc1;
    for (int i = 0; i < 6; i++)
        f[4 + i] = kAp[i];
    f[22] = (uint8_t)(seq << 4);
    f[23] = (uint8_t)(seq >> 4);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

// gtest constructs a new fixture for each test, so peer and rec start zeroed. The clock mode
// outlives a test, so it is saved in SetUp and put back in TearDown.
class WalRxDupChk : public ::testing::Test {
protected:
    wal_peer peer{};
    wlan_rx_dup_chk_rec rec{};
    bool was_virtual = false;
    void SetUp() override
    {
        peer.sw_peer_id = WAL_SW_PEER_ID_NONE;
        was_virtual = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        kora_sim::advance_ticks(19200ull * 1000);
    }
    void TearDown() override { kora_sim::set_virtual_clock(was_virtual); }
    // 19200 ticks make one millisecond. The ull suffix keeps the product in 64 bits; in 32 bits it
    // would wrap from n = 223697 on.
    static void ms(uint32_t n) { kora_sim::advance_ticks(19200ull * n); }
    // Successive calls in one test share rec, so each frame is judged against what the earlier
    // calls recorded.
    uint32_t chk(const bytes &f, uint32_t use = 0)
    {
        return wlan_rx_dup_chk_fail(&peer, f.data(), (uint32_t)f.size(), &rec, use);
    }
};

TEST_F(WalRxDupChk, FrameKinds)
{
    // A kind is the first frame control byte, with an action frame's category in bits 8-15 and its
    // action in bits 16-23: body 0x16, 0x06 gives 0x0616D0. A QoS Null adds the low four bits of
    // its QoS control: 0x35 gives TID 5, so 0x5C8.
    const struct {
        bytes f;
        uint32_t kind;
    } cases[] = {
        {mgmt(0xD0, 0, 1, {0x16, 0x06, 0x01}), 0x0616D0u},
        {mgmt(0xD0, 0x80, 1, {0, 0, 0, 0, 0x04, 0x09}), 0x0904D0u}, /* order bit: four more header bytes */
        {mgmt(0xC8, 0, 1, {0x35, 0x00}), 0x5C8u},
        {mgmt(0xC0, 0, 1, {0x07, 0x00}), 0xC0u},
        {mgmt(0xC3, 0, 1), 0xC0u}, /* the two low bits are cleared */
    };
    for (const auto &c : cases) {
        // A value no case expects, so an output left unwritten fails the comparison.
        uint32_t kind = 0xDEAD;
        ASSERT_EQ(wlan_rx_frame_kind(&peer, c.f.data(), (uint32_t)c.f.size(), &kind), 1u);
        EXPECT_EQ(kind, c.kind);
    }
    /* A QoS Null with four addresses has its QoS control after the fourth. */
    bytes four = mgmt(0xC8, 0x03, 1, {0, 0, 0, 0, 0, 0, 0x07, 0x00});
    // Both DS bits are set, so the QoS control moves from offset 24 to 30, where the 0x07 lies. A
    // read at 24 would find zero and give TID 0.
    uint32_t kind = 0;
    ASSERT_EQ(wlan_rx_frame_kind(&peer, four.data(), (uint32_t)four.size(), &kind), 1u);
    EXPECT_EQ(kind, 0x7C8u);
}

TEST_F(WalRxDupChk, BodyOffset)
{
    const bytes plain = mgmt(0xD0, 0, 1, {1, 2});
    EXPECT_EQ(wlan_rx_frame_body(&peer, plain.data(), (uint32_t)plain.size()), 24u);
    const bytes ordered = mgmt(0xD0, 0x80, 1, {0, 0, 0, 0, 1});
    EXPECT_EQ(wlan_rx_frame_body(&peer, ordered.data(), (uint32_t)ordered.size()), 28u);
    const bytes prot = mgmt(0xD0, 0x40, 1, {1});
    EXPECT_EQ(wlan_rx_frame_body(nullptr, prot.data(), (uint32_t)prot.size()), 24u) << "no peer: no security header";
    // The offset would be 24, equal to the length, so no byte lies there and the result is 0. The
    // ordered frame below meets the same limit at 28.
    EXPECT_EQ(wlan_rx_frame_body(&peer, plain.data(), 24), 0u) << "no body byte";
    EXPECT_EQ(wlan_rx_frame_body(&peer, ordered.data(), 28), 0u);
}

TEST_F(WalRxDupChk, CheckedKinds)
{
    // The rows with extra high bits show what the match ignores: anything above the low byte for
    // 0x50 and 0xC0, and the top byte for action kinds. For 0xD0 both category and action must
    // match.
    const struct {
        uint32_t kind, listed;
    } cases[] = {
        {0x50, 1},
        {0x123450, 1},
        {0xFF0616D0, 1},
        {0x0616D0, 1},
        {0x0716D0, 1},
        {0x0B16D0, 1},
        {0x0816D0, 0},
        {0x0615D0, 0},
        {0xC0, 1},
        {0x77C0, 1},
        {0xA0, 1},
        {0x0904D0, 1},
        {0x0A04D0, 0},
        {0x80, 0},
        {0x5C8, 0},
        {0xB0, 0},
        {0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wlan_rx_dup_chk_kind_listed(c.kind), c.listed) << std::hex << c.kind;
}

TEST_F(WalRxDupChk, WindowOfNinetyNineMilliseconds)
{
    const bytes first = mgmt(0xC0, 0, 0x123, {7, 0});
    // Differs from the first frame only in the Retry bit.
    const bytes retry = mgmt(0xC0, 0x08, 0x123, {7, 0});
    EXPECT_EQ(chk(first), 0u);
    const uint32_t t0 = rec.time_ms;
    EXPECT_EQ(rec.kind, 0xC0u);
    EXPECT_EQ(rec.seq, 0x123u);
    ms(99);
    EXPECT_EQ(chk(retry), 1u) << "99 ms: still the window";
    EXPECT_EQ(rec.time_ms, t0) << "a drop keeps the first frame's time";
    ms(1);
    // Only 1 ms after the dropped retry, yet kept: the window runs from the last frame kept, so a
    // steady stream of retries cannot extend it.
    EXPECT_EQ(chk(retry), 0u) << "100 ms after the first";
    EXPECT_EQ(rec.time_ms, t0 + 100) << "and the window restarts";
    ms(10);
    EXPECT_EQ(chk(retry), 1u);
}

TEST_F(WalRxDupChk, NullPointersAreLoggedAndKept)
{
    const bytes f = mgmt(0xC0, 0x08, 1);
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(wlan_rx_dup_chk_fail(nullptr, f.data(), (uint32_t)f.size(), &rec, 3), 0u);
    EXPECT_EQ(wlan_rx_dup_chk_fail(&peer, nullptr, 24, &rec, 0), 0u);
    EXPECT_EQ(wlan_rx_dup_chk_fail(&peer, f.data(), (uint32_t)f.size(), nullptr, 0), 0u);
    uint32_t n = 0;
    // Counts only this message by its format text, so other log records written meanwhile do not
    // disturb the count.
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) ==
                                            "wlan_rx_dup_chk_fail: NULL pointer passed 0x%x 0x%x 0x%x %d\n")
            n++;
    }
    EXPECT_EQ(n, 3u);
}

/* Every length of every subtype: nothing is read past the frame, a frame
 * too short for its kind is kept and the record stays as it was. */
TEST_F(WalRxDupChk, ShortFramesAreKeptWithoutTouchingTheRecord)
{
    // Steps of 4 skip the two low bits, which the kind clears anyway. With five second bytes and
    // lengths 0 to 32 this makes 64 * 5 * 33 = 10560 frames.
    for (uint32_t fc0 = 0; fc0 < 256; fc0 += 4) {
        for (uint8_t fc1 : {0x00, 0x08, 0x80, 0x83, 0xCB}) {
            const bytes full = mgmt((uint8_t)fc0, fc1, 0x55, {0x16, 0x06, 0x05, 0, 0, 0, 0x04, 0x09});
            for (uint32_t len = 0; len <= full.size(); len++) {
                const bytes f(full.begin(), full.begin() + len); /* exactly len bytes: ASan sees an overread */
                rec = wlan_rx_dup_chk_rec{0xAAAA, 0xBBBB, 0xCCC};
                const uint32_t r = wlan_rx_dup_chk_fail(&peer, f.data(), len, &rec, 0);
                uint32_t kind = 0;
                // The kind lookup itself tells which frames are too short, so the minimum length
                // of each subtype is not repeated here.
                const uint32_t has_kind = wlan_rx_frame_kind(&peer, f.data(), len, &kind);
                if (has_kind == 0) {
                    EXPECT_EQ(r, 0u);
                    EXPECT_EQ(rec.kind, 0xAAAAu) << "fc " << fc0 << " len " << len;
                    EXPECT_EQ(rec.seq, 0xCCCu);
                }
                // A floor that does not depend on the lookup: a lookup accepting a cut header
                // would otherwise skip the checks above.
                if (len < 24) {
                    EXPECT_EQ(has_kind, 0u);
                }
            }
        }
    }
    /* An action frame needs category and action. */
    const bytes one = mgmt(0xD0, 0x08, 0x55, {0x16});
    // Cleared because the loop leaves its marker values behind; a kind of 0 afterwards then proves
    // nothing was recorded.
    rec = wlan_rx_dup_chk_rec{};
    EXPECT_EQ(chk(one), 0u);
    EXPECT_EQ(rec.kind, 0u) << "not recorded";
}

}  // namespace
