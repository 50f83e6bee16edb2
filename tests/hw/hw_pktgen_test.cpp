// The MAC's packet-generator path of the model: descriptors the firmware
// posts go on the air as one MPDU each with the descriptor's PHY, are
// counted, and come back as completions carrying their cookies; a
// descriptor the MAC cannot send completes with a failure and puts nothing
// on the air; the air's hold holds the completions; the set-up words read
// back and the reset clears the pointers and counters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/int/tcl_pktgen.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "hw/hw_pktgen.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace hw_pktgen_test {

constexpr uint32_t kTx = 8, kCmpl = 8;

struct dma {
    uint32_t tx[kTx * TCL_PKTGEN_DESC_WORDS];
    uint32_t cmpl[kCmpl * TCL_PKTGEN_CMPL_WORDS];
    uint8_t pkt[4][64];
};
alignas(8) dma g_dma;

uint32_t bus(const void *p) { return (uint32_t)(uintptr_t)p; }

class HwPktgen : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&g_dma, 0, sizeof(g_dma));
        ASSERT_EQ(kora_bus_map_set(0, (uintptr_t)&g_dma, bus(&g_dma), sizeof(g_dma)), KORA_EOK);
        hw_model::reset();
        hw_air::install();
        hw_air::reset();
        hw_pktgen::install();
        hwio_write(TCL_PKTGEN_TX_BASE_LO, bus(g_dma.tx));
        hwio_write(TCL_PKTGEN_TX_ENTRIES, kTx);
        hwio_write(TCL_PKTGEN_CMPL_BASE_LO, bus(g_dma.cmpl));
        hwio_write(TCL_PKTGEN_CMPL_ENTRIES, kCmpl);
    }
    void TearDown() override
    {
        hw_air::hold(false);
        hw_pktgen::uninstall();
        hw_air::remove();
        kora_sim::bus_map_reset();
    }
    /* Descriptor slot of packet i, len bytes, cookie, OFDM 6 Mbit/s
     * (rate code 3) at bandwidth bw. */
    void post(uint32_t slot, uint32_t pkt, uint32_t len, uint32_t cookie, uint32_t bw = 0)
    {
        uint32_t *d = &g_dma.tx[slot * TCL_PKTGEN_DESC_WORDS];
        d[TCL_PKTGEN_DESC_BUF_LO] = bus(g_dma.pkt[pkt]);
        d[TCL_PKTGEN_DESC_LEN] = len;
        d[TCL_PKTGEN_DESC_COOKIE] = cookie;
        d[TCL_PKTGEN_DESC_RATE] = 3u | bw << TCL_PKTGEN_DESC_BW_SHIFT;
    }
};

/* The descriptor's power word (signed half dB, the tries above it) is the
 * frame's transmit power on the air, in whole dBm rounded down. */
TEST_F(HwPktgen, TheDescriptorsPowerIsTheFramesTransmitPower)
{
    struct row {
        uint32_t word;
        int8_t dbm;
    };
    const row rows[] = {{40, 20}, {41, 20}, {0xFF, -1}, {0xF6, -5}, {0x7F, 63}, {0x80, -64}, {0x314, 10}};
    for (uint32_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        g_dma.pkt[i % 4][0] = 0x08;
        post(i, i % 4, 40, 700 + i);
        g_dma.tx[i * TCL_PKTGEN_DESC_WORDS + TCL_PKTGEN_DESC_POWER] = rows[i].word;
    }
    hwio_write(TCL_PKTGEN_TX_HEAD, sizeof rows / sizeof rows[0]);
    const std::vector<hw_air::tx_frame> sent = hw_air::sent();
    ASSERT_EQ(sent.size(), sizeof rows / sizeof rows[0]);
    for (uint32_t i = 0; i < sent.size(); i++) {
        EXPECT_TRUE(sent[i].phy.tx_power_known) << i;
        EXPECT_EQ(sent[i].phy.tx_power_dbm, rows[i].dbm) << rows[i].word;
    }
}

/* The low byte of the descriptor's rate-control flags names the chains
 * the frame goes out on (0: not known); the flags' other bits do not. */
TEST_F(HwPktgen, TheDescriptorsFlagsNameTheFramesChains)
{
    struct row {
        uint32_t flags;
        uint8_t chains;
    };
    const row rows[] = {{0, 0}, {0x1, 0x1}, {0x3, 0x3}, {0x5, 0x5}, {0x4003, 0x3}, {0xFFFFFF00u, 0}};
    for (uint32_t i = 0; i < sizeof rows / sizeof rows[0]; i++) {
        g_dma.pkt[i % 4][0] = 0x08;
        post(i, i % 4, 40, 800 + i);
        g_dma.tx[i * TCL_PKTGEN_DESC_WORDS + TCL_PKTGEN_DESC_FLAGS] = rows[i].flags;
    }
    hwio_write(TCL_PKTGEN_TX_HEAD, sizeof rows / sizeof rows[0]);
    const std::vector<hw_air::tx_frame> sent = hw_air::sent();
    ASSERT_EQ(sent.size(), sizeof rows / sizeof rows[0]);
    for (uint32_t i = 0; i < sent.size(); i++)
        EXPECT_EQ(sent[i].phy.tx_chains, rows[i].chains) << rows[i].flags;
}

