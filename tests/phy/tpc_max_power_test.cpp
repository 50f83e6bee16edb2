/*
 * The displayed maximum transmit power of a channel: the representative
 * rate of each bandwidth up to the channel's, the bounds of the channel's
 * regulatory power, the user limit and the user maximum of the mode's
 * class, the LPI chain limit and the board's chain masks on 6 GHz, and
 * the transceiver commands that reach it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_reset.h"
#include "platform/platform_init.h"
#include "tests/support/bdf_board_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/lpi_rig.h"
#include "tests/support/tpc_rig.h"

namespace {

/* Phy modes by width: 5 GHz 20, 40, 80, 160 and 320 MHz; 2.4 GHz 20. */
constexpr uint8_t k_m20 = 8, k_m40 = 9, k_m80 = 10, k_m160 = 20, k_m320 = 29, k_m2g = 3;
constexpr uint32_t k_home = 1u << 3;
/* The representative rate of each bandwidth, 20 to 320 MHz. */
constexpr uint32_t k_rates[] = {12, 28, 196, 224, 380};

const char *const k_start = "iwconfig_logs:: UpdateMaxTxPower start :: bHomeChan=%d Mhz=%d centre1=%d centre2=%d "
                            "phy_mode=%d chan->max_reg_power=%d";
const char *const k_result = "iwconfig_logs:: UpdateMaxTxPower :: userMaxPowerx2=%d,powerLimit=%d,maxTxPower=%d\n";
const char *const k_end = "iwconfig_logs:: UpdateMaxTxPower end :: bHomeChan= %d, Display power *pMaxTxPower %d\n";

/* The per-packet power of equal per-chain targets t on n chains: the
 * lowest chain plus 3 dB (6 half dB) per further chain. */
int32_t per_packet(int32_t t, uint32_t n) { return t + 6 * (int32_t)(n - 1); }

/* C's division of the half-dB power: toward zero. */
int32_t displayed(int32_t half_db) { return half_db / 2; }

class TpcMaxPower : public bdf_board_rig::BoardData {
protected:
    phyrf_phy_ctx *phy = nullptr;
    uint8_t saved_mode_ = 0;
    void SetUp() override
    {
        BoardData::SetUp();
        saved_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        phy = tpc_rig::lay(5180);
        lpi_rig::state::optimisation(false); /* each test turns it on where it means to */
        for (uint32_t i = 0; i < 4; i++)
            tpc_rig::reg_limit(i, 127);
        phyrf_tpc_setup_forget();
    }
    void TearDown() override
    {
        phyrf_tpc_setup_forget();
        lpi_rig::state::optimisation(true);
        tpc_rig::lay(5180);
        phyrf_bdf_reset();
        platform_set_fw_mode(saved_mode_);
        BoardData::TearDown();
    }
    /* The PHY's current channel. */
    static wal_channel on(uint16_t mhz, uint8_t mode, uint32_t flags = 0)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = c.band_center_freq1 = mhz;
        c.phy_mode = mode;
        c.flags = flags;
        return c;
    }
    /* Every representative rate's chains at target targets[i]. */
    static void targets(const int16_t (&t)[5])
    {
        for (uint32_t i = 0; i < 5; i++)
            tpc_rig::target(k_rates[i], {t[i], t[i]});
    }
    static int16_t displayed_now() { return (int16_t)phyrf_reset_struct_get()->maxTxPower; }
};

TEST_F(TpcMaxPower, TheLargestRepresentativeRateUpToTheChannelsWidthDecides)
{
    /* Targets that rise and fall with the bandwidth, so each width's set
     * of rates has another largest one. */
    const int16_t t[5] = {40, 60, 50, 70, 30};
    targets(t);
    const struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        uint32_t rates; /* representative rates the width includes */
    } cases[] = {
        {"20 MHz: rate 12 only", 5180, k_m20, 1},
        {"40 MHz: rates 12 and 28", 5190, k_m40, 2},
        {"80 MHz: 196 is below 28", 5210, k_m80, 3},
        {"160 MHz: rate 224", 5250, k_m160, 4},
        {"320 MHz: 380 is below 224", 5985, k_m320, 5},
        {"2.4 GHz 20 MHz", 2412, k_m2g, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const wal_channel ch = on(c.mhz, c.mode);
        int32_t largest = PHYRF_TPC_MAX_FLOOR;
        for (uint32_t i = 0; i < c.rates; i++)
            largest = std::max(largest, per_packet(t[i], 2));
        const int32_t want = std::min({(int32_t)PHYRF_TPC_USER_MAX_X2_DEFAULT, 2 * 126, largest});
        EXPECT_EQ(phyrf_tpc_UpdateMaxTxPower(phy, &ch), want);
        EXPECT_EQ(displayed_now(), displayed(want));
        EXPECT_EQ(phyrf_tpc_setup_get()->last_largest, largest);
    }
}

