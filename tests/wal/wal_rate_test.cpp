/*
 * The rate table and its lookups: rate_code to rix by bandwidth (with the
 * codes whose streams or MCS lie outside their class answering no rate),
 * the table checked row by row against the 802.11 rate formula and the
 * L-SIG RATE encoding, rates by guard interval and by RU, symbol times,
 * bytes in a duration, the rate masks and the legacy lookups, the layout
 * of the table in memory, and the assertions that stop the image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/err/err_kvi_client.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "tests/platform/plat_test_util.h"
#include "wal/wal_rate.h"
#include "whal/whal_xmit.h"

namespace {

using namespace plat_test;

constexpr uint32_t kNone = 0xFFFF;

uint32_t gi_flags(uint32_t gi) { return gi << 15; }
constexpr uint32_t kDcm = 1u << 17;

/* Error traces recorded since the last call. */
class trace_count {
public:
    trace_count() : last_(index()) {}
    uint32_t taken()
    {
        const uint32_t now = index();
        const uint32_t n = (now + CMNOS_ERROR_TRACE_ENTRIES - last_) % CMNOS_ERROR_TRACE_ENTRIES;
        last_ = now;
        return n;
    }

private:
    static uint32_t index() { return static_cast<uint32_t>(cmnos_error_trace_get()->index); }
    uint32_t last_;
};

/* ---- what 802.11 says, written from the standard ------------------------------------------------ */

/* Modulation (bits per subcarrier) and coding rate of HT/VHT/HE/EHT MCS 0 to
 * 13: BPSK 1/2, QPSK 1/2, QPSK 3/4, 16-QAM 1/2, 16-QAM 3/4, 64-QAM 2/3, 3/4,
 * 5/6, 256-QAM 3/4, 5/6, 1024-QAM 3/4, 5/6, 4096-QAM 3/4, 5/6. */
struct mod {
    uint32_t constellation, num, den;
};
const mod k_mod[14] = {{2, 1, 2},
                       {4, 1, 2},
                       {4, 3, 4},
                       {16, 1, 2},
                       {16, 3, 4},
                       {64, 2, 3},
                       {64, 3, 4},
                       {64, 5, 6},
                       {256, 3, 4},
                       {256, 5, 6},
                       {1024, 3, 4},
                       {1024, 5, 6},
                       {4096, 3, 4},
                       {4096, 5, 6}};

uint32_t log2u(uint32_t v)
{
    uint32_t n = 0;
    while (v > 1)
        v >>= 1, n++;
    return n;
}

/* Data subcarriers of a preamble at a bandwidth (0 20 ... 4 320 MHz). */
uint32_t n_sd(uint32_t preamble, uint32_t bw)
{
    if (preamble == WAL_RATE_PREAMBLE_HT || preamble == WAL_RATE_PREAMBLE_VHT) {
        const uint32_t sd[4] = {52, 108, 234, 468};
        return sd[bw];
    }
    const uint32_t sd[5] = {234, 468, 980, 1960, 3920};
    return sd[bw];
}

/* Symbol times in tenths of a µs by GI index (0 where the PHY type lacks it). */
uint32_t symbol_tenths(uint32_t preamble, uint32_t gi)
{
    if (preamble <= WAL_RATE_PREAMBLE_CCK)
        return gi <= 1 ? 40 : 0;
    if (preamble <= WAL_RATE_PREAMBLE_VHT)
        return gi == 0 ? 40 : gi == 1 ? 36 : 0;
    const uint32_t he[4] = {136, 132, 144, 160};
    if (preamble == WAL_RATE_PREAMBLE_EHT && gi == 1)
        return 0;
    return he[gi];
}

/* The bandwidth of a table class (legacy rows: 20 MHz). */
uint32_t class_bw(uint32_t c)
{
    if (c <= 2)
        return 0;
    if (c == 3)
        return 1;
    if (c <= 7)
        return c - 4;
    if (c <= 11)
        return c - 8;
    return c - 12;
}

/* The L-SIG RATE bits R1 to R4 of the eight OFDM rates (802.11 Table 17-6). */
struct lsig {
    uint32_t mbps_x10;
    const char *r1_r4;
    uint32_t n_dbps;
};
const lsig k_lsig[8] = {{60, "1101", 24},
                        {90, "1111", 36},
                        {120, "0101", 48},
                        {180, "0111", 72},
                        {240, "1001", 96},
                        {360, "1011", 144},
                        {480, "0001", 192},
                        {540, "0011", 216}};

