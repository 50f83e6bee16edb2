// Shared builders of the self-generated frame tests: a pdev on the
// hardware scheduler fixture whose selfgen context is attached in DMA
// memory, a sequence fixture (seq_ctrl with its selfgen part), a double
// of the post that hands the finished descriptor to the hardware
// scheduler model, and the read-back of posted frames through the model's
// descriptor reader.  Also a pcap writer of frames with their FCS.
#pragma once

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "hw/hw_hwsch.h"
#include "hw/hw_ppdu_desc.h"
#include "tests/support/whal_hwsch_fixture.h"
#include "wal/wal_pdev.h"
#include "wal/wal_tx_compl.h"
#include "wal/wal_tx_send_selfgen.h"
#include "wal/wal_tx_seq.h"
#include "whal/whal_xmit.h"

namespace selfgen_rig {

inline const uint8_t kVdev[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
inline const uint8_t kPeer[6] = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x01};

inline uint32_t g_posted;
/* PPDUs posted and not yet completed. */
inline std::vector<tx_ppdu *> g_in_flight;
/* The post double: counts the PPDU as the post operation does and hands
 * the descriptor to the hardware scheduler model through ring 0. */
inline void post_double(wal_pdev *pdev, wal_txq *, tx_ppdu *ppdu, uint8_t *desc)
{
    g_in_flight.push_back(ppdu);
    uint32_t w;
    memcpy(&w, desc + 24, 4);
    wal_tx_selfgen_count_posted(pdev, w, ppdu->seq != nullptr ? static_cast<seq_ctrl *>(ppdu->seq)->selfgen : nullptr);
    _whal_hwsch_post_cmd(pdev->whal, 0, desc, 0);
    whal_hwsch_trig_cmd_ring(pdev->whal, 0, 0);
    g_posted++;
}

/* The frames of a command the scheduler model took, read from its
 * descriptor: MPDU entry -> buffer entry -> frame bytes. */
inline std::vector<std::vector<uint8_t>> frames_of(const hw_hwsch::command &cmd)
{
    std::vector<std::vector<uint8_t>> out;
    for (const hw_ppdu_desc::tlv &t : cmd.desc.tlvs) {
        if (t.tag != 0x0A9 || t.payload.size() < 8)
            continue;
        uint32_t lo;
        memcpy(&lo, t.payload.data(), 4);
        const auto *be = reinterpret_cast<const uint8_t *>((uintptr_t)lo);
        for (uint32_t e = 0; e < 7; e++, be += 16) {
            uint32_t flo, w3;
            memcpy(&flo, be, 4);
            memcpy(&w3, be + 12, 4);
            const uint32_t len = (w3 >> 3) & 0x3FFFu;
            if (flo == 0 || len == 0)
                break;
            const auto *f = reinterpret_cast<const uint8_t *>((uintptr_t)flo);
            out.emplace_back(f, f + len);
        }
    }
    return out;
}

/* The MCS of user 0's first rate series as the model reads it (its rate
 * TLV's response entry names a chain), or -1 without one. */
inline int32_t series_mcs(const hw_hwsch::command &cmd)
{
    for (const hw_ppdu_desc::tlv &t : cmd.desc.tlvs)
        if (t.tag == 0x0AA && t.user == 0 && t.payload.size() > 43)
            return t.payload[43] != 0 ? (int32_t)(t.payload[24] & 0xFu) : -1;
    return -1;
}

inline int32_t g_tpc_q = 126;
inline int32_t tpc_double(wal_pdev *, uint32_t, uint32_t) { return g_tpc_q; }

class Rig : public whal_hwsch_test::HwschFixture {
protected:
    void SetUp() override
    {
        HwschFixture::SetUp();
        uint8_t *soc = dma(160 * 1024);
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, soc, 160 * 1024, 8, CMNOS_ALLOCRAM_SOC_ARENA);
        ring(0, 32);
        hw_hwsch::set_auto_complete(false);
        pdev.mac_id = 0;
        pdev.whal = dev;
        ASSERT_TRUE(wal_tx_selfgen_attach(&pdev, 8, 640, 4));
        c = wal_tx_selfgen_ctx(&pdev);
        c->ops.post_to_hw = post_double;
        c->ops.tpc_log = tpc_double;
        g_wal_tx_selfgen_test = {};
        g_posted = 0;
        g_in_flight.clear();
        memset(&seq, 0, sizeof(seq));
        memset(&sg, 0, sizeof(sg));
        seq.selfgen = &sg;
        mpduqs = dma(64 * WAL_SELFGEN_MAX_USERS);
        memcpy(sg.vdev_addr, kVdev, 6);
        sg.chain_mask = 0x3;
    }
    /* User i with a distinct address and AID. */
    wal_tx_selfgen_user &user(uint32_t i)
    {
        wal_tx_selfgen_user &u = sg.users[i];
        u.valid = 1;
        memcpy(u.addr, kPeer, 6);
        u.addr[5] = (uint8_t)(1 + i);
        u.aid = (uint16_t)(1 + i);
        u.sw_peer_id = (uint16_t)(10 + i);
        u.tid_ampdu_ok = 1;
        u.tid_mpduq = mpduqs + 64 * i;
        if (sg.num_users < i + 1)
            sg.num_users = (uint8_t)(i + 1);
        return u;
    }
    /* Completes every PPDU in flight: their slots and frames come back. */
    void complete_all()
    {
        for (tx_ppdu *p : g_in_flight)
            EXPECT_TRUE(wal_tx_selfgen_ppdu_done(&pdev, p));
        g_in_flight.clear();
    }
    /* Posts command cmd after completing what the previous posts left in
     * flight (their frames have been read by then). */
    uint32_t post(uint32_t cmd)
    {
        complete_all();
        return post_keep(cmd);
    }
    /* Posts command cmd, leaving the earlier PPDUs in flight. */
    uint32_t post_keep(uint32_t cmd)
    {
        seq.cmds[0][0] = cmd;
        return tx_send_selfgen_post(&pdev, &seq, nullptr, 0);
    }
    /* The frames of the last command the scheduler model took. */
    static std::vector<std::vector<uint8_t>> frames_of_last()
    {
        const auto cmds = hw_hwsch::taken();
        return cmds.empty() ? std::vector<std::vector<uint8_t>>{} : frames_of(cmds.back());
    }
    static const hw_hwsch::command *last_cmd()
    {
        static std::vector<hw_hwsch::command> keep;
        keep = hw_hwsch::taken();
        return keep.empty() ? nullptr : &keep.back();
    }

