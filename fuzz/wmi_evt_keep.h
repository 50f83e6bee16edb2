// The WMI events a fuzz target's run sends, kept in send order instead of
// going to the host: install() puts the event operations in place,
// release() hands each kept buffer back as its send completion would and
// empties the list.
#pragma once

#include <cstdint>
#include <vector>

#include "hostif/hif/hif.h"
#include "hostif/wmi/wmi_evt.h"

namespace fuzz_rig {

class wmi_evt_keep {
public:
    static void install() { wmi_evt_ops_set(&k_ops); }
    static void release()
    {
        for (hif_nbuf *b : g_sent) {
            b->next = nullptr;
            wmi_evt_send_done(1, b);
        }
        g_sent.clear();
    }

private:
    static int keep(uint32_t, uint32_t, hif_nbuf *buf)
    {
        g_sent.push_back(buf);
        return 0;
    }
    static uint32_t no_msg(uint32_t, uint32_t, uint64_t, uint32_t, uint32_t) { return 0; }
    static uint32_t on_hif(void) { return 0; }
    static inline std::vector<hif_nbuf *> g_sent;
    static inline const wmi_evt_ops k_ops = {keep, no_msg, on_hif};
};

}  // namespace fuzz_rig
