// The source name and line that the transmit fillers' stops leave in the
// crash record, for stops the other transmit tests do not reach: a null
// bus-address source of a TQM command, a null hardware peer record, a
// null power result, a descriptor type without the TLV a filler needs and
// a user without its status record.  Each case stops a child through the
// public function and reads the record it leaves.
#include <gtest/gtest.h>

#include "tests/whal/whal_xmit_ctl_env.h"
#include "wal/wal_rate.h"
#include "whal/whal_xmit.h"

namespace whal_xmit_test {
namespace {

class XmitStopLines : public XmitCtl {
public:
    using XmitCtl::dev;
    using XmitCtl::dma;
    using XmitCtl::lay_out;

    whal_rate_rec rr{};
    whal_rate_sched sched{};
    whal_xmit_sp sp{};
    whal_resp_list list{};
    whal_resp_rec resp{};
    whal_xmit_rate_in rate_in() const
    {
        whal_xmit_rate_in in{};
        in.rate_rec = &rr;
        in.sched = &sched;
        in.rate_table = &wal_rate_table;
        in.sp = &sp;
        in.list = &list;
        in.resp = &resp;
        return in;
    }
};

struct stop_case {
    const char *name;
    void (*stop)(XmitStopLines &);
    int line;
    const char *msg; /* a regular expression */
    const char *file;
};

const stop_case k_cases[] = {
    {"TQM command with a destination option and no destination",
     [](XmitStopLines &t) {
         whal_xmit_setup_tqm_cmd(&t.dev, t.lay_out(3, 1), nullptr, 0, t.dma(64), 1, 1, nullptr, 1u << 5, 0);
     },
     20632,
     "Assertion \\(dest_addr\\) failed",
     "whal_xmit"},
    {"MPDU queue of a TQM command left null",
     [](XmitStopLines &t) { whal_xmit_set_tqm_mpduq(t.lay_out(3, 1), nullptr, 3, 0, nullptr, 1); },
     26082,
     "Assertion \\(mpduq\\) failed",
     "whal_xmit"},
    {"peer TLVs without the hardware peer record",
     [](XmitStopLines &t) {
         whal_xmit_user_in in{};
         whal_xmit_setup_user_tlvs(t.lay_out(3, 1), &in);
     },
     16617,
     "Assertion \\(hw_peer\\) failed",
     "whal_xmit"},
    {"power override without a result",
     [](XmitStopLines &t) { whal_xmit_tpc_override(&t.dev, 0, 1, 0, nullptr, nullptr); },
     18802,
     "Assertion \\(p_tpc\\) failed",
     "whal_xmit"},
    {"per-packet power without a result",
     [](XmitStopLines &t) { whal_xmit_get_tpc_per_packet(&t.dev, 0, 1, 0, nullptr, nullptr); },
     17909,
     "Assertion \\(p_tpc\\) failed",
     "whal_xmit"},
    {"user rate of a type without the PHY TLV",
     [](XmitStopLines &t) {
         const whal_xmit_rate_in in = t.rate_in();
         whal_xmit_setup_user_rate(&t.dev, t.lay_out(12, 1), &in);
     },
     20463,
     "Assertion \\(0\\) failed",
     "whal_xmit"},
    {"rate series of a type without the user's rate TLV",
     [](XmitStopLines &t) {
         const whal_xmit_rate_in in = t.rate_in();
         whal_xmit_setup_rate_series(&t.dev, t.lay_out(12, 1), &in, 0);
     },
     19177,
     "Assertion \\(0\\) failed",
     "whal_xmit"},
    {"uplink user position in a type without the PPDU set-up TLV",
     [](XmitStopLines &t) {
         const whal_xmit_rate_in in = t.rate_in();
         whal_xmit_setup_ul_user_pos(t.lay_out(2, 1), &in, nullptr);
     },
     18594,
     "Assertion \\(0\\) failed",
     "whal_xmit"},
    {"user status without its record",
     [](XmitStopLines &t) {
         whal_xmit_user_info info{};
         whal_xmit_proc_user_status(&t.dev, t.lay_out(1, 1), WHAL_PPDU_DESC_TYPE_1, &info);
     },
     7297,
     "Assertion \\(user_status\\) failed",
     "whal_xmit"},
};

TEST_F(XmitStopLines, EachStopRecordsItsSourceAndLine)
{
    for (const stop_case &c : k_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STOPS_AT(c.stop(*this), c.line, c.msg, c.file);
    }
}

}  // namespace
}  // namespace whal_xmit_test