    wal_pdev pdev{};
    uint8_t *mpduqs = nullptr;
    wal_tx_selfgen_pdev *c = nullptr;
    seq_ctrl seq;
    wal_tx_selfgen_seq sg;
};

inline uint32_t crc32(const std::vector<uint8_t> &b)
{
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t x : b) {
        c ^= x;
        for (int i = 0; i < 8; i++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

/* A radiotap pcap of the frames with their FCS appended (flags: FCS at end). */
inline bool write_pcap_fcs(const std::string &path, const std::vector<std::vector<uint8_t>> &frames)
{
    std::vector<uint8_t> b;
    auto p32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    auto p16 = [&](uint32_t v) {
        b.push_back((uint8_t)v);
        b.push_back((uint8_t)(v >> 8));
    };
    p32(0xA1B2C3D4u), p16(2), p16(4), p32(0), p32(0), p32(65535), p32(127);
    uint32_t t = 0;
    for (const auto &f : frames) {
        std::vector<uint8_t> fr = f;
        const uint32_t fcs = crc32(f);
        for (int i = 0; i < 4; i++)
            fr.push_back((uint8_t)(fcs >> (8 * i)));
        p32(1), p32(t++), p32((uint32_t)fr.size() + 14), p32((uint32_t)fr.size() + 14);
        /* radiotap: version 0, length 14, present flags (1) and channel (3);
         * flags 0x10: the frame ends with its FCS. */
        b.push_back(0), b.push_back(0), p16(14), p32(1u << 1 | 1u << 3);
        b.push_back(0x10), b.push_back(0), p16(5180), p16(0x0140);
        b.insert(b.end(), fr.begin(), fr.end());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), (std::streamsize)b.size());
    return out.good();
}

}  // namespace selfgen_rig