uint32_t lsig_value(const char *r1_r4)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; i++)
        v |= static_cast<uint32_t>(r1_r4[i] - '0') << i;
    return v;
}

const wal_rate_row &row(uint32_t rix) { return wal_rate_table.rows[rix]; }

/* ---- lookups --------------------------------------------------------------------------------------- */

TEST(WalRate, CodeToIndex)
{
    struct c {
        const char *name;
        uint32_t code, bw, rix;
    };
    const c cases[] = {
        {"CCK 11 Mbit/s", 0x100, 0, 0},
        {"CCK short preamble: bit 2 ignored", 0x104, 0, 0},
        {"CCK 1 Mbit/s short preamble", 0x107, 3, 3},
        {"OFDM 6 Mbit/s at any bandwidth", 0x003, 3, 7},
        {"OFDM 9 Mbit/s at 320 MHz", 0x007, 4, 11},
        {"HT20 MCS 0", 0x200, 0, 12},
        {"HT at 80 MHz uses the HT40 rows", 0x200, 2, 28},
        {"HT MCS 15 at 320 MHz", 0x227, 4, 43},
        {"VHT20 one stream MCS 9", 0x309, 0, 53},
        {"VHT160 two streams MCS 11", 0x32B, 3, 139},
        {"VHT at 320 MHz", 0x300, 4, kNone},
        {"HE20 MCS 0", 0x400, 0, 140},
        {"HE160 two streams MCS 13", 0x42D, 3, 251},
        {"HE at 320 MHz", 0x400, 4, kNone},
        {"EHT20 MCS 14", 0x50E, 0, 252},
        {"EHT20 MCS 15", 0x50F, 0, 253},
        {"EHT20 MCS 0", 0x500, 0, 254},
        {"EHT20 two streams MCS 14", 0x52E, 0, 268},
        {"EHT320 two streams MCS 13", 0x52D, 4, 411},
        {"preamble 6: the first OFDM row", 0x600, 2, 4},
        {"preamble 7: the first OFDM row", 0x7FF, 0, 4},
        /* Streams or MCS outside the class: no rate, never another class's row. */
        {"HT20 NSS field 2", 0x240, 0, kNone},
        {"HT MCS 8 written as MCS 8", 0x208, 0, kNone},
        {"VHT NSS field 7", 0x3E0, 1, kNone},
        {"VHT MCS 12", 0x30C, 0, kNone},
        {"HE MCS 14", 0x40E, 2, kNone},
        {"HE NSS field 2", 0x440, 0, kNone},
        {"EHT MCS 16", 0x510, 0, kNone},
        {"EHT320 NSS field 2", 0x540, 4, kNone},
        {"CCK MCS 8", 0x108, 0, kNone},
        {"OFDM MCS 8", 0x008, 0, kNone},
        {"OFDM MCS 31", 0x01F, 1, kNone},
    };
    for (const c &x : cases) {
        EXPECT_EQ(rt_code_to_index(x.code, x.bw), x.rix) << x.name;
        EXPECT_EQ(wal_rate_lookup_by_bw(x.code, x.bw), x.rix) << x.name;
    }
}

/* Any 11-bit code at any bandwidth finds a row carrying that very code (CCK
 * without bit 2, legacy without the stream field), or none. */
TEST(WalRate, EveryCodeFindsItsOwnRowOrNone)
{
    uint32_t found = 0;
    for (uint32_t code = 0; code < 0x800; code++) {
        for (uint32_t bw = 0; bw < BW_CNT; bw++) {
            const uint32_t rix = rt_code_to_index(code, bw);
            if (rix == kNone)
                continue;
            ASSERT_LT(rix, RATE_TABLE_SIZE) << std::hex << code << " bw " << bw;
            uint32_t want = code;
            const uint32_t p = wal_rc_preamble(code);
            if (p >= 6)
                want = 0x000;
            else if (p == WAL_RATE_PREAMBLE_CCK)
                want = code & ~(WAL_RC_NSS_MASK << WAL_RC_NSS_SHIFT | WAL_RATE_CCK_SHORT_PREAMBLE);
            else if (p == WAL_RATE_PREAMBLE_OFDM)
                want = code & ~(WAL_RC_NSS_MASK << WAL_RC_NSS_SHIFT);
            EXPECT_EQ(row(rix).rate_code, want) << std::hex << code << " bw " << bw;
            found++;
        }
    }
    EXPECT_GT(found, 0u);
}