TEST_F(TpcMaxPower, TheBoardsRateOffsetsLowerARatesPowerButNeverRaiseIt)
{
    /* Rate 12 (HT 20 MHz, MCS 0) takes the 5 GHz section's offset at the
     * band's base + 0; its per-packet power is the target plus 3 dB for the
     * second chain, and the board's completion of each chain no more. */
    constexpr size_t k_base_5g = 12542;
    const wal_channel ch = on(5180, k_m20);
    tpc_rig::target(12, {40, 40});
    for (const int8_t off : {-10, 0, 10}) {
        SCOPED_TRACE((int)off);
        host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
        b.band8(host::bdf_band::b5g, k_base_5g, (uint8_t)off);
        use(b.build());
        const int32_t want = std::min(per_packet(40, 2), per_packet(40 + off, 2));
        EXPECT_EQ(phyrf_tpc_UpdateMaxTxPower(phy, &ch), want);
    }
}

TEST_F(TpcMaxPower, TheRegulatoryPowerAndTheUserBoundsOfTheModesClassLimitIt)
{
    const int16_t t[5] = {90, 90, 90, 90, 90};
    targets(t);
    const int32_t largest = per_packet(90, 2);
    const struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        int8_t reg;
        uint16_t limit_2g, limit_5g;   /* user limits (dBm) */
        uint16_t max_x2_2g, max_x2_5g; /* user maximum x2 (half dB) */
    } cases[] = {
        {"no bound below the rates", 5180, k_m20, 126, 126, 126, 160, 160},
        {"the channel's regulatory power", 5180, k_m20, 20, 126, 126, 160, 160},
        {"the 5/6 GHz user limit", 5180, k_m20, 126, 126, 17, 160, 160},
        {"a 2.4 GHz user limit leaves 5 GHz", 5180, k_m20, 126, 17, 126, 160, 160},
        {"the 2.4 GHz user limit", 2412, k_m2g, 126, 17, 126, 160, 160},
        {"the 5/6 GHz user maximum, odd, halved toward zero", 5180, k_m20, 126, 126, 126, 160, 33},
        {"a 5/6 GHz user maximum leaves 2.4 GHz", 2412, k_m2g, 126, 126, 126, 160, 33},
        {"6 GHz takes the 5/6 GHz limit", 5955, k_m20, 126, 10, 12, 160, 160},
        {"a negative regulatory power", 5180, k_m20, -3, 126, 126, 160, 160},
    };
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const wal_channel ch = on(c.mhz, c.mode);
        phyrf_reset_SetMaxRegPower(c.reg);
        rs->limit2[PHYRF_TPC_CLASS_2G] = c.limit_2g;
        rs->limit2[PHYRF_TPC_CLASS_5G6G] = c.limit_5g;
        phyrf_tpc_SetUserMaxPower(1, c.max_x2_2g);
        phyrf_tpc_SetUserMaxPower(0, c.max_x2_5g);
        const bool g2 = c.mhz < 3000;
        const int32_t limit = 2 * std::min<int32_t>(c.reg, g2 ? c.limit_2g : c.limit_5g);
        const int32_t want = std::min({(int32_t)(g2 ? c.max_x2_2g : c.max_x2_5g), limit, largest});
        EXPECT_EQ(phyrf_tpc_UpdateMaxTxPower(phy, &ch), want);
        EXPECT_EQ(phyrf_tpc_setup_get()->last_power_limit, limit);
        EXPECT_EQ(displayed_now(), displayed(want));
    }
}

