// Shared builders of the board-data attach tests: the host's images of
// every configuration (through the host peer's builder, as wlanhost
// downloads them), images spoiled the ways a host can spoil them, the
// stand-ins put back as an image start leaves them, the attach run over
// an image as the WHAL runs it (with the WHAL's microsecond sync), and
// readers of the attach's log lines and of the transceiver's commands.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "hw/hw_model.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_attach_testing.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_dfs_testing.h"
#include "phy/phyrf_hca_testing.h"
#include "platform/hostdata/platform_board_rec.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/hca_rig.h"
#include "tests/support/trx_rec_rig.h"
#include "whal/whal_mlo.h"

namespace bdf_attach_rig {

/* The host's image of configuration config. */
inline std::vector<uint8_t> image(uint8_t config, uint8_t seed = 1) { return host::bdf_image(config, seed); }

/* The same image with one byte of its body flipped: the checksum fails. */
inline std::vector<uint8_t> image_bad_sum(uint8_t config)
{
    std::vector<uint8_t> img = image(config);
    img[img.size() / 2] ^= 0x5A;
    return img;
}

/* A record of the in-memory log written since seq: its format and words. */
struct log_line {
    std::string fmt;
    std::vector<uint32_t> args;
};
inline std::vector<log_line> log_since(uint32_t seq)
{
    std::vector<log_line> out;
    const uint32_t end = wlan_log_mem_written();
    wlan_log_mem_rec r;
    for (uint32_t s = seq; s != end; s++)
        if (wlan_log_mem_read(s, &r))
            out.push_back({wlan_log_desc_at(r.desc_index)->fmt, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    return out;
}
inline size_t count_fmt(const std::vector<log_line> &l, const std::string &prefix)
{
    size_t n = 0;
    for (const log_line &x : l)
        n += x.fmt.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

/* The transceiver's commands in order. */
inline std::vector<uint32_t> trx_cmds() { return trx_rec_rig::cmds(); }

class BdfAttach : public ::testing::Test {
protected:
    void SetUp() override
    {
        hw_model::reset();
        hca_rig::components_lay();
        trx_rec_rig::install();
        phyrf_attach_reset();
        phyrf_dfs_reset();
        platform_board_rec_reset();
        phyrf_attach_usec_sync_hook = whal_sync_usec_timer;
        hw_model::write_log_clear();
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        hca_rig::components_lay();
        phyrf_attach_reset();
        phyrf_dfs_reset();
        platform_board_rec_reset();
    }
    /* Runs the attach over img as the WHAL does; mac_out preset to 0xEE. */
    void attach(const std::vector<uint8_t> &img)
    {
        img_ = img;
        memset(mac_, 0xEE, sizeof mac_);
        phyrf_bdf_attach_image(img_.data(), (uint32_t)img_.size(), mac_);
    }
    std::vector<log_line> log() const { return log_since(seq_); }
    const phyrf_attach_ctx *ctx() const { return g_phyrf_attach_ctx; }
    size_t off(const uint8_t *p) const { return p == nullptr ? 0 : (size_t)(p - img_.data()); }

    std::vector<uint8_t> img_;
    uint8_t mac_[6] = {};
    uint32_t seq_ = 0;
};

}  // namespace bdf_attach_rig
