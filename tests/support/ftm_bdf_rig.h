/*
 * The factory test's board-data and CTL commands driven through the host
 * peer (ftm_rig.h): a board-data image built with the host's builder put
 * in place of the attached one, the component objects laid afresh, PHY 0
 * up, and helpers that send one command and give its reply's parameters
 * by id.  Everything is put back at the end.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/phyrf_bdf_view.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/wlan/wlan_log_capture.h"

namespace ftm_bdf_rig {

using ftm_rig::parm;
using parms = std::map<uint32_t, host::tlv2_parm>;

/* The 16-bit XOR of an image's half-words (0xFFFF when its checksum
 * holds). */
inline uint16_t xor16(const std::vector<uint8_t> &img)
{
    uint16_t x = 0;
    for (size_t i = 0; i + 1 < img.size(); i += 2)
        x ^= (uint16_t)(img[i] | img[i + 1] << 8);
    return x;
}

class FtmBdfRig : public ftm_rig::FtmRig {
protected:
    std::vector<uint8_t> img_;
    uint32_t seq_ = 0;

    void SetUp() override
    {
        FtmRig::SetUp();
        hca_rig::components_lay();
        phyrf_ctl_forget();
        pdev_.mac_active = 1;
        use(host::bdf_image(0));
        init();
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        phyrf_bdf_view_override(nullptr, 0);
        phyrf_ctl_forget();
        hca_rig::components_lay();
        FtmRig::TearDown();
    }
    /* Makes img the image the board-data object reads. */
    void use(std::vector<uint8_t> img)
    {
        img_ = std::move(img);
        phyrf_bdf_view_override(img_.data(), (uint32_t)img_.size());
    }
    void no_image()
    {
        img_.clear();
        phyrf_bdf_view_override(nullptr, 0);
    }
    /* One command; its reply's parameters by id (empty when the reply is
     * not want). */
    parms one(uint32_t code, std::vector<host::tlv2_parm> ps, uint32_t want)
    {
        clear_events();
        next_evt_ = 0;
        return ask_one(ftm_rig::cmd(code, std::move(ps)), want);
    }
    /* Every reply of one command, as the host describes them. */
    std::vector<std::string> all(uint32_t code, std::vector<host::tlv2_parm> ps = {})
    {
        clear_events();
        next_evt_ = 0;
        return ask(ftm_rig::cmd(code, std::move(ps)));
    }
    static uint32_t val(const parms &p, uint32_t id)
    {
        auto it = p.find(id);
        return it != p.end() && !it->second.values.empty() ? it->second.values[0] : 0xDEADu;
    }
    static int32_t sval(const parms &p, uint32_t id) { return (int32_t)val(p, id); }
    /* Log records since the test began whose format starts with prefix. */
    std::vector<wlan_test::log_rec> logs(const std::string &prefix) const
    {
        return wlan_test::logs_since(seq_, prefix);
    }
};

}  // namespace ftm_bdf_rig
