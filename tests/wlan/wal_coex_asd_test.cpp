// Antenna-sharing status from BT and the factory test's coex record: BT's
// status byte is checked against the local grant byte, and a status that
// asks for the grants withdraws WLAN's grant and sends one ASD status
// indication (0x42) with grant 0; a factory-test start on 5 GHz raises
// reason 51 and leaves the running flag clear.
#include <gtest/gtest.h>

#include "tests/support/wal_coex_engine_fixture.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"

namespace {

using wal_coex_test::bt_gpm;
using wal_coex_test::CoexEngineFixture;

class CoexAsd : public CoexEngineFixture {};

TEST_F(CoexAsd, TheStatusByteDecidesTheResultAndTheIndication)
{
    struct row {
        uint8_t status, grant;
        int32_t ret;
        uint32_t indications; /* 0x42 messages sent */
        uint8_t grant_after;
    };
    const row rows[] = {
        {0x01, 0, 0, 0, 0},  /* nothing asked: nothing sent */
        {0x08, 0, -1, 1, 0}, /* receive index 4: the grant goes, one indication */
        {0x02, 0, -1, 1, 0}, /* transmit index 4 */
        {0x02, 1, 0, 1, 0},  /* agrees with grant bit 0, still asks for it */
        {0x0A, 3, 0, 1, 0},
        {0x00, 0, 0, 0, 0},
        {0x00, 2, -1, 0, 2}, /* grant bit 1 without BT's bit 3 */
    };
    for (const row &r : rows) {
        coex_on();
        wal_coex_asd_get()->local_grant = r.grant;
        const uint32_t ind = wal_coex_asd_get()->indications;
        hw_coex::gpm m = bt_gpm(65, {r.status, 0x11, 0x22, 0x33});
        EXPECT_EQ(wal_coex_asd_status_rx(m.data()), r.ret) << "status " << (int)r.status;
        EXPECT_EQ(wal_coex_asd_get()->indications - ind, r.indications) << "status " << (int)r.status;
        EXPECT_EQ(wal_coex_asd_get()->local_grant, r.grant_after) << "status " << (int)r.status;
        EXPECT_EQ(wal_coex_asd_get()->status, 0x33221100u | r.status);
        uint32_t asd = 0;
        for (const auto &g : sent())
            asd += g[5] == MCI_GPM_ASD_STATUS ? 1u : 0u;
        EXPECT_EQ(asd, r.indications) << "status " << (int)r.status;
        EXPECT_EQ(logs("WAL_COEX_BT_ML:").size(), 1u);
    }
}

TEST_F(CoexAsd, BtsOpcode65ReachesTheCheck)
{
    coex_on();
    from_bt(bt_gpm(65, {0x08}));
    EXPECT_EQ(wal_coex_asd_get()->status & 0xFFu, 0x08u);
    EXPECT_EQ(logs("WAL_COEX_BT_ML:").size(), 1u);
}

TEST_F(CoexAsd, AFactoryTestOn5GhzRaisesReason51AndDoesNotRun)
{
    wal_coex_ftm_init();
    EXPECT_EQ(dev->ftm_mode, 1u);
    struct row {
        uint32_t state, mhz;
        uint32_t running, reason;
    };
    const row rows[] = {
        {2, 5180, 0, 51},
        {3, 5180, 0, 50},
        {2, 2437, 1, 49},
        {3, 2437, 0, 50},
        {4, 2412, 1, 49},
        {5, 2412, 0, 50},
        {7, 2412, 0, 50}, /* other states: nothing */
    };
    for (const row &r : rows) {
        wal_coex_ftm_state_update(r.state, r.mhz);
        EXPECT_EQ(wal_coex_ftm_running(), r.running) << r.state << " " << r.mhz;
        EXPECT_EQ(dev->ftm_running, r.running) << r.state << " " << r.mhz;
        EXPECT_EQ(wal_coex_ftm_get()->last_reason, r.reason) << r.state << " " << r.mhz;
    }
    EXPECT_EQ(wal_coex_ftm_get()->mode, 3u) << "the receive start";
}

}  // namespace