TEST_F(HwPktgen, EachDescriptorGoesOnTheAirAndCompletesWithItsCookie)
{
    for (uint32_t i = 0; i < 3; i++) {
        for (uint32_t b = 0; b < 40; b++)
            g_dma.pkt[i][b] = (uint8_t)(i * 40 + b);
        g_dma.pkt[i][0] = 0x08; /* data frames: the air stamps nothing into them */
        post(i, i, 40, 600 + i, i);
    }
    hwio_write(TCL_PKTGEN_TX_HEAD, 3);
    const std::vector<hw_air::tx_frame> sent = hw_air::sent();
    ASSERT_EQ(sent.size(), 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(sent[i].bytes, std::vector<uint8_t>(g_dma.pkt[i], g_dma.pkt[i] + 40)) << i;
        EXPECT_EQ(sent[i].phy.preamble, 0u) << i;
        EXPECT_EQ(sent[i].phy.mcs, 3u) << i;
        EXPECT_EQ(sent[i].phy.bw, i) << i;
        EXPECT_EQ(g_dma.cmpl[i * 2], 600 + i) << i;
        EXPECT_EQ(g_dma.cmpl[i * 2 + 1], 0u) << i;
    }
    EXPECT_EQ(hwio_read(TCL_PKTGEN_TX_TAIL), 3u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CMPL_HEAD), 3u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_MPDU), 3u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_BYTES), 120u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_MCS_HIST + 4 * 3), 3u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_BW_HIST + 4 * 2), 1u);
}

TEST_F(HwPktgen, ADescriptorItCannotSendCompletesAsFailedWithNothingOnTheAir)
{
    post(0, 0, 0, 7);                            /* no bytes */
    post(1, 0, hw_pktgen::PKT_MAX + 1, 8);       /* past a packet */
    g_dma.tx[2 * TCL_PKTGEN_DESC_WORDS] = 0x10u; /* a buffer in no bus range */
    g_dma.tx[2 * TCL_PKTGEN_DESC_WORDS + TCL_PKTGEN_DESC_LEN] = 20;
    g_dma.tx[2 * TCL_PKTGEN_DESC_WORDS + TCL_PKTGEN_DESC_COOKIE] = 9;
    hwio_write(TCL_PKTGEN_TX_HEAD, 3);
    EXPECT_TRUE(hw_air::sent().empty());
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(g_dma.cmpl[i * 2], 7 + i) << i;
        EXPECT_NE(g_dma.cmpl[i * 2 + 1], 0u) << i;
    }
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_FAIL), 3u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_MPDU), 0u);
}

/* A full completion ring keeps the rest until the firmware's tail gives
 * room; the air's hold keeps them all until it ends. */
TEST_F(HwPktgen, CompletionsWaitForRoomAndForTheAirsHold)
{
    hw_air::hold(true);
    for (uint32_t i = 0; i < kTx - 1; i++)
        post(i, 0, 30, 100 + i);
    hwio_write(TCL_PKTGEN_TX_HEAD, kTx - 1);
    EXPECT_EQ(hw_air::sent().size(), kTx - 1);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CMPL_HEAD), 0u);
    EXPECT_EQ(hw_pktgen::waiting(), kTx - 1);
    hw_air::hold(false);
    /* Eight entries hold seven. */
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CMPL_HEAD), kCmpl - 1);
    EXPECT_EQ(hw_pktgen::waiting(), 0u);
    EXPECT_FALSE(hw_pktgen::complete_raw(0xABCu, 0)) << "no room before the tail moves";
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CMPL_HEAD), kCmpl - 1);
    EXPECT_EQ(hw_pktgen::waiting(), 1u);
    hwio_write(TCL_PKTGEN_CMPL_TAIL, 1);
    EXPECT_EQ(hw_pktgen::waiting(), 0u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CMPL_HEAD), 0u);
    EXPECT_EQ(g_dma.cmpl[(kCmpl - 1) * 2], 0xABCu);
}

