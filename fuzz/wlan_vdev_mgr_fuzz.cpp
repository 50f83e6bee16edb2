// libFuzzer target of vdev create and delete as the host drives them: the
// first byte gives the length of the create fixed part (in words, after
// its header), the next bytes fill it, one byte chooses whether a
// multi-link record (12 bytes) follows, and every byte after that is an
// action: create again, delete a vdev id, deliver the pending thread
// messages (message 8 as "WLAN_SCHED0", 35 as "WLAN RT0"), or run the
// completion.  Every input starts from a fresh vdev table.  The handlers
// must never read past the command's bytes, and the table must stay
// consistent: a free slot has no delete pending, a slot keeps its id, and
// each event-handler list ends where its tail link says.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/wlan_dev_fuzz_rig.h"
#include "hostif/wmi/wmi_dispatch.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_pdev.h"
#include "wal/wal_vdev.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

namespace {

constexpr uint32_t kVdevs = 8;
alignas(64) uint8_t g_soc_mem[1u << 20];
wlan_ctx g_dev;
wlan_pdev g_pdev;
wal_pdev g_wal_pdev;
wal_vdev g_wal_vdevs[WLAN_VDEV_TBL_SLOTS];

struct msg {
    uint32_t thread_id, msg_id, word;
};
std::vector<msg> g_msgs;

uint32_t g_cur_tid = 0;
void as_thread(uint32_t tid)
{
    if (g_cur_tid != tid)
        cmnos_thread_register_foreign(tid, tid == 8 ? "WLAN_SCHED0" : "WLAN RT0");
    g_cur_tid = tid;
}

void deliver_all()
{
    for (size_t n = 0; !g_msgs.empty() && n < 64; n++) {
        msg m = g_msgs.front();
        g_msgs.erase(g_msgs.begin());
        as_thread(m.thread_id);
        if (m.msg_id == WLAN_VDEV_MSG_RT)
            wlan_vdev_rt_msg_hdlr(nullptr, m.word, 0, 0);
        else if (m.msg_id == WLAN_VDEV_MSG_RT_DONE)
            wlan_vdev_rt_done_msg_hdlr(nullptr, m.word, 0, 0);
        as_thread(1);
    }
}

void check_table()
{
    for (uint32_t i = 0; i < kVdevs; i++) {
        const wlan_vdev *v = g_dev.vdev_tbl[i];
        if (v->vdev_id != i)
            abort();
        if ((v->vdev_state & WLAN_VDEV_STATE_FREE) && (v->ctrl_flags & WLAN_VDEV_CTRL_DEL_PENDING))
            abort();
        void *const *link = &v->evt_head;
        uint32_t n = 0;
        for (auto *e = static_cast<wlan_vdev_evt_entry *>(v->evt_head); e != nullptr; e = e->next) {
            link = reinterpret_cast<void *const *>(&e->next);
            if (++n > WLAN_VDEV_EVT_RECS_PER_VDEV * kVdevs)
                abort();
        }
        if (link != v->evt_tail)
            abort();
    }
}

}  // namespace

// The vdev manager's neighbours, linked ahead of the WLAN library: the
// thread messages wait in g_msgs for deliver_all, the WAL vdevs are the
// target's own and no peer names a vdev.
uint32_t wlan_vdev_msg_send(uint32_t tid, uint32_t id, uint32_t word)
{
    g_msgs.push_back({tid, id, word});
    return 1;
}
uint32_t wlan_vdev_wal_attach(wal_pdev *, wal_vdev **out, const uint8_t *, uint32_t, uint32_t vdev_id, uint32_t,
                              uint32_t)
{
    *out = &g_wal_vdevs[vdev_id % WLAN_VDEV_TBL_SLOTS];
    return 0;
}
uint32_t wlan_vdev_wal_detach(wal_vdev *) { return 0; }
wlan_peer *wlan_vdev_peer_walk(const wlan_vdev *, uint32_t *) { return nullptr; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The soc arena's records are made again for every input; the thread
    // name records of as_thread come from the same arena.
    cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    g_cur_tid = 0;
    as_thread(1);
    fuzz_rig::wlan_dev_fresh(g_dev, g_pdev, &g_wal_pdev, kVdevs);
    g_msgs.clear();
    if (wlan_vdev_tbl_init(&g_dev, kVdevs) != 0)
        abort();

    size_t at = 0;
    const size_t words = data[at++] % 16;
    const size_t fixed_len = 4 + 4 * words;
    size_t avail = size - at < fixed_len - 4 ? size - at : fixed_len - 4;
    // Exactly the fixed part's bytes, in a block of their own.
    std::vector<uint8_t> fixed(4 + avail);
    const uint32_t hdr = 0x35u << 16 | static_cast<uint32_t>(avail);
    memcpy(fixed.data(), &hdr, 4);
    memcpy(fixed.data() + 4, data + at, avail);
    at += avail;
    std::vector<uint8_t> ml;
    if (at < size && (data[at++] & 1) && size - at >= 12) {
        ml.assign(data + at, data + at + 16 <= data + size ? data + at + 16 : data + size);
        ml.resize(16, 0);   // the parser hands records of 16 bytes
        at += 12;
    }
    wmi_parsed_ent tlvs[2] = {{fixed.data(), 1, 0}, {ml.empty() ? nullptr : ml.data(), ml.empty() ? 0u : 1u, 0}};
    wlan_vdev_create(tlvs, static_cast<uint32_t>(fixed.size()));
    check_table();
    for (; at < size; at++) {
        const uint8_t op = data[at];
        switch (op & 3) {
        case 0:
            wlan_vdev_create(tlvs, static_cast<uint32_t>(fixed.size()));
            break;
        case 1: {
            const uint32_t del[2] = {0x3Eu << 16 | 4, static_cast<uint32_t>(op >> 2) % 40};
            wmi_parsed_ent d[1] = {{const_cast<uint32_t *>(del), 1, 0}};
            wlan_vdev_delete_cmd_hdlr(d, sizeof del);
            break;
        }
        case 2:
            deliver_all();
            break;
        default:
            wlan_vdev_delete_complete(wlan_vdev_get((op >> 2) % kVdevs));
            break;
        }
        check_table();
    }
    deliver_all();
    check_table();
    g_pdev_p = nullptr;
    return 0;
}