TEST(WalRate, TableClassOfACode)
{
    for (uint32_t bw = 0; bw < BW_CNT; bw++) {
        for (uint32_t p : {0u, 6u, 7u})
            EXPECT_EQ(wal_rate_get_table_class(p << 8, bw), 1u) << "preamble " << p;
        EXPECT_EQ(wal_rate_get_table_class(0x100, bw), 0u);
        EXPECT_EQ(wal_rate_get_table_class(0x200, bw), bw == 0 ? 2u : 3u);
        EXPECT_EQ(wal_rate_get_table_class(0x300, bw), bw < 4 ? 4 + bw : 17u);
        EXPECT_EQ(wal_rate_get_table_class(0x400, bw), bw < 4 ? 8 + bw : 17u);
        EXPECT_EQ(wal_rate_get_table_class(0x500, bw), 12 + bw);
    }
    /* A bandwidth index past 320 MHz has no VHT, HE or EHT class. */
    for (uint32_t p : {3u, 4u, 5u})
        EXPECT_EQ(wal_rate_get_table_class(p << 8, 7), 17u) << "preamble " << p;
}

TEST(WalRateDeathTest, BandwidthPast320MhzStops)
{
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            rt_code_to_index(0x400, BW_CNT);
        },
        ::testing::ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion width < BW_CNT failed> file=<wal_rate>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- the table against the standard ------------------------------------------------------------- */

TEST(WalRateTable, RowsFollowTheRateFormula)
{
    ASSERT_EQ(wal_rate_table.n_rows, RATE_TABLE_SIZE);
    EXPECT_EQ(wal_rate_table.reserved, 0u);
    const uint32_t cck_kbps[4] = {11000, 5500, 2000, 1000};
    for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
        SCOPED_TRACE("rix " + std::to_string(rix));
        const wal_rate_row &r = row(rix);
        const uint32_t p = wal_rc_preamble(r.rate_code), mcs = wal_rc_mcs(r.rate_code),
                       nss = wal_rc_nss(r.rate_code) + 1;
        ASSERT_LE(r.table_class, 16u);
        const uint32_t bw = class_bw(r.table_class);

        /* Its code finds it again at its class's bandwidth. */
        EXPECT_EQ(rt_code_to_index(r.rate_code, bw), rix);

        uint32_t want_dbps;
        if (p == WAL_RATE_PREAMBLE_CCK) {
            want_dbps = 1;
            EXPECT_EQ(r.kbps[0], cck_kbps[mcs]);
        } else if (p == WAL_RATE_PREAMBLE_OFDM) {
            want_dbps = 0;
            for (const lsig &l : k_lsig)
                if (lsig_value(l.r1_r4) == (mcs | 8))
                    want_dbps = l.n_dbps;
        } else if (mcs >= 14) {
            /* EHT MCS 15 (BPSK-DCM) and 14 (its duplicate): half and a
             * quarter of the BPSK 1/2 subcarriers. */
            want_dbps = n_sd(p, bw) * nss / (mcs == 15 ? 4 : 8);
        } else {
            const mod &m = k_mod[mcs];
            want_dbps = n_sd(p, bw) * log2u(m.constellation) * m.num * nss / m.den;
        }
        EXPECT_EQ(r.n_dbps, want_dbps);
        if (p != WAL_RATE_PREAMBLE_CCK && p != WAL_RATE_PREAMBLE_OFDM)
            EXPECT_EQ(r.caps & 0xFFu, mcs == 14 && p == WAL_RATE_PREAMBLE_EHT ? 0u : nss);
        else
            EXPECT_EQ(r.caps, 0u);

        for (uint32_t gi = 0; gi < WAL_RATE_GI_CNT; gi++) {
            const uint32_t t = symbol_tenths(p, gi);
            if (t == 0) {
                EXPECT_EQ(r.kbps[gi], 0u) << "GI " << gi;
                continue;
            }
            if (p == WAL_RATE_PREAMBLE_CCK) {
                EXPECT_EQ(r.kbps[gi], r.kbps[0]);
                continue;
            }
            /* Two short-GI rows hold whole Mbit/s below the formula: HT
             * two streams MCS 7 144000 (formula 144444) and VHT20 MCS 9
             * 96000 (96111); the telling-rows test pins both. */
            if ((rix == 27 || rix == 53) && gi == 1)
                continue;
            const double formula = r.n_dbps * 10000.0 / t;
            EXPECT_NEAR(static_cast<double>(r.kbps[gi]), formula, 100.0) << "GI " << gi;
            EXPECT_EQ(r.kbps[gi] % 100, 0u) << "GI " << gi;
        }
    }
}