TEST_F(HwPktgen, SetUpWordsReadBackAndTheResetClears)
{
    hwio_write(TCL_PKTGEN_CFG0, 3128);
    hwio_write(TCL_PKTGEN_CFG1, 3132);
    hwio_write(TCL_PKTGEN_CFG2, 3130);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CFG0), 3128u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CFG1), 3132u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CFG2), 3130u);
    post(0, 0, 30, 1);
    hwio_write(TCL_PKTGEN_TX_HEAD, 1);
    ASSERT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_MPDU), 1u);
    hwio_write(TCL_PKTGEN_RESET, TCL_PKTGEN_RESET_TX | TCL_PKTGEN_RESET_CMPL | TCL_PKTGEN_RESET_CNT);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_RESET), 0u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_TX_TAIL), 0u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CMPL_HEAD), 0u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_TX_MPDU), 0u);
    /* The counters are read only. */
    hwio_write(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_FCS_OK, 5);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_FCS_OK), 0u);
}

/* The receive counters of the frames the air delivers: good and failed
 * MPDUs, the RSSI of the good ones, per chain 0 and 1 the sum and count of
 * the readings the chain had, and the good RTS and CTS frames (a failed
 * one is only a failed MPDU); a MAC's frames count on that MAC only, and
 * the reset clears them. */
TEST_F(HwPktgen, DeliveredFramesCountWithTheirChainsReadings)
{
    constexpr uint8_t kData = 0x88, kRts = 0xB4, kCts = 0xC4;
    struct frame {
        uint32_t mac;
        bool ok;
        int8_t rssi[4];
        uint8_t fc0;
    };
    const frame frames[] = {
        {0, true, {-50, -53, -128, -128}, kData},
        {0, true, {-54, -128, -128, -128}, kRts},
        {0, false, {-20, -20, -128, -128}, kCts},
        {1, true, {-60, -61, -128, -128}, kCts},
        {0, true, {-46, -57, -70, -128}, kData},
        {0, true, {-47, -128, -128, -128}, kCts},
        {0, true, {-48, -128, -128, -128}, kRts},
    };
    for (const frame &f : frames)
        hw_pktgen::rx_counted(f.mac, f.ok, f.rssi, f.fc0);
    const uint32_t macs = 2;
    for (uint32_t mac = 0; mac < macs; mac++) {
        SCOPED_TRACE(mac);
        uint32_t ok = 0, fail = 0, n = 0, rts = 0, cts = 0;
        int32_t sum = 0, csum[2] = {0, 0};
        uint32_t ccnt[2] = {0, 0};
        for (const frame &f : frames) {
            if (f.mac != mac)
                continue;
            if (!f.ok) {
                fail++;
                continue;
            }
            ok++;
            n++;
            rts += f.fc0 == kRts ? 1u : 0u;
            cts += f.fc0 == kCts ? 1u : 0u;
            sum += f.rssi[0];
            for (uint32_t c = 0; c < 2; c++)
                if (f.rssi[c] != hw_air::RSSI_NONE) {
                    csum[c] += f.rssi[c];
                    ccnt[c]++;
                }
        }
        const uint32_t b = TCL_PKTGEN_CNT(mac);
        EXPECT_EQ(hwio_read(b + TCL_PKTGEN_CNT_RX_FCS_OK), ok);
        EXPECT_EQ(hwio_read(b + TCL_PKTGEN_CNT_RX_FCS_FAIL), fail);
        EXPECT_EQ(hwio_read(b + TCL_PKTGEN_CNT_RX_RSSI_CNT), n);
        EXPECT_EQ((int32_t)hwio_read(b + TCL_PKTGEN_CNT_RX_RSSI_SUM), sum);
        EXPECT_EQ(hwio_read(b + TCL_PKTGEN_CNT_RX_RTS), rts);
        EXPECT_EQ(hwio_read(b + TCL_PKTGEN_CNT_RX_CTS), cts);
        for (uint32_t c = 0; c < TCL_PKTGEN_CNT_RX_CHAINS; c++) {
            EXPECT_EQ((int32_t)hwio_read(b + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_SUM + 4u * c), csum[c]) << c;
            EXPECT_EQ(hwio_read(b + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_CNT + 4u * c), ccnt[c]) << c;
        }
    }
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_RTS), 2u);
    EXPECT_NE(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_CNT + 4u), 0u);
    hwio_write(TCL_PKTGEN_RESET, TCL_PKTGEN_RESET_CNT);
    for (uint32_t c = 0; c < TCL_PKTGEN_CNT_RX_CHAINS; c++) {
        EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_SUM + 4u * c), 0u);
        EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_CHAIN_RSSI_CNT + 4u * c), 0u);
    }
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_RTS), 0u);
    EXPECT_EQ(hwio_read(TCL_PKTGEN_CNT(0) + TCL_PKTGEN_CNT_RX_CTS), 0u);
}

}  // namespace hw_pktgen_test
