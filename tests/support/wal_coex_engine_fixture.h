// Shared builders of the coex engine tests: the MAC coex fixture with the
// link up, an MCI interface configured and coex on MAC 0, the engine
// attached on a 2.4 GHz start channel, the model's Bluetooth controller,
// builders of the GPMs Bluetooth sends, a pump that runs the receive ring
// as the SMH service does, and readers of what the firmware sent.
#pragma once

#include <array>
#include <cstring>
#include <vector>

#include "tests/support/whal_coex_fixture.h"
#include "wal/wal_pdev.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_bt.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_le.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wlan_coex_main.h"

namespace wal_coex_test {

using namespace whal_coex_test;

/* A coex GPM from Bluetooth: type 0x0C, opcode, payload bytes from byte 6. */
inline hw_coex::gpm bt_gpm(uint8_t opcode, std::vector<uint8_t> payload = {}, uint8_t type = 0x0C)
{
    hw_coex::gpm m{};
    m[4] = type;
    m[5] = opcode;
    for (size_t i = 0; i < payload.size() && 6 + i < m.size(); i++)
        m[6 + i] = payload[i];
    return m;
}
/* A link update (opcode 5) of one profile on one remote id; link_type is
 * the record's link-type byte, ver_class its BT-version class. */
inline hw_coex::gpm link_update(uint8_t remote, uint8_t profile, uint8_t state, uint16_t interval, uint8_t role = 0,
                                uint8_t link_type = 0, uint8_t ver_class = 0)
{
    return bt_gpm(0x05,
                  {profile, remote, state, ver_class, role, 0, (uint8_t)interval, (uint8_t)(interval >> 8), link_type});
}

class CoexEngineFixture : public CoexFixture {
protected:
    static constexpr uint32_t kMciIface = 0x10;

    void SetUp() override
    {
        CoexFixture::SetUp();
        whal_mci_config({nullptr, nullptr, kMciIface, kPollLimit, 1});
        link_up();
        cfg->coex_mac = 0;
        cfg->coex_band = 0;
        wal_channel ch{};
        ch.mhz = 2437;
        ch.band = WAL_CHAN_BAND_2G;
        wlan_coex_module_init();
        wal_coex_attach(nullptr, &ch);
        dev = wal_coex_dev_get();
        bt = wal_coex_bt_dev_get();
        gpm = wal_mci_gpm_ctx_get();
        ASSERT_NE(dev, nullptr);
        ASSERT_NE(bt, nullptr);
        ASSERT_NE(gpm, nullptr);
        mark();
    }

    void TearDown() override
    {
        wal_coex_engine_forget();
        CoexFixture::TearDown();
    }

    /* What was sent and logged before this point is no longer read. */
    void mark()
    {
        sent_base = hw_coex::gpms_received().size();
        log_seq = wlan_log_mem_written();
    }
    /* GPMs the firmware sent since mark(). */
    std::vector<hw_coex::gpm> sent() const
    {
        const auto all = hw_coex::gpms_received();
        return std::vector<hw_coex::gpm>(all.begin() + (long)sent_base, all.end());
    }
    std::vector<uint8_t> sent_opcodes() const
    {
        std::vector<uint8_t> v;
        for (const auto &m : sent())
            v.push_back(m[5]);
        return v;
    }
    /* Bluetooth sends m; the SMH service's ring pass hands it on. */
    void from_bt(const hw_coex::gpm &m)
    {
        ASSERT_TRUE(hw_coex::peer_send_gpm(m));
        whal_coex_gpm_rx();
    }
    /* Runs the receive ring until the controller has nothing more to say. */
    void pump()
    {
        for (int i = 0; i < 8; i++)
            whal_coex_gpm_rx();
    }
    /* Coex switched on as Bluetooth's first message leaves it. */
    void coex_on()
    {
        whal_coex_set_log_enable(1);
        mark();
    }

    wal_coex_dev *dev = nullptr;
    wal_coex_bt_dev *bt = nullptr;
    wal_mci_gpm_ctx *gpm = nullptr;
    size_t sent_base = 0;
};

}  // namespace wal_coex_test