TEST(WalRateTable, TellingRows)
{
    struct t {
        uint32_t rix, code, k0, k1, k2, k3, n_dbps;
    };
    const t rows[] = {
        {4, 0x000, 48000, 48000, 0, 0, 192},
        {12, 0x200, 6500, 7200, 0, 0, 26},
        {27, 0x227, 130000, 144000, 0, 0, 520},
        {53, 0x309, 86500, 96000, 0, 0, 346},
        {140, 0x400, 8600, 8900, 8100, 7300, 117},
        {252, 0x50E, 2100, 0, 2000, 1800, 29},
        {411, 0x52D, 5764800, 0, 5444400, 4900000, 78400},
    };
    for (const t &x : rows) {
        const wal_rate_row &r = row(x.rix);
        EXPECT_EQ(r.rate_code, x.code) << x.rix;
        EXPECT_EQ(r.kbps[0], x.k0) << x.rix;
        EXPECT_EQ(r.kbps[1], x.k1) << x.rix;
        EXPECT_EQ(r.kbps[2], x.k2) << x.rix;
        EXPECT_EQ(r.kbps[3], x.k3) << x.rix;
        EXPECT_EQ(r.n_dbps, x.n_dbps) << x.rix;
    }
}

TEST(WalRateTable, EhtDcmRatesAreHalfAndQuarterOfMcs0)
{
    for (uint32_t bw = 0; bw < BW_CNT; bw++) {
        for (uint32_t nss = 0; nss < 2; nss++) {
            SCOPED_TRACE("bw " + std::to_string(bw) + " nss " + std::to_string(nss));
            const wal_rate_row &m0 = row(rt_code_to_index(wal_rc_make(5, nss, 0), bw));
            const wal_rate_row &m14 = row(rt_code_to_index(wal_rc_make(5, nss, 14), bw));
            const wal_rate_row &m15 = row(rt_code_to_index(wal_rc_make(5, nss, 15), bw));
            EXPECT_EQ(m15.n_dbps, m0.n_dbps / 2);
            EXPECT_EQ(m14.n_dbps, m0.n_dbps / 4);
            for (uint32_t gi = 0; gi < WAL_RATE_GI_CNT; gi++) {
                EXPECT_NEAR(m15.kbps[gi], m0.kbps[gi] / 2.0, 100.0) << "GI " << gi;
                EXPECT_NEAR(m14.kbps[gi], m0.kbps[gi] / 4.0, 100.0) << "GI " << gi;
            }
        }
    }
}

/* The OFDM MCS order of rate codes is the L-SIG RATE field without its bit
 * 3, and the descriptor fillers' air time of the L-SIG code counts symbols
 * at the row's bits per symbol. */
TEST(WalRateTable, OfdmCodesAreTheLsigRates)
{
    for (const lsig &l : k_lsig) {
        const uint32_t code = lsig_value(l.r1_r4);
        SCOPED_TRACE("L-SIG " + std::string(l.r1_r4));
        ASSERT_EQ(code & WAL_RATE_LSIG_OFDM_BIT, WAL_RATE_LSIG_OFDM_BIT);
        const uint32_t mcs = code & 7u;
        EXPECT_GE(mcs, static_cast<uint32_t>(WIFIOFDM_48_MBPS_E));
        EXPECT_LE(mcs, static_cast<uint32_t>(WIFIOFDM_9_MBPS_E));
        const wal_rate_row &r = row(rt_code_to_index(mcs, 0));
        EXPECT_EQ(r.kbps[0], l.mbps_x10 * 100);
        EXPECT_EQ(r.n_dbps, l.n_dbps);
        if (mcs != WIFIOFDM_6_MBPS_E) {
            for (uint32_t len : {0u, 100u, 1500u, 4095u}) {
                const uint32_t bits = 8 * (len + 3);
                EXPECT_EQ(whal_xmit_ofdm_frame_duration(code, len), 20 + 4 * ((bits + r.n_dbps - 1) / r.n_dbps))
                    << "length " << len;
            }
        }
    }
    EXPECT_EQ(row(rt_code_to_index(WIFIOFDM_48_MBPS_E, 0)).kbps[0], 48000u);
    EXPECT_EQ(row(rt_code_to_index(WIFIOFDM_9_MBPS_E, 0)).kbps[0], 9000u);
}

