// Shared builders of the component routing tests: sub-components that
// note every operation they are called with (operation number and
// arguments) and answer a chosen value, baseband and transceiver objects
// whose sub-components are such recorders (trx_rec_rig.h keeps a whole
// recording transceiver object), and the log records of the
// routing's error text with the file each names.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_ProcessCmd.h"
#include "platform/log/wlan_log.h"
#include "platform/log/wlan_log_mem.h"

namespace hca_route_rig {

/* One operation call: which sub-component, the operation and its args. */
struct op_call {
    std::string sub;
    uint32_t n;
    std::vector<uint32_t> a;
    bool operator==(const op_call &) const = default;
};
using call_log = std::vector<op_call>;

/* Answer of every recorded operation: its number with this tag. */
constexpr uint32_t k_answer_tag = 0xA5000000u;

template <class Base>
class rec final : public Base {
public:
    rec(call_log *log, const char *name) : log_(log), name_(name) {}
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *) override
    {
        log_->push_back({name_, n, std::vector<uint32_t>(a, a + nargs)});
        return k_answer_tag | n;
    }
    uint32_t alloc(uint32_t) { return 0; }

private:
    call_log *log_;
    std::string name_;
};

class rec_dfs final : public HcaHwComponentBb_Dfs {
public:
    rec_dfs(call_log *log) : log_(log) {}
    uint32_t alloc(uint32_t) override { return 0; }
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *) override
    {
        log_->push_back({"dfs", n, std::vector<uint32_t>(a, a + nargs)});
        return k_answer_tag | n;
    }

private:
    call_log *log_;
};

/* A baseband interface layer whose sub-components (all but init, which
 * stays empty) record into log. */
inline void bb_fill(HcaHwComponentBb &bb, call_log *log)
{
    bb.ani = new rec<HcaHwComponentBb_ani>(log, "ani");
    bb.rtt = new rec<HcaHwComponentBb_rtt>(log, "rtt");
    bb.pcssIf = new rec<HcaHwComponentBb_pcssIf>(log, "pcssIf");
    bb.reset = new rec<HcaHwComponentBb_reset>(log, "reset");
    bb.phy = new rec<HcaHwComponentBb_phy>(log, "phy");
    bb.spectral = new rec<HcaHwComponentBb_spectral>(log, "spectral");
    bb.debug = new rec<HcaHwComponentBb_debug>(log, "debug");
    bb.spurMit = new rec<HcaHwComponentBb_spurMit>(log, "spurMit");
    bb.Dfs = new rec_dfs(log);
}

/* The cal sub-component with recording calSms and paprd. */
class rec_cal final : public HcaHwComponentTrx_cal {
public:
    rec_cal(call_log *log, bool machines) : log_(log)
    {
        if (machines) {
            calSms = new rec<HcaHwSubComponent>(log, "calSms");
            paprd = new rec<HcaHwSubComponent>(log, "paprd");
        }
    }
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *) override
    {
        log_->push_back({"cal", n, std::vector<uint32_t>(a, a + nargs)});
        return k_answer_tag | n;
    }

private:
    call_log *log_;
};

/* A transceiver interface layer whose ten sub-components record into log;
 * with_caldb false leaves calDb empty. */
inline void trx_fill(HcaHwComponentTrx &trx, call_log *log, bool with_caldb = true)
{
    trx.config = new rec<HcaHwSubComponent>(log, "config");
    trx.btcoex = new rec<HcaHwSubComponent>(log, "btcoex");
    trx.efuse = new rec<HcaHwSubComponent>(log, "efuse");
    trx.femCtrl = new rec<HcaHwSubComponent>(log, "femCtrl");
    trx.tpc = new rec<HcaHwSubComponent>(log, "tpc");
    trx.xtalCal = new rec<HcaHwSubComponent>(log, "xtalCal");
    trx.ftmIf = new rec<HcaHwSubComponent>(log, "ftmIf");
    trx.cal = new rec_cal(log, true);
    trx.calDb = with_caldb ? new rec<HcaHwSubComponent>(log, "calDb") : nullptr;
    trx.bdf = new rec<HcaHwSubComponent>(log, "bdf");
}

/* The source files named by the records of fmt written from seq on. */
inline std::vector<std::string> files_of(uint32_t seq, const char *fmt)
{
    std::vector<std::string> out;
    for (uint32_t s = seq; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.emplace_back(wlan_log_desc_at(r.desc_index)->file);
    }
    return out;
}
constexpr const char *k_unknown_fmt = "Error: processCmd ID of %u, unknown state";

}  // namespace hca_route_rig
