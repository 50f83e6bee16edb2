// The factory test's static puncture configuration: a channel set-up's
// pattern and bandwidth code give the allowed mask, the puncture class and
// the record rate control reads (golden bytes), an inactive configuration
// clears all five entries, and the words follow the enable.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ext_radio/wal/wal_rate_ext.h"
#include "tests/support/log_records.h"

namespace ext_static_punct {

std::vector<uint8_t> record_bytes()
{
    std::vector<uint8_t> b(sizeof static_punct_cfg);
    memcpy(b.data(), &static_punct_cfg, b.size());
    return b;
}

struct StaticPunct : ::testing::Test {
    void SetUp() override { tcmd_static_punct_forget(); }
    void TearDown() override { tcmd_static_punct_forget(); }
    static void expect_words(uint32_t enable)
    {
        EXPECT_EQ(static_punct_enable, enable);
        EXPECT_EQ(static_punct_active, enable);
        EXPECT_EQ(static_punct_disable, enable == 0 ? 1u : 0u);
        EXPECT_EQ(static_punct_cfg.enable, enable);
    }
};

TEST_F(StaticPunct, PatternOnBandwidthCodeRecordsItsConfiguration)
{
    struct row {
        const char *name;
        uint16_t pattern;
        uint32_t code;
        uint32_t want_allowed, want_bw, want_punct;
    };
    const row rows[] = {
        {"160 MHz, two subchannels", 0x0003, 0x21, 0xFC, WAL_RATE_BW_160, WAL_PUNCT_40},
        {"160 MHz alternative code", 0x0080, 0x26, 0x7F, WAL_RATE_BW_160, WAL_PUNCT_20},
        {"80 MHz, one", 0x0002, 0x20, 0xD, WAL_RATE_BW_80, WAL_PUNCT_20},
        {"80 MHz, pattern bits past 80 MHz", 0x00F1, 0x25, 0xE, WAL_RATE_BW_80, WAL_PUNCT_NONE},
        {"320 MHz, four", 0xF000, 0x22, 0x0FFF, WAL_RATE_BW_320, WAL_PUNCT_80},
        {"320 MHz, six", 0x003F, 0x27, 0xFFC0, WAL_RATE_BW_320, WAL_PUNCT_120},
        {"three bits: no class", 0x0007, 0x21, 0xF8, WAL_RATE_BW_160, WAL_PUNCT_NONE},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tcmd_static_punct_forget();
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(tcmd_static_puncture_config(r.pattern, r.code), r.want_allowed);
        expect_words(1);
        EXPECT_EQ(static_punct_cfg.count, 1u);
        EXPECT_EQ(static_punct_cfg.allowed_mask[0], r.want_allowed);
        EXPECT_EQ(static_punct_cfg.mode[0], r.want_bw);
        /* The class rate control reads is the one of the bandwidth and
         * the punctured mode of the pattern's count. */
        uint32_t bw, punct;
        wal_rate_bw_class_split(static_punct_cfg.bw_class[0], &bw, &punct);
        EXPECT_EQ(bw, r.want_bw);
        EXPECT_EQ(punct, r.want_punct);
        const auto logs = log_records::of(seq, "static puncture: pattern 0x%x allowed 0x%x class code %d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0], (std::vector<uint32_t>{r.pattern, r.want_allowed, r.want_punct}));
    }
    /* Golden bytes: 0x0003 on 0x21, mode 3, mask 0xFC, class 4 (160 MHz
     * with 40 MHz punctured). */
    tcmd_static_puncture_config(0x0003, 0x21);
    const std::vector<uint8_t> want = {0xFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, /* masks */
                                       3,    0, 0, 0, 0,                /* modes */
                                       4,    0, 0, 0, 0,                /* classes */
                                       1,    1};                        /* count, enable */
    EXPECT_EQ(record_bytes(), want);
}

TEST_F(StaticPunct, InactiveConfigurationClearsEveryEntry)
{
    struct row {
        const char *name;
        uint16_t pattern;
        uint32_t code;
    };
    for (const row &r : {row{"no pattern", 0, 0x21},
                         row{"code 0x23", 0x0003, 0x23},
                         row{"code 0", 0x0003, 0},
                         row{"code 0xFFFFFFFF", 0x0003, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(r.name);
        memset(&static_punct_cfg, 0x5A, sizeof static_punct_cfg);
        static_punct_active = static_punct_enable = 1;
        EXPECT_EQ(tcmd_static_puncture_config(r.pattern, r.code), 0u);
        expect_words(0);
        EXPECT_EQ(record_bytes(), std::vector<uint8_t>(sizeof static_punct_cfg, 0));
    }
}

TEST_F(StaticPunct, RecordBoundsItsCountAndClassOfADisabledEntry)
{
    const uint8_t mode = WAL_RATE_BW_320, code = WAL_PUNCT_80;
    const uint16_t mask = 0x0FFF;
    memset(&static_punct_cfg, 0x5A, sizeof static_punct_cfg);
    /* Disabled with an entry: its mask, no class; the others cleared. */
    tcmd_static_puncture_record(0, 1, &mode, &mask, &code);
    expect_words(0);
    EXPECT_EQ(static_punct_cfg.allowed_mask[0], mask);
    EXPECT_EQ(static_punct_cfg.bw_class[0], 0u);
    for (uint32_t i = 1; i < STATIC_PUNCT_CFG_ENTRIES; i++)
        EXPECT_EQ(static_punct_cfg.allowed_mask[i] | static_punct_cfg.mode[i] | static_punct_cfg.bw_class[i], 0) << i;
    /* A count past the record is held at five entries. */
    tcmd_static_puncture_record(1, 200, &mode, &mask, &code);
    EXPECT_EQ(static_punct_cfg.count, STATIC_PUNCT_CFG_ENTRIES);
    EXPECT_EQ(static_punct_cfg.bw_class[0], wal_rate_bw_class_get(WAL_RATE_BW_320, WAL_PUNCT_80));
    /* The bit count looks at the low 16 bits only. */
    EXPECT_EQ(ftm_popcount16(0xFFFF0000u), 0u);
    EXPECT_EQ(ftm_popcount16(0x0001F00Fu), 8u);
    EXPECT_EQ(ftm_popcount16(0xFFFFFFFFu), 16u);
}

}  // namespace ext_static_punct