/* The bytes of the table: the header, then 40-byte rows. */
TEST(WalRateTable, LayoutInMemory)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&wal_rate_table);
    const uint8_t header[8] = {0x9C, 0x01, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(b, header, sizeof(header)), 0);
    EXPECT_EQ(sizeof(wal_rate_table), 8u + 40u * RATE_TABLE_SIZE);
    const uint8_t rix140[40] = {
        0x01, 0x00, 0xFF, 0xFF, /* PHY-mode mask 0xFFFF0001 */
        0x01, 0x00, 0x00, 0x00, /* rate-class bits 1 */
        0x08, 0x00, 0x00, 0x00, /* table class 8: HE20 */
        0x01, 0x1F, 0x00, 0x00, /* one stream, capability bits 0x1F */
        0x98, 0x21, 0x00, 0x00, /* 8600 kbit/s at 0.8 µs */
        0xC4, 0x22, 0x00, 0x00, /* 8900 at 0.4 µs */
        0xA4, 0x1F, 0x00, 0x00, /* 8100 at 1.6 µs */
        0x84, 0x1C, 0x00, 0x00, /* 7300 at 3.2 µs */
        0x00, 0x04, 0x00, 0x00, /* rate code 0x400 */
        0x75, 0x00, 0x00, 0x00, /* 117 data bits per symbol */
    };
    EXPECT_EQ(test_support::hex(b + 8 + 40 * 140, 40), test_support::hex(rix140, 40));
}

/* ---- rates ------------------------------------------------------------------------------------- */

TEST(WalRate, KbpsByGuardInterval)
{
    struct k {
        uint32_t rix, flags, kbps;
    };
    const k cases[] = {
        {140, gi_flags(0), 8600},
        {140, gi_flags(1), 8900},
        {140, gi_flags(2), 8100},
        {140, gi_flags(3), 7300},
        {140, gi_flags(2) | kDcm, 4300}, /* DCM: half the 0.8 µs rate at any GI but 0.4 µs */
        {140, gi_flags(1) | kDcm, 8900},
        {12, gi_flags(1), 7200},
        {12, gi_flags(1) | 0x7u << 21 | 0xFFu, 7200}, /* bandwidth and chains not read */
        {RATE_TABLE_SIZE, gi_flags(0), 0},
        {kNone, gi_flags(0), 0},
    };
    for (const k &x : cases)
        EXPECT_EQ(wal_rate_get_kbps_by_gi(x.rix, x.flags), x.kbps) << x.rix << " flags " << std::hex << x.flags;
}

TEST(WalRate, SymbolTimes)
{
    struct s {
        uint32_t cls, gi, ns;
    };
    const s cases[] = {
        {0, 1, 4000},
        {1, 1, 4000},
        {2, 1, 3600},
        {3, 0, 4000},
        {7, 1, 3600},
        {4, 2, 4000},
        {8, 0, 13600},
        {8, 1, 13200},
        {9, 2, 14400},
        {11, 3, 16000},
        {12, 0, 13600},
        {12, 1, 13600},
        {14, 2, 14400},
        {16, 3, 16000},
        {17, 1, 4000},
        {200, 3, 4000},
    };
    for (const s &x : cases)
        EXPECT_EQ(wal_rate_get_symbol_ns(x.cls, gi_flags(x.gi)), x.ns) << "class " << x.cls << " GI " << x.gi;
}

TEST(WalRate, BytesInDuration)
{
    struct b {
        const char *name;
        uint32_t rix, gi, us, scale, bytes;
    };
    const b cases[] = {
        {"CCK: the cap whatever the duration", 0, 0, 0, 1, 2304},
        {"CCK, long", 3, 0, 100000, 1, 2304},
        {"CCK, scale 3", 2, 0, 1, 3, 3 * 2304},
        {"HT20 MCS 0: 250 symbols", 12, 0, 1000, 1, 812},
        {"HT20 MCS 0 short GI: 277 symbols", 12, 1, 1000, 1, 900},
        {"OFDM 6 Mbit/s", 7, 0, 1000, 1, 750},
        {"OFDM 54 Mbit/s: the legacy cap", 8, 0, 5484, 1, 2304},
        {"HT40 MCS 15: the HT cap", 43, 1, 10000, 1, 65535},
        {"VHT160 MCS 11 x2: the VHT cap", 139, 0, 5484, 1, 1048575},
        {"HE20 MCS 0: 73 symbols", 140, 0, 1000, 1, 1067},
        {"HE160 MCS 13 x2: the HE cap", 251, 3, 20000, 1, 4194303},
        {"EHT320 MCS 13 x2 at 3.2 µs: 342 symbols", 411, 3, 5484, 1, 3351600},
        {"EHT320 MCS 13 x2, scale 0", 411, 0, 5484, 0, 0},
        {"no overflow: saturates", 411, 0, UINT32_MAX, UINT32_MAX, UINT32_MAX},
        {"rix past the table", RATE_TABLE_SIZE, 0, 1000, 1, 0},
    };
    for (const b &x : cases)
        EXPECT_EQ(wal_rate_bytes_in_duration(&wal_rate_table, x.rix, gi_flags(x.gi), x.us, x.scale), x.bytes) << x.name;
}

