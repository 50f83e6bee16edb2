// A soc of one hand-made pdev (MAC 0, eight vdev slots) beside the HTT
// link of the in-process host: ask() sends one extended statistics request
// for pdev 1 and returns the confirmations it caused, each decoded whole.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "hostif/htt/wal_htt_stats.h"
#include "hostif/htt/wal_htt_stats_testing.h"
#include "tests/support/htt_link.h"
#include "wal/wal_pdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

namespace htt_stats_test {

// Each test gets a WAL soc whose first pdev slot points into the fixture object itself. SetUp
// saves the soc, brings up and connects the link, then resets the statistics state, installs the
// handlers and wires the pdev. A request goes through send(), which collects whatever HTT has sent
// by the time h2t() returns. TearDown puts the soc back last, so no pointer to the fixture's pdev
// outlives it.
class HttStatsPdevTest : public ::testing::Test, protected htt_link::rig {
protected:
    static constexpr uint32_t kVdevs = 8;
    static constexpr uint64_t kCookie = 0x1122334455667788ull;

    wal_soc saved_soc{};
    wal_pdev pdev{};
    whal_dev whal{};
    void *vdev_slots[kVdevs] = {};
    // The slots start out null, so a test that wants a vdev must point a slot at one of these.
    wal_vdev vdev_objs[kVdevs];

    void SetUp() override
    {
        saved_soc = *wal_soc_get();
        memset(vdev_objs, 0, sizeof(vdev_objs));
        start();
        connect();
        wal_htt_stats_reset_state();
        wal_htt_stats_handlers_init();
        whal.mac_id = 0;
        whal.regs = WHAL_PMAC0_REGS;
        pdev.mac_id = 0;
        pdev.whal = &whal;
        pdev.max_vdevs = kVdevs;
        pdev.vdev_table = vdev_slots;
        wal_soc *s = wal_soc_get();
        s->num_pdevs = 1;
        for (uint32_t i = 0; i < WAL_SOC_MAX_PDEVS; i++)
            s->pdevs[i] = i == 0 ? &pdev : nullptr;
    }
    void TearDown() override
    {
        wal_htt_stats_reset_state();
        stop();
        *wal_soc_get() = saved_soc;
    }

    /* Sends one request and returns the confirmations it caused. */
    std::vector<host::htt_stats_conf> ask(uint8_t type, std::vector<uint32_t> params = {}, uint8_t pdevs = 0x02)
    {
        host::htt_ext_stats_fields f;
        f.type = type;
        f.pdev_bitmap = pdevs;
        // Parameters past the fourth are dropped.
        for (size_t i = 0; i < params.size() && i < 4; i++)
            f.param[i] = params[i];
        f.cookie = kCookie;
        return send(host::htt_ext_stats_req_msg(f));
    }
    std::vector<host::htt_stats_conf> send(const std::vector<uint8_t> &msg)
    {
        // Forgets earlier sends, so t2h() below yields this request's messages alone.
        settle();
        h2t(msg);
        std::vector<host::htt_stats_conf> out;
        for (const auto &m : t2h()) {
            host::htt_stats_conf c;
            // A failed check doesn't stop the loop; the entry is still returned.
            EXPECT_TRUE(host::htt_stats_conf_decode(m.data(), m.size(), c)) << htt_link::hex(m);
            EXPECT_FALSE(c.truncated);
            // Sixteen bytes precede the TLVs: with 40 TLV bytes the message must be exactly 56
            // long.
            EXPECT_EQ(m.size(), 16u + c.tlv_bytes);
            out.push_back(c);
        }
        settle();
        return out;
    }
};

}  // namespace htt_stats_test
