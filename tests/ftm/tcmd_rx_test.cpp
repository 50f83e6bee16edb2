// The test engine's frame release: the buffer-return payload's bytes
// (golden, 32-bit pointers), the chain re-linked with a cleared last
// link, the owner's callback with the first buffer's address word plus
// 17, and chains that are empty, missing or loop.
#include <gtest/gtest.h>

#include <vector>

#include "ftm/tcmd_rx.h"

namespace {

std::vector<std::pair<uint32_t, uint32_t>> g_released;
void on_release(void *arg, uint32_t addr, uint32_t kind)
{
    EXPECT_EQ(arg, &g_released);
    g_released.push_back({addr, kind});
}

TEST(TcmdRx, TheReturnPayloadIsTheOwnerTheChainAndItsCount)
{
    uint8_t out[TCMD_RX_RETURN_BYTES];
    tcmd_rx_return_payload(0x11223344u,
                           reinterpret_cast<const tcmd_rx_buf *>(0xA0B0C0D0u),
                           reinterpret_cast<tcmd_rx_buf *const *>(0x01020304u),
                           0x0305,
                           out);
    const std::vector<uint8_t> want = {
        0x44, 0x33, 0x22, 0x11, 0xD0, 0xC0, 0xB0, 0xA0, 0x04, 0x03, 0x02, 0x01, 0x05, 0x03, 0x00, 0x00};
    EXPECT_EQ(std::vector<uint8_t>(out, out + sizeof out), want);
}

TEST(TcmdRx, AChainIsRelinkedAndHandedBack)
{
    struct row {
        size_t n;
        bool loop; /* a looping chain is cut, not walked forever */
    };
    const row rows[] = {{1, false}, {3, false}, {2, true}};
    for (const row &r : rows) {
        std::vector<tcmd_rx_buf> bufs(r.n);
        for (size_t i = 0; i < r.n; i++) {
            bufs[i] = {};
            bufs[i].link = i + 1 < r.n ? &bufs[i + 1] : (r.loop ? &bufs[0] : nullptr);
            bufs[i].addr = 0x1000u * (uint32_t)(i + 1);
        }
        tcmd_rx_owner owner{on_release, 7, &g_released};
        tcmd_rx_buf *ind[16] = {&bufs[0]};
        g_released.clear();
        tcmd_rx_frame_release(&owner, ind);
        ASSERT_EQ(g_released.size(), 1u);
        EXPECT_EQ(g_released[0].first, 0x1000u + TCMD_RX_ADDR_OFS);
        EXPECT_EQ(g_released[0].second, TCMD_RX_RELEASE_KIND);
        /* The chain keeps its order and ends with a cleared link. */
        size_t walked = 0;
        for (tcmd_rx_buf *b = &bufs[0]; b != nullptr && walked < 2 * TCMD_RX_CHAIN_MAX; b = b->link)
            walked++;
        EXPECT_EQ(walked, r.n) << r.n;
    }
    /* Nothing happens without an owner, an indication or a first buffer. */
    tcmd_rx_owner owner{on_release, 7, &g_released};
    tcmd_rx_buf *none[16] = {nullptr};
    g_released.clear();
    tcmd_rx_frame_release(nullptr, none);
    tcmd_rx_frame_release(&owner, nullptr);
    tcmd_rx_frame_release(&owner, none);
    EXPECT_TRUE(g_released.empty());
}

}  // namespace