/* ---- RU rates ------------------------------------------------------------------------------------- */

TEST(WalRate, RuAllocationToRuSize)
{
    struct r {
        uint32_t idx;
        int32_t size;
        bool trace;
    };
    const r cases[] = {
        {0, 0, false},    {36, 0, false},   {37, 1, false},   {52, 1, false},  {53, 3, false},   {60, 3, false},
        {61, 5, false},   {64, 5, false},   {65, 6, false},   {66, 6, false},  {67, 8, false},   {68, 11, false},
        {69, 15, false},  {70, 2, false},   {75, 2, false},   {76, 2, true},   {80, 2, false},   {81, 4, true},
        {86, 4, false},   {87, 4, true},    {88, 4, true},    {89, 4, false},  {90, 7, false},   {93, 7, false},
        {94, 9, false},   {95, 9, false},   {96, 10, false},  {99, 10, false}, {100, 12, false}, {103, 12, false},
        {104, 13, false}, {105, 14, false}, {106, 14, false}, {107, -1, true}, {127, -1, true},
    };
    trace_count traces;
    for (const r &x : cases) {
        for (uint32_t bit0 : {0u, 1u}) {
            EXPECT_EQ(wal_rate_ru_alloc_to_ru_size(2 * x.idx + bit0), x.size) << "index " << x.idx;
            EXPECT_EQ(traces.taken(), x.trace ? 1u : 0u) << "index " << x.idx;
        }
    }
    /* Bits above the 7-bit index are not read. */
    EXPECT_EQ(wal_rate_ru_alloc_to_ru_size(0x100 | 2 * 61), 5);
}

TEST(WalRate, RuKbps)
{
    trace_count traces;
    EXPECT_EQ(wal_rate_ru_kbps(0, 0, 2 * 61), 8602u);     /* RU242, BPSK 1/2: 117 bits per 13.6 µs */
    EXPECT_EQ(wal_rate_ru_kbps(13, 1, 2 * 69), 5764705u); /* 4x996, 4096-QAM 5/6 x2: 78400 bits per 13.6 µs */
    EXPECT_EQ(traces.taken(), 0u);
    EXPECT_EQ(wal_rate_ru_kbps(0, 0, 2 * 107), 0u);
    EXPECT_EQ(traces.taken(), 1u);
    /* EHT MCS 15 and 14: half and a quarter of MCS 0; nothing past them. */
    const uint32_t m0 = wal_rate_ru_kbps(0, 1, 2 * 67);
    EXPECT_EQ(wal_rate_ru_kbps(15, 1, 2 * 67), m0 / 2);
    EXPECT_EQ(wal_rate_ru_kbps(14, 1, 2 * 67), m0 / 4);
    EXPECT_EQ(traces.taken(), 0u);
    EXPECT_EQ(wal_rate_ru_kbps(16, 0, 2 * 61), 0u);
    EXPECT_EQ(wal_rate_ru_kbps(31, 0, 2 * 61), 0u);
    EXPECT_EQ(wal_rate_ru_kbps(0, 8, 2 * 61), 0u);
    EXPECT_EQ(wal_rate_ru_kbps(0, UINT32_MAX, 2 * 61), 0u);
    EXPECT_EQ(traces.taken(), 4u);
}

/* On the RU that fills its bandwidth, every HE and EHT row gives its own
 * rate column, MCS 14 and 15 included. */
TEST(WalRate, CodeToKbpsOnTheFullBandRu)
{
    const uint32_t full_ru[BW_CNT] = {5, 6, 8, 11, 15};
    for (uint32_t rix = 140; rix < RATE_TABLE_SIZE; rix++) {
        const wal_rate_row &r = row(rix);
        const uint32_t ru = full_ru[class_bw(r.table_class)];
        for (uint32_t gi = 0; gi < WAL_RATE_GI_CNT; gi++) {
            if (r.kbps[gi] == 0)
                continue;
            EXPECT_NEAR(wal_rate_code_to_kbps(rix, gi_flags(gi), ru), r.kbps[gi], 100.0)
                << "rix " << rix << " GI " << gi;
        }
        EXPECT_NEAR(wal_rate_code_to_kbps(rix, gi_flags(0) | kDcm, ru), r.kbps[0] / 2.0, 100.0) << "rix " << rix;
    }
    /* HE MCS 0 on RU242 against the integer RU rule. */
    EXPECT_NEAR(wal_rate_code_to_kbps(140, 0, 5), wal_rate_ru_kbps(0, 0, 2 * 61), 1.0);
    EXPECT_EQ(wal_rate_code_to_kbps(140, 0, WAL_RATE_RU_SIZE_CNT), 0u);
    EXPECT_EQ(wal_rate_code_to_kbps(RATE_TABLE_SIZE, 0, 5), 0u);
}