TEST_F(TpcMaxPower, LowRatesKeepTheFloorAndANegativeHalfIsTruncatedTowardZero)
{
    const wal_channel ch = on(5180, k_m20);
    const struct {
        int16_t target;
        uint16_t mask;
        int32_t want;
    } rows[] = {
        {-80, 3, PHYRF_TPC_MAX_FLOOR}, /* below the floor on two chains */
        {-35, 1, -35},                 /* one chain: -17.5 dBm shows as -17 */
        {-33, 3, -27},
    };
    for (const auto &r : rows) {
        phyrf_reset_SetCurChanMasks(phy, r.mask, r.mask);
        tpc_rig::target(12, {r.target, r.target});
        EXPECT_EQ(phyrf_tpc_UpdateMaxTxPower(phy, &ch), r.want) << r.target;
        EXPECT_EQ(displayed_now(), displayed(r.want)) << r.target;
    }
    EXPECT_EQ(displayed(-35), -17);
}

TEST_F(TpcMaxPower, AHomeChannelLogsItsUpdateAndKeepsTheHomeCopy)
{
    const int16_t t[5] = {44, 44, 44, 44, 44};
    targets(t);
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    phyrf_tpc_pkt_state *pkt = phyrf_tpc_pkt_state_get(phy);
    for (const uint32_t home : {0u, 1u}) {
        SCOPED_TRACE(home);
        rs->maxTxPowerCopy = 99;
        const wal_channel ch = on(5180, k_m20, home != 0 ? k_home : 0);
        const uint32_t seq = log_records::mark();
        const int32_t want = per_packet(44, 2);
        EXPECT_EQ(phyrf_tpc_UpdateMaxTxPower(phy, &ch), want);
        EXPECT_EQ(rs->maxTxPower, displayed(want));
        EXPECT_EQ(rs->maxTxPowerCopy, home != 0 ? displayed(want) : 99);
        const auto start = log_records::of(seq, k_start);
        ASSERT_EQ(start.size(), home);
        if (home != 0)
            EXPECT_EQ(start[0], (std::vector<uint32_t>{1, 5180, 5180, 0, k_m20, 126}));
        const auto result = log_records::of(seq, k_result);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0], (std::vector<uint32_t>{160, 252, (uint32_t)want}));
        const auto end = log_records::of(seq, k_end);
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0], (std::vector<uint32_t>{home, (uint32_t)displayed(want)}));
        /* The per-packet iwconfig texts run only inside a home update. */
        EXPECT_EQ(log_records::of(seq, "iwconfig_logs:: Final GetRateTPCPerChain[0]=%d").empty(), home == 0);
        EXPECT_EQ(pkt->cfg.cfgLog, 0u) << "iwconfig logging off again";
    }
    /* A switch the debug commands turned on stays on. */
    pkt->cfg.cfgLog = 1;
    const wal_channel ch = on(5180, k_m20, k_home);
    (void)phyrf_tpc_UpdateMaxTxPower(phy, &ch);
    EXPECT_EQ(pkt->cfg.cfgLog, 1u);
    pkt->cfg.cfgLog = 0;
}

TEST_F(TpcMaxPower, OnSixGigahertzTheLpiChainLimitAndTheBoardsChainMasksDecideTheChains)
{
    /* Rate 12 (one stream) on the channel's two chains gains 3 dB; the
     * LPI chain limit keeps a one-stream rate on one chain; a mission-mode
     * 6 GHz update evaluates the board's chain masks of the PHY and puts
     * the channel's back. */
    const int16_t t[5] = {40, 40, 40, 40, 40};
    targets(t);
    const struct {
        const char *name;
        uint16_t mhz;
        uint32_t lpi, fw_mode;
        uint16_t board_tx; /* 0: the image gives no masks */
        uint32_t chains;
    } cases[] = {
        {"6 GHz, both chains", 5955, 0, 0, 0, 2},
        {"6 GHz with the LPI chain limit: one chain", 5955, 1, 0, 0, 1},
        {"5 GHz: no LPI chain limit", 5180, 1, 0, 0, 2},
        {"6 GHz: the board's one-chain mask", 5955, 0, 0, 1, 1},
        {"6 GHz in the factory test: the channel's masks", 5955, 0, 1, 1, 2},
        {"5 GHz: the channel's masks", 5180, 0, 0, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g | bdf_board_rig::k_6g);
        b.common16(PHYRF_BDF_RF_SETTINGS_AT, c.board_tx).common16(PHYRF_BDF_RF_SETTINGS_AT + 2, c.board_tx);
        use(b.build());
        platform_set_fw_mode((uint8_t)c.fw_mode);
        phyrf_reset_SetCurChanMasks(phy, 3, 3);
        const wal_channel ch = on(c.mhz, k_m20);
        lpi_rig::state::power_type(PHYRF_POWER_TYPE_LPI);
        lpi_rig::state::optimisation(c.lpi != 0);
        EXPECT_EQ(phyrf_tpc_UpdateMaxTxPower(phy, &ch), per_packet(40, c.chains));
        uint16_t tx = 0, rx = 0;
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
        EXPECT_EQ(tx, 3u);
        EXPECT_EQ(rx, 3u);
    }
}