/* ---- rate masks ------------------------------------------------------------------------------------- */

TEST(WalRateMask, LimitsOfEachMask)
{
    const uint32_t limits[WHAL_RC_MASK_IDX_MAX][2] = {
        {0, 11},
        {12, 27},
        {28, 43},
        {44, 67},
        {68, 91},
        {92, 115},
        {116, 139},
        {140, 167},
        {168, 195},
        {196, 223},
        {224, 251},
        {252, 283},
        {284, 315},
        {316, 347},
        {348, 379},
        {380, 411},
    };
    for (uint32_t m = 0; m < WHAL_RC_MASK_IDX_MAX; m++) {
        uint32_t last = 0, first = 0;
        EXPECT_EQ(rt_get_rix_limits_from_mask_idx(&last, &first, m), limits[m][0]) << m;
        EXPECT_EQ(first, limits[m][0]) << m;
        EXPECT_EQ(last, limits[m][1]) << m;
        EXPECT_EQ(rt_get_rix_limits_from_mask_idx(nullptr, nullptr, m), limits[m][0]) << m;
    }
    EXPECT_EQ(rt_get_rix_limits_from_mask_idx(nullptr, nullptr, WHAL_RC_MASK_IDX_HE_20), 140u);
}

/* Every row sits in the mask of its class, at rix - first, within 64 bits;
 * its bandwidth flags name the bandwidth its code is found at. */
TEST(WalRateMask, EveryRowInItsMask)
{
    for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
        uint32_t bit = 99, mask = 99, bit2 = 99;
        EXPECT_EQ(rt_get_rc_mask_bit_idx_from_rix(&wal_rate_table, rix, &bit), &row(rix));
        wal_rate_get_tbl_entry(&wal_rate_table, rix, &mask, &bit2);
        uint32_t last = 0, first = 0;
        rt_get_rix_limits_from_mask_idx(&last, &first, mask);
        EXPECT_EQ(bit, rix - first) << rix;
        EXPECT_EQ(bit2, bit) << rix;
        EXPECT_LT(bit, A_RATEMASK_NUM_BITS) << rix;
        EXPECT_LE(rix, last) << rix;
        EXPECT_EQ(mask, row(rix).table_class <= 1 ? 0u : row(rix).table_class - 1) << rix;

        const uint32_t bw = wal_rate_get_bw_flags(&wal_rate_table, rix) >> 21;
        EXPECT_EQ(bw, class_bw(row(rix).table_class)) << rix;
        EXPECT_EQ(rt_code_to_index(row(rix).rate_code, bw), rix) << rix;
    }
    /* The pointers are optional. */
    EXPECT_EQ(rt_get_rc_mask_bit_idx_from_rix(&wal_rate_table, 5, nullptr), &row(5));
    uint32_t mask = 99;
    wal_rate_get_tbl_entry(&wal_rate_table, 150, &mask, nullptr);
    EXPECT_EQ(mask, WHAL_RC_MASK_IDX_HE_20);
    EXPECT_EQ(wal_rate_get_bw_flags(&wal_rate_table, RATE_TABLE_SIZE), 0u);
}

TEST(WalRateMaskDeathTest, OutsideTheMasksStops)
{
    struct d {
        const char *msg;
        void (*body)();
    };
    static wal_rate_tbl broken;
    const d cases[] = {
        {"idx < WHAL_RC_MASK_IDX_MAX", [] { rt_get_rix_limits_from_mask_idx(nullptr, nullptr, 16); }},
        {"rix < RATE_TABLE_SIZE", [] { rt_get_rc_mask_bit_idx_from_rix(&wal_rate_table, RATE_TABLE_SIZE, nullptr); }},
        /* A row whose class puts it 64 or more rows past its mask's start. */
        {"bit_idx < A_RATEMASK_NUM_BITS",
         [] {
             broken = wal_rate_table;
             broken.rows[100].table_class = 2;
             uint32_t bit = 0;
             rt_get_rc_mask_bit_idx_from_rix(&broken, 100, &bit);
         }},
    };
    for (const d &x : cases) {
        std::string rec = arm_exit_record();
        EXPECT_EXIT(
            {
                errPdInit();
                print_desc_on_exit();
                x.body();
            },
            ::testing::ExitedWithCode(EXIT_CODE_FATAL),
            std::string("desc line=[0-9]+ msg=<Assertion ") + x.msg + " failed> file=<wal_rate>\n");
        expect_fatal_record(read_record(rec));
    }
}