TEST_F(TpcMaxPower, TheTransceiverCommandsReachTheUpdateAndTheUserMaximum)
{
    const int16_t t[5] = {100, 100, 100, 100, 100};
    targets(t);
    const wal_channel ch = on(5180, k_m20, k_home);
    /* SetUserMaxPower: {PHY, is 2.4 GHz, value}. */
    static constexpr uint8_t w[] = {4, 1, 2};
    const uint32_t v[] = {hcaPtrWord(phy), 0, 57};
    (void)hcaCmdSend(HCA_COMP_TRX, 0x117CD, w, 3, v);
    EXPECT_EQ(phyrf_tpc_setup_get()->user_max_x2[PHYRF_TPC_CLASS_5G6G], 57u);
    EXPECT_EQ(phyrf_tpc_setup_get()->user_max_x2[PHYRF_TPC_CLASS_2G], PHYRF_TPC_USER_MAX_X2_DEFAULT);
    const uint32_t before = phyrf_tpc_setup_get()->max_updates;
    (void)send(0x11793, {hcaPtrWord(phy), hcaPtrWord(&ch)});
    EXPECT_EQ(phyrf_tpc_setup_get()->max_updates, before + 1);
    EXPECT_EQ(displayed_now(), displayed(57));
    EXPECT_EQ(phyrf_reset_struct_get()->maxTxPowerCopy, displayed(57));
    /* A null channel or PHY changes nothing. */
    (void)send(0x11793, {hcaPtrWord(phy), 0});
    (void)send(0x11793, {0, hcaPtrWord(&ch)});
    EXPECT_EQ(phyrf_tpc_setup_get()->max_updates, before + 1);
    /* Every power set-up ends with the update, the forced one too. */
    phyrf_tpc_HdsSetTransmitPower(&ch, PHYRF_TPC_SETUP_FORCED);
    EXPECT_EQ(phyrf_tpc_setup_get()->max_updates, before + 2);
}

TEST_F(TpcMaxPower, ABandwidthClassTakesItsRepresentativeRateOnOneChainUnderTheChannelsBounds)
{
    /* Every representative rate with its own targets on chain 0 and 1. */
    const uint32_t rates[] = {44, 68, 92, 116, 140, 168, 196, 224, 7};
    for (uint32_t i = 0; i < sizeof rates / sizeof rates[0]; i++)
        tpc_rig::target(rates[i], {(int16_t)(20 + 4 * i), (int16_t)(60 + 4 * i)});
    auto chain0 = [&](uint32_t i) { return (int32_t)(20 + 4 * i); };
    auto chain1 = [&](uint32_t i) { return (int32_t)(60 + 4 * i); };
    const struct {
        const char *name;
        uint16_t mhz;
        uint8_t mode;
        uint32_t request;
        uint16_t tx_mask;
        int8_t reg;
        uint16_t max_x2;
        int32_t want;
    } cases[] = {
        {"5 GHz 20 MHz: rate 44, chain 0 of two", 5180, k_m20, 0, 3, 126, 160, chain0(0)},
        {"5 GHz 160 MHz: rate 116", 5250, k_m160, 3, 3, 126, 160, chain0(3)},
        {"2.4 GHz 40 MHz: rate 68", 2412, k_m2g, 1, 3, 126, 160, chain0(1)},
        {"6 GHz 20 MHz: rate 140", 5955, k_m20, 0, 3, 126, 160, chain0(4)},
        {"6 GHz 80 MHz: rate 196", 5955, k_m80, 2, 3, 126, 160, chain0(6)},
        {"another request: rate 7", 5180, k_m20, 4, 3, 126, 160, chain0(8)},
        {"a wrapped request: rate 7", 5180, k_m20, 0xFFFFFFFFu, 3, 126, 160, chain0(8)},
        {"chain 1 alone transmits: chain 1", 5180, k_m20, 0, 2, 126, 160, chain1(0)},
        {"chain 0 alone: chain 0", 5180, k_m20, 0, 1, 126, 160, chain0(0)},
        {"the regulatory power bounds it", 5180, k_m20, 3, 2, 20, 160, 40},
        {"the class's user maximum bounds it", 5180, k_m20, 3, 2, 126, 33, 33},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)on(c.mhz, c.mode);
        phyrf_reset_SetCurChanMasks(phy, c.tx_mask, c.tx_mask);
        phyrf_reset_SetMaxRegPower(c.reg);
        phyrf_tpc_SetUserMaxPower(c.mhz < 3000 ? 1 : 0, c.max_x2);
        EXPECT_EQ(phyrf_tpc_GetRateClassMaxPower(phy, c.request), c.want);
        /* The transceiver's command 0x11604, kind 1. */
        EXPECT_EQ(hcaTrxCmdSel_116BB(hcaPtrWord(phy), c.request, 1), (int16_t)c.want);
        phyrf_tpc_SetUserMaxPower(c.mhz < 3000 ? 1 : 0, PHYRF_TPC_USER_MAX_X2_DEFAULT);
    }
    phyrf_reset_SetMaxRegPower(126);
    phyrf_reset_SetCurChanMasks(phy, 3, 3);
    EXPECT_EQ(phyrf_tpc_GetRateClassMaxPower(nullptr, 0), 0);
}