/* ---- legacy ------------------------------------------------------------------------------------------- */

TEST(WalRateLegacy, LegacyIndexToCode)
{
    /* Legacy indexes 0-3 are the CCK rates, 4-11 the OFDM rates. */
    const uint32_t kbps[WAL_RATE_LEGACY_CNT] = {
        1000, 2000, 5500, 11000, 6000, 9000, 12000, 18000, 24000, 36000, 48000, 54000};
    trace_count traces;
    for (uint32_t i = 0; i < WAL_RATE_LEGACY_CNT; i++) {
        const uint32_t preamble = i < 4 ? 1u : 0u;
        const uint16_t code = wal_rate_legacy_rix_to_code(i, preamble);
        EXPECT_EQ(wal_rc_preamble(code), preamble) << i;
        EXPECT_EQ(row(rt_code_to_index(code, 0)).kbps[0], kbps[i]) << i;
        EXPECT_EQ(wal_rate_legacy_rix_to_code(i, 1 - preamble), WAL_RATE_LEGACY_INVALID) << i;
    }
    const uint16_t ofdm_codes[8] = {3, 7, 2, 6, 1, 5, 0, 4};
    for (uint32_t i = 4; i < WAL_RATE_LEGACY_CNT; i++)
        EXPECT_EQ(wal_rate_legacy_rix_to_code(i, 0), ofdm_codes[i - 4]);
    EXPECT_EQ(traces.taken(), 0u);

    EXPECT_EQ(wal_rate_legacy_rix_to_code(12, 0), WAL_RATE_LEGACY_BAD_INDEX);
    EXPECT_EQ(traces.taken(), 1u);
    EXPECT_EQ(wal_rate_legacy_rix_to_code(UINT32_MAX, 1), WAL_RATE_LEGACY_BAD_INDEX);
    EXPECT_EQ(traces.taken(), 1u);
    EXPECT_EQ(wal_rate_legacy_rix_to_code(5, 2), WAL_RATE_LEGACY_INVALID);
    EXPECT_EQ(wal_rate_legacy_rix_to_code(0, UINT32_MAX), WAL_RATE_LEGACY_INVALID);
    EXPECT_EQ(traces.taken(), 0u);
}

TEST(WalRateLegacy, FastestLegacyRateBelow)
{
    EXPECT_EQ(wal_rate_get_legacy_rix_below(&wal_rate_table, 12), 7u);  /* 6.5 Mbit/s: 6 Mbit/s */
    EXPECT_EQ(wal_rate_get_legacy_rix_below(&wal_rate_table, 3), 3u);   /* 1 Mbit/s: itself */
    EXPECT_EQ(wal_rate_get_legacy_rix_below(&wal_rate_table, 11), 11u); /* 9 Mbit/s above 6 */
    EXPECT_EQ(wal_rate_get_legacy_rix_below(&wal_rate_table, 1), 1u);   /* 5.5 above 2 */
    EXPECT_EQ(wal_rate_get_legacy_rix_below(&wal_rate_table, RATE_TABLE_SIZE), kNone);

    /* For every row: a legacy row not faster, and no legacy row between. */
    for (uint32_t rix = 0; rix < RATE_TABLE_SIZE; rix++) {
        const uint32_t below = wal_rate_get_legacy_rix_below(&wal_rate_table, rix);
        ASSERT_LT(below, 12u) << rix;
        const uint32_t k = row(rix).kbps[0], kb = row(below).kbps[0];
        EXPECT_LE(kb, k) << rix;
        for (uint32_t l = 0; l < 12; l++)
            EXPECT_FALSE(row(l).kbps[0] > kb && row(l).kbps[0] <= k) << rix << " passes over " << l;
    }

    /* A row slower than every legacy rate has none below it. */
    static wal_rate_tbl slow;
    slow = wal_rate_table;
    slow.rows[252].kbps[0] = 900;
    EXPECT_EQ(wal_rate_get_legacy_rix_below(&slow, 252), kNone);
}

}  // namespace