TEST_F(TpcMaxPower, AUserPowerLimitIsPerChainAboveTheLastMaximumAndSetsTheBandsLimitsAndSetUp)
{
    const char *const k_log =
        "SetUserPowerLimit: power %d, perChainPwr %d, flag %d, signedPwr %d, powerLimit2G %d powerLimit5G %d";
    /* p: the user power (half dB); last: the last maximum power x2; two
     * chains gain 6 (3 dB), one none. */
    const struct {
        const char *name;
        uint32_t options;
        uint16_t tx_mask;
        int32_t p, last;
        uint32_t band;
        int32_t result, stored;
        int8_t reg;
        uint8_t table_state;
    } cases[] = {
        {"per chain at the last maximum: the power", 0, 3, 40, 40, 0, 40, 40, 40, PHYRF_TPC_TABLES_COMPUTED},
        {"per chain below it: the floor plus the chain gain", 0, 3, 20, 60, 0, 36, 36, 36, PHYRF_TPC_TABLES_COMPUTED},
        {"one chain: the floor", 0, 1, 20, 60, 0, 30, 30, 30, PHYRF_TPC_TABLES_COMPUTED},
        {"per packet: the floor", PHYRF_TPC_USER_PER_PACKET, 3, 20, 60, 0, 30, 30, 30, PHYRF_TPC_TABLES_COMPUTED},
        {"as given: the floor, forced set-up",
         PHYRF_TPC_USER_AS_GIVEN,
         3,
         20,
         60,
         0,
         30,
         30,
         30,
         PHYRF_TPC_TABLES_FORCED},
        {"as given takes no power above 125",
         PHYRF_TPC_USER_AS_GIVEN,
         3,
         126,
         60,
         0,
         126,
         126,
         126,
         PHYRF_TPC_TABLES_COMPUTED},
        {"127 is stored as 126", 0, 3, 127, 0, 0, 127, 126, 126, PHYRF_TPC_TABLES_COMPUTED},
        {"above 127 as it is, the regulatory byte at 127", 0, 3, 200, 0, 0, 200, 200, 127, PHYRF_TPC_TABLES_COMPUTED},
        {"a negative power takes the floor", 0, 3, -10, 0, 0, 6, 6, 6, PHYRF_TPC_TABLES_COMPUTED},
        {"a negative power above a negative maximum limits at 0",
         0,
         3,
         -30,
         -80,
         0,
         0,
         0,
         0,
         PHYRF_TPC_TABLES_COMPUTED},
        {"the 2.4 GHz band", 0, 3, 40, 40, 1, 40, 40, 40, PHYRF_TPC_TABLES_COMPUTED},
    };
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    phyrf_debug_config *dbg = phyrf_reset_GetDebugConfig();
    const uint32_t saved_dbg = dbg->flags;
    dbg->flags |= 1u << 8;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)on(5180, k_m20);
        phyrf_tpc_setup_forget();
        rs->limit2[PHYRF_TPC_CLASS_2G] = rs->limit2[PHYRF_TPC_CLASS_5G6G] = 99;
        rs->powerFlags = c.options;
        phyrf_reset_SetCurChanMasks(phy, c.tx_mask, c.tx_mask);
        phyrf_tpc_setup_get()->last_max_x2 = c.last;
        const uint32_t setups = phyrf_tpc_setup_get()->setups;
        const uint32_t seq = log_records::mark();
        /* The transceiver's command: {PHY, power, band}. */
        static constexpr uint8_t w[] = {4, 2, 1};
        const uint32_t v[] = {hcaPtrWord(phy), (uint32_t)(uint16_t)(int16_t)c.p, c.band};
        (void)hcaCmdSend(HCA_COMP_TRX, 0x1161D, w, 3, v);
        const uint32_t cls = c.band == 0 ? PHYRF_TPC_CLASS_5G6G : PHYRF_TPC_CLASS_2G;
        EXPECT_EQ(phyrf_tpc_setup_get()->user_max_x2[cls], (uint16_t)(2 * c.result));
        EXPECT_EQ(phyrf_tpc_setup_get()->user_max_x2[1 - cls], PHYRF_TPC_USER_MAX_X2_DEFAULT);
        EXPECT_EQ(rs->limit2[cls], (uint16_t)c.stored);
        EXPECT_EQ(rs->limit2[1 - cls], 99u) << "the other band keeps its limit";
        EXPECT_EQ(phyrf_reset_MaxRegPower(), c.reg);
        EXPECT_EQ(phyrf_tpc_setup_get()->setups, setups + 1) << "the channel's power set-up runs again";
        EXPECT_EQ(phyrf_tpc_setup_get()->table_state, c.table_state);
        const auto l = log_records::of(seq, k_log);
        ASSERT_EQ(l.size(), 1u);
        const int32_t g = c.tx_mask == 3 ? 6 : 0;
        const uint32_t flag = (c.options & PHYRF_TPC_USER_AS_GIVEN) != 0 && c.p <= 125 ? 1u
                              : (c.options & PHYRF_TPC_USER_PER_PACKET) != 0           ? 8u
                                                                                       : 0u;
        const uint32_t lim2g = c.band != 0 ? (uint32_t)c.stored : 99u;
        const uint32_t lim5g = c.band == 0 ? (uint32_t)c.stored : 99u;
        EXPECT_EQ(l[0],
                  (std::vector<uint32_t>{(uint32_t)c.p, (uint32_t)(c.p - g), flag, (uint32_t)c.result, lim2g, lim5g}));
    }
    dbg->flags = saved_dbg & ~(1u << 8);
    const uint32_t seq = log_records::mark();
    (void)on(5180, k_m20);
    EXPECT_EQ(phyrf_tpc_SetUserPowerLimit(phy, 40, 0), 40);
    EXPECT_TRUE(log_records::of(seq, k_log).empty()) << "logged only with the debug flag";
    EXPECT_EQ(phyrf_tpc_SetUserPowerLimit(nullptr, 40, 0), 0);
    dbg->flags = saved_dbg;
    rs->powerFlags = 0;
    rs->limit2[PHYRF_TPC_CLASS_2G] = rs->limit2[PHYRF_TPC_CLASS_5G6G] = 126;
    phyrf_reset_SetMaxRegPower(126);
    phyrf_reset_SetCurChanMasks(phy, 3, 3);
}

}  // namespace
