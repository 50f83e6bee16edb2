/*
 * The host peer's HTT message builders and the target-to-host decoder.
 *
 * Called by tests and wlanhost on the thread that holds the link; no state.
 * The decoder must never read past the message it is handed: each layout
 * names the bytes it needs, and a shorter message is printed as truncated
 * rather than decoded from bytes that are not there.
 */
#include "host/htt_host.h"

#include "host/wlfw_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace host {

namespace {

// Stores the low 16 bits of v little-endian and drops the rest, so callers may pass a wider value
// unmasked: 0x12345678 leaves the bytes 78 56. There is no bounds check; the vector must already
// reach at + 2, which is why the builders create it at full length, zeroed, first.
void put16(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Low half first. The first put16 ignores bits 16-31, so v needs no mask.
void put32(std::vector<uint8_t> &m, size_t at, uint32_t v)
{
    put16(m, at, v);
    put16(m, at + 2, v >> 16);
}

// Low word first, the order in which the decoders put their 64-bit cookies, bus addresses and
// timestamps together again.
void put64(std::vector<uint8_t> &m, size_t at, uint64_t v)
{
    put32(m, at, static_cast<uint32_t>(v));
    put32(m, at + 4, static_cast<uint32_t>(v >> 32));
}

// Reads byte by byte, so p needs no alignment and the host's own byte order does not matter. The
// caller must have checked the length.
uint32_t rd16(const uint8_t *p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
// The shift works on an unsigned 32-bit value, so a set top bit of the upper half does not run
// into a sign bit.
uint32_t rd32(const uint8_t *p) { return rd16(p) | rd16(p + 2) << 16; }

// The format attribute lets the compiler check the arguments against the format string.
std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
// Text past 255 characters is cut off by vsnprintf, without a sign to the caller. Long lines are
// therefore put together from several calls; keep each single piece well under the buffer.
std::string fmt(const char *f, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, f);
    vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// Reads six bytes at p without a check; callers pass addresses whose length they have already
// established.
std::string mac(const uint8_t *p)
{
    return fmt("%02x:%02x:%02x:%02x:%02x:%02x", p[0], p[1], p[2], p[3], p[4], p[5]);
}

/* The bytes each type's decoder reads (0: only the type byte). */
size_t t2h_need(uint8_t type)
{
    switch (type) {
    case HTT_HOST_T2H_VERSION_CONF: return 8;
    case HTT_HOST_T2H_PEER_MAP: return 12;
    case HTT_HOST_T2H_PEER_UNMAP: return 4;
    case HTT_HOST_T2H_BA_ADD: return 4;
    case HTT_HOST_T2H_BA_DEL: return 4;
    case HTT_HOST_T2H_SRING_SETUP_DONE: return 4;
    case HTT_HOST_T2H_FSE_TABLE: return 12;
    case HTT_HOST_T2H_PEER_MAP_V2: return 28;
    case HTT_HOST_T2H_PEER_UNMAP_V2: return 18;
    case HTT_HOST_T2H_PREBUILT: return 4;
    case HTT_HOST_T2H_MLO_PEER_MAP: return 12;
    case HTT_HOST_T2H_MLO_PEER_UNMAP: return 4;
    case HTT_HOST_T2H_PEER_MAP_V3: return 24;
    case HTT_HOST_T2H_MASK_COUNT: return 20;
    case HTT_HOST_T2H_BA_ADD_LARGE: return 8;
    case HTT_HOST_T2H_BA_DEL_LARGE: return 8;
    case HTT_HOST_T2H_EXT_STATS_CONF: return 16;
    case HTT_HOST_T2H_PPDU_STATS: return 16;
    case HTT_HOST_T2H_VDEV_STATS: return 16;
    case HTT_HOST_T2H_STRM_STATS: return 4;
    case HTT_HOST_T2H_SAWF_QUERY_ANSWER: return 4;
    case HTT_HOST_T2H_SAWF_RECFG_RSP: return 12;
    case HTT_HOST_T2H_SAWF_AST_IND: return 16;
    case HTT_HOST_T2H_PRI_PEER_MIGRATE_IND: return 8;
    // A type without an entry gets past the check with its type byte alone, so its case in
    // htt_t2h_line may not touch p[1] or beyond.
    default: return 1;
    }
}

}  // namespace

/* ---- host to target ---------------------------------------------------------------------- */

std::vector<uint8_t> htt_version_req_msg(uint16_t value)
{
    std::vector<uint8_t> m(HTT_HOST_VERSION_REQ_LEN, 0);
    m[0] = HTT_HOST_H2T_VERSION_REQ;
    m[4] = 5;  /* the tag the image looks for */
    m[5] = 4;
    put16(m, 6, value);
    return m;
}

std::vector<uint8_t> htt_sync_msg(uint8_t sync)
{
    std::vector<uint8_t> m(HTT_HOST_SYNC_LEN, 0);
    m[0] = HTT_HOST_H2T_SYNC;
    m[1] = sync;
    return m;
}

// The masks keep a field from spilling into bits that are not its own: misc keeps its low 6 bits,
// the two interrupt fields 15 bits each, and flags only bits 0, 1 and 3 (0x0B), so a set bit 2 is
// dropped. base, hp_addr, tp_addr and msi_addr are 64 bits wide on the wire even where the callers
// here pass 32-bit addresses.
std::vector<uint8_t> htt_sring_setup_msg(const htt_sring_setup_fields &f)
{
    std::vector<uint8_t> m(HTT_HOST_SRING_SETUP_LEN, 0);
    m[0] = HTT_HOST_H2T_SRING_SETUP;
    m[1] = f.pdev_id;
    m[2] = f.ring_id;
    m[3] = f.ring_type;
    put64(m, 4, f.base);
    put16(m, 12, f.ring_size);
    m[14] = f.entry_size;
    m[15] = f.misc & 0x3F;
    put64(m, 16, f.hp_addr);
    put64(m, 24, f.tp_addr);
    put64(m, 32, f.msi_addr);
    put32(m, 40, f.msi_data);
    put16(m, 44, f.intr_batch & 0x7FFFu);
    put16(m, 46, f.intr_timer & 0x7FFFu);
    put16(m, 48, f.low_thresh);
    m[50] = f.flags & 0x0B;
    return m;
}

// Takes the ring, aligned to 64, and one 8-byte block for both pointers: the head pointer is its
// first word, the tail pointer its second (ptrs + 4). An address of 0 counts as a failed
// allocation and gives an empty list, with *ring0 left as it was.
std::vector<std::vector<uint8_t>> htt_rx_ring_setup_msgs(host_mem_alloc &mem, htt_host_ring *ring0)
{
    const uint32_t bytes = HTT_HOST_RX_RING_ENTRIES * HTT_HOST_RX_ENTRY_BYTES;
    const uint32_t base = mem.alloc(bytes, 64);
    const uint32_t ptrs = mem.alloc(8, 8);
    if (base == 0 || ptrs == 0)
        return {};
    htt_sring_setup_fields f;
    f.ring_id = 0;
    f.base = base;
    // The size goes out in bytes, not entries, in a 16-bit field, so entries times entry size has
    // to stay below 65536. htt_host_ring, by contrast, keeps the entry count.
    f.ring_size = static_cast<uint16_t>(bytes);
    f.entry_size = static_cast<uint8_t>(HTT_HOST_RX_ENTRY_BYTES);
    f.hp_addr = ptrs;
    f.tp_addr = ptrs + 4;
    if (ring0 != nullptr)
        *ring0 = htt_host_ring{base, HTT_HOST_RX_RING_ENTRIES, ptrs, ptrs + 4};
    return {htt_sring_setup_msg(f)};
}

// Builds two setup messages in a fixed order, source ring first, destination ring second. Each
// ring gets its own memory and its own pointer pair. src and dst may be null when the caller does
// not need the addresses.
std::vector<std::vector<uint8_t>> htt_tx_mon_ring_setup_msgs(host_mem_alloc &mem, uint8_t pdev_id, uint32_t entries,
                                                             htt_host_ring *src, htt_host_ring *dst)
{
    // The byte size has to fit the message's 16-bit ring size; with 16-byte entries, for example,
    // 4095 would pass (65520) and 4096 would not (65536). Nothing has been allocated yet when this
    // refuses.
    if (entries < 2 || entries * HTT_HOST_TX_MON_DEST_ENTRY_BYTES > 0xFFFFu)
        return {};
    std::vector<std::vector<uint8_t>> out;
    const struct {
        uint8_t ring_id;
        uint32_t entry_bytes;
        htt_host_ring *where;
    } rings[] = {{HTT_HOST_TX_MON_SRC_RING, HTT_HOST_TX_MON_SRC_ENTRY_BYTES, src},
                 {HTT_HOST_TX_MON_DEST_RING, HTT_HOST_TX_MON_DEST_ENTRY_BYTES, dst}};
    for (const auto &r : rings) {
        const uint32_t bytes = entries * r.entry_bytes;
        const uint32_t base = mem.alloc(bytes, 64);
        const uint32_t ptrs = mem.alloc(8, 8);
        // When this fails on the second ring, *src has already been filled in. Callers should go
        // by the empty list, not by the contents of src or dst.
        if (base == 0 || ptrs == 0)
            return {};
        htt_sring_setup_fields f;
        f.pdev_id = pdev_id;
        f.ring_id = r.ring_id;
        f.base = base;
        f.ring_size = static_cast<uint16_t>(bytes);
        f.entry_size = static_cast<uint8_t>(r.entry_bytes);
        f.hp_addr = ptrs;
        f.tp_addr = ptrs + 4;
        if (r.where != nullptr)
            *r.where = htt_host_ring{base, entries, ptrs, ptrs + 4};
        out.push_back(htt_sring_setup_msg(f));
    }
    return out;
}

// Word 0 holds the type in bits 0-7, the pdev in bits 8-15, on in bit 26 and extra in bit 27. The
// six TLV words start at byte 12; bytes 4-11 stay zero.
std::vector<uint8_t> htt_tx_monitor_cfg_msg(const htt_tx_monitor_fields &f)
{
    std::vector<uint8_t> m(HTT_HOST_TX_MONITOR_LEN, 0);
    put32(m,
          0,
          HTT_HOST_H2T_TX_MONITOR | static_cast<uint32_t>(f.pdev_id) << 8 | (f.on ? 1u << 26 : 0u) |
              (f.extra ? 1u << 27 : 0u));
    for (size_t i = 0; i < 6; i++)
        put32(m, 12 + 4 * i, f.tlv[i]);
    return m;
}

// Word 1 is shared: entries in bits 0-19, max_search from bit 20. 1024 entries with a max_search
// of 128 give 0x08000400. Entries above 0xFFFFF lose their upper bits, since otherwise they would
// change max_search. The nine key words follow the table's base address, from byte 16.
std::vector<uint8_t> htt_fse_setup_msg(const htt_fse_setup_fields &f)
{
    std::vector<uint8_t> m(HTT_HOST_FSE_SETUP_LEN, 0);
    m[0] = HTT_HOST_H2T_FSE_SETUP;
    m[1] = f.pdev_id;
    put32(m, 4, (f.entries & 0xFFFFFu) | static_cast<uint32_t>(f.max_search) << 20);
    put64(m, 8, f.base);
    for (size_t i = 0; i < 9; i++)
        put32(m, 16 + 4 * i, f.key[i]);
    return m;
}

// The reverse direction of the table setup. out is cleared before the checks, so after false it
// holds defaults rather than an earlier result.
bool htt_fse_table_decode(const uint8_t *p, size_t n, htt_fse_table &out)
{
    out = htt_fse_table{};
    if (p == nullptr || n < 12 || p[0] != HTT_HOST_T2H_FSE_TABLE)
        return false;
    // The low byte of word 0 is the type, so the count has the remaining 24 bits: 0x00040000 plus
    // the type byte reads as 1024 entries.
    out.entries = rd32(p) >> 8;
    out.bus = rd32(p + 4) | static_cast<uint64_t>(rd32(p + 8)) << 32;
    return true;
}

// The low four bits of flags travel in bits 24-27 of word 0 and also decide here which optional
// fields are written. rxmon_enable is a bit of its own, 28, and is not part of flags.
std::vector<uint8_t> htt_ring_selection_msg(const htt_ring_sel_fields &f)
{
    std::vector<uint8_t> m(HTT_HOST_RING_SELECTION_LEN, 0);
    put32(m, 0, HTT_HOST_H2T_RING_SELECTION | static_cast<uint32_t>(f.pdev_id) << 8 |
                    static_cast<uint32_t>(f.ring_id) << 16 | static_cast<uint32_t>(f.flags & 0xF) << 24 |
                    (f.rxmon_enable ? 1u << 28 : 0u));
    put32(m, 4, f.buf_size | static_cast<uint32_t>(f.hdr_len & 3) << 25);
    for (size_t i = 0; i < 4; i++)
        put32(m, 8 + 4 * i, f.filter[i]);
    put32(m, 24, f.cfg_word);
    // Without bit 2 in flags the seven offsets at bytes 28-41 stay zero, whatever f.offsets holds.
    // Setting the offsets alone has no effect.
    if (f.flags & 4)
        for (size_t i = 0; i < 7; i++)
            put16(m, 28 + 2 * i, f.offsets[i]);
    // The same rule with bit 3: val_44 goes out only when the flag asks for it, cut to 10 bits.
    if (f.flags & 8)
        put16(m, 44, f.val_44 & 0x3FFu);
    put32(m, 80, f.fpmo1);
    put32(m, 84, f.fpmo2);
    return m;
}

// The four parameters fill bytes 4-19, bytes 20-23 stay zero, and the cookie starts at byte 24.
// The confirmation has its cookie elsewhere, at bytes 4-11, where htt_stats_conf_decode reads it.
std::vector<uint8_t> htt_ext_stats_req_msg(const htt_ext_stats_fields &f)
{
    std::vector<uint8_t> m(HTT_HOST_EXT_STATS_REQ_LEN, 0);
    m[0] = HTT_HOST_H2T_EXT_STATS_REQ;
    m[1] = f.pdev_bitmap;
    m[2] = f.type;
    for (size_t i = 0; i < 4; i++)
        put32(m, 4 + 4 * i, f.param[i]);
    put64(m, 24, f.cookie);
    return m;
}

// A single word: type, MAC bitmap in byte 1, tag bitmap in the upper half. MACs 0x01 with tags
// 0x00FF leave the bytes 01 FF 00 after the type.
std::vector<uint8_t> htt_ppdu_stats_cfg_msg(uint8_t mac_bitmap, uint16_t tag_bitmap)
{
    std::vector<uint8_t> m(4, 0);
    put32(m,
          0,
          HTT_HOST_H2T_PPDU_STATS_CFG | static_cast<uint32_t>(mac_bitmap) << 8 |
              static_cast<uint32_t>(tag_bitmap) << 16);
    return m;
}

// period_units takes the 8 bits from bit 17, between the enable bit (16) and the mode (25-26).
// htt_h2t_line prints a unit as 8 ms, so 125 shows as 1000 ms. A mode above 3 is cut to two bits.
std::vector<uint8_t> htt_vdev_stats_cfg_msg(uint8_t pdev_sel, bool enable, uint8_t period_units, uint8_t mode,
                                            uint32_t w1, uint32_t w2)
{
    std::vector<uint8_t> m(12, 0);
    put32(m,
          0,
          HTT_HOST_H2T_VDEV_STATS_CFG | static_cast<uint32_t>(pdev_sel) << 8 | (enable ? 1u << 16 : 0u) |
              static_cast<uint32_t>(period_units) << 17 | (mode & 3u) << 25);
    put32(m, 4, w1);
    put32(m, 8, w2);
    return m;
}

// The type sits in byte 2 and byte 1 stays zero. The enable bit is the word's top bit, hence the
// unsigned 1u in the shift.
std::vector<uint8_t> htt_strm_stats_req_msg(uint8_t type, bool enable)
{
    std::vector<uint8_t> m(4, 0);
    put32(m, 0, HTT_HOST_H2T_STRM_STATS_REQ | static_cast<uint32_t>(type) << 16 | (enable ? 1u << 31 : 0u));
    return m;
}

// Four fields share the 24 bits after the type: vdev 8-10, enable 11, interval 12-27, granularity
// 28-31. A vdev above 7 wraps to its low three bits (9 goes out as 1), so the caller has to stay
// in range. The interval is the only field that keeps its full width.
std::vector<uint8_t> htt_tx_latency_cfg_msg(uint8_t vdev, bool enable, uint16_t interval, uint8_t granularity)
{
    std::vector<uint8_t> m(4, 0);
    put32(m,
          0,
          HTT_HOST_H2T_TX_LATENCY_CFG | (vdev & 7u) << 8 | (enable ? 1u << 11 : 0u) |
              static_cast<uint32_t>(interval) << 12 | (granularity & 0xFu) << 28);
    return m;
}

// Apply and remove share one layout and differ only in the type byte: class in byte 1, peer in the
// upper half.
std::vector<uint8_t> htt_sawf_apply_msg(uint8_t class_id, uint16_t sw_peer_id, bool remove)
{
    std::vector<uint8_t> m(4, 0);
    put32(m,
          0,
          (remove ? HTT_HOST_H2T_SAWF_REMOVE : HTT_HOST_H2T_SAWF_APPLY) | static_cast<uint32_t>(class_id) << 8 |
              static_cast<uint32_t>(sw_peer_id) << 16);
    return m;
}

// The length itself tells the two queries apart: 4 bytes for the plain one, 8 bytes with byte 4
// set to 1 for the one about queues. htt_h2t_line relies on this and reads byte 4 only when the
// message is longer than 4.
std::vector<uint8_t> htt_sawf_query_msg(uint8_t tid_bitmap, uint16_t sw_peer_id, bool of_queues)
{
    std::vector<uint8_t> m(of_queues ? 8 : 4, 0);
    put32(m,
          0,
          HTT_HOST_H2T_SAWF_QUERY | static_cast<uint32_t>(tid_bitmap) << 8 | static_cast<uint32_t>(sw_peer_id) << 16);
    if (of_queues)
        m[4] = 1;
    return m;
}

// The queue number has bytes 1-3, so only its low 24 bits go out. htt_sawf_recfg_rsp_decode reads
// a 24-bit queue number and a cookie of the same widths from the answer; compare against the
// masked number.
std::vector<uint8_t> htt_sawf_msduq_recfg_msg(uint32_t qnum, uint8_t class_id, bool deactivate, uint8_t cookie)
{
    std::vector<uint8_t> m(8, 0);
    put32(m, 0, HTT_HOST_H2T_SAWF_MSDUQ_RECFG | (qnum & 0xFFFFFFu) << 8);
    m[4] = class_id;
    m[5] = deactivate ? 1 : 0;
    m[7] = cookie;
    return m;
}

// Gives the type's name and the length first, then appends the fields the message is long enough
// to hold. A short message is not marked as truncated; it merely lacks the details. Types without
// a name print as OTHER with their number.
std::string htt_h2t_line(const uint8_t *p, size_t n)
{
    if (p == nullptr || n == 0)
        return "htt h2t len 0";
    const char *name = "OTHER";
    switch (p[0]) {
    case HTT_HOST_H2T_VERSION_REQ: name = "VERSION_REQ"; break;
    case HTT_HOST_H2T_SYNC: name = "SYNC"; break;
    case HTT_HOST_H2T_SRING_SETUP: name = "SRING_SETUP"; break;
    case HTT_HOST_H2T_RING_SELECTION: name = "RING_SELECTION"; break;
    case HTT_HOST_H2T_EXT_STATS_REQ: name = "EXT_STATS_REQ"; break;
    case HTT_HOST_H2T_PPDU_STATS_CFG: name = "PPDU_STATS_CFG"; break;
    case HTT_HOST_H2T_VDEV_STATS_CFG: name = "VDEV_STATS_CFG"; break;
    case HTT_HOST_H2T_STRM_STATS_REQ: name = "STRM_STATS_REQ"; break;
    case HTT_HOST_H2T_TX_LATENCY_CFG: name = "TX_LATENCY_CFG"; break;
    case HTT_HOST_H2T_TX_MONITOR: name = "TX_MONITOR"; break;
    case HTT_HOST_H2T_UMAC_RECOVERY_SETUP: name = "UMAC_RECOVERY_SETUP"; break;
    case HTT_HOST_H2T_UMAC_RECOVERY_START: name = "UMAC_RECOVERY_START"; break;
    case HTT_HOST_H2T_SAWF_APPLY: name = "SAWF_APPLY"; break;
    case HTT_HOST_H2T_SAWF_REMOVE: name = "SAWF_REMOVE"; break;
    case HTT_HOST_H2T_SAWF_QUERY: name = "SAWF_QUERY"; break;
    case HTT_HOST_H2T_SAWF_MSDUQ_RECFG: name = "SAWF_MSDUQ_RECFG"; break;
    case HTT_HOST_H2T_PRI_PEER_MIGRATE_RESP: name = "PRI_PEER_MIGRATE_RESP"; break;
    case HTT_HOST_H2T_FSE_SETUP: name = "FSE_SETUP"; break;
    case HTT_HOST_H2T_FSE_OPERATION: name = "FSE_OPERATION"; break;
    case HTT_HOST_H2T_FISA_CFG: name = "FISA_CFG"; break;
    case HTT_HOST_H2T_3TUPLE_CFG: name = "3TUPLE_CFG"; break;
    default: break;
    }
    std::string s = fmt("htt h2t %u %s len %zu", p[0], name, n);
    // 20 bytes cover the last word read here, the upper half of the address at bytes 16-19.
    if (p[0] == HTT_HOST_H2T_UMAC_RECOVERY_SETUP && n >= 20)
        s += fmt(" size %u addr 0x%llx",
                 rd32(p + 8),
                 static_cast<unsigned long long>(rd32(p + 12) | static_cast<uint64_t>(rd32(p + 16)) << 32));
    if (p[0] == HTT_HOST_H2T_UMAC_RECOVERY_START && n >= 2)
        s += fmt(" initiator %u dbg_hang %u", p[1] & 1u, (p[1] >> 1) & 1u);
    // The value is printed only behind the tag that htt_version_req_msg writes; a request without
    // it shows name and length alone.
    if (p[0] == HTT_HOST_H2T_VERSION_REQ && n >= 8 && p[4] == 5)
        s += fmt(" value %u", rd16(p + 6));
    if (p[0] == HTT_HOST_H2T_EXT_STATS_REQ && n >= HTT_HOST_EXT_STATS_REQ_LEN)
        s += fmt(" stats_type %u pdevs 0x%02x params 0x%x 0x%x 0x%x 0x%x cookie 0x%llx",
                 p[2],
                 p[1],
                 rd32(p + 4),
                 rd32(p + 8),
                 rd32(p + 12),
                 rd32(p + 16),
                 static_cast<unsigned long long>(rd32(p + 24) | static_cast<uint64_t>(rd32(p + 28)) << 32));
    // Added after the raw parameters above, so the line keeps both the plain words and their
    // reading.
    if (p[0] == HTT_HOST_H2T_EXT_STATS_REQ && n >= HTT_HOST_EXT_STATS_REQ_LEN && p[2] == HTT_HOST_STATS_TYPE_PEER) {
        /* A peer's statistics: parameter 0 names the peer (bit 0: by the
         * address in parameters 2-3, else bits 1-16 its sw_peer_id) and
         * asks for a reset (bit 17) on the peer's thread (bit 18). */
        const uint32_t w = rd32(p + 4);
        // The 16-bit mask is needed because the reset bits lie directly above the id. For 0x2000A,
        // bit 0 is clear, the id is 5, and bit 17 asks for the reset; without the mask the id
        // would come out as 65541.
        s += (w & 1u) ? std::string(" peer by address") : fmt(" peer sw_peer_id %u", (w >> 1) & 0xFFFFu);
        s += fmt(" mask 0x%x", rd32(p + 8));
        // Bit 18 only says where a reset runs, so it is looked at only when bit 17 asks for one.
        if (w & (1u << 17))
            s += (w & (1u << 18)) ? " reset on the peer's thread" : " reset";
    }
    // The types below pack their fields into word 0, which takes four bytes. A shorter message
    // keeps just the name and length.
    if (n >= 4) {
        const uint32_t w0 = rd32(p);
        switch (p[0]) {
        case HTT_HOST_H2T_TX_MONITOR:
            s += fmt(" pdev %u on %u extra %u", (w0 >> 8) & 0xFF, (w0 >> 26) & 1, (w0 >> 27) & 1);
            break;
        case HTT_HOST_H2T_PPDU_STATS_CFG: s += fmt(" macs 0x%02x tags 0x%04x", (w0 >> 8) & 0xFF, w0 >> 16); break;
        case HTT_HOST_H2T_VDEV_STATS_CFG:
            // Undoes the packing of htt_vdev_stats_cfg_msg and turns the period units into
            // milliseconds.
            s += fmt(" pdev %u enable %u period %u ms mode %u",
                     (w0 >> 8) & 0xFF,
                     (w0 >> 16) & 1,
                     8 * ((w0 >> 17) & 0xFF),
                     (w0 >> 25) & 3);
            break;
        case HTT_HOST_H2T_STRM_STATS_REQ: s += fmt(" stream_type %u enable %u", (w0 >> 16) & 0xFF, w0 >> 31); break;
        case HTT_HOST_H2T_SAWF_APPLY:
        case HTT_HOST_H2T_SAWF_REMOVE: s += fmt(" class %u peer %u", (w0 >> 8) & 0xFF, w0 >> 16); break;
        case HTT_HOST_H2T_SAWF_QUERY:
            s += fmt(" tids 0x%02x peer %u queues %u", (w0 >> 8) & 0xFF, w0 >> 16, n > 4 ? p[4] & 1u : 0u);
            break;
        case HTT_HOST_H2T_SAWF_MSDUQ_RECFG:
            // Class, deactivate and cookie are in the second word, so a message of 4 to 7 bytes
            // prints none of the fields, not even the queue number.
            if (n >= 8)
                s += fmt(" qnum 0x%06x class %u deactivate %u cookie %u", w0 >> 8, p[4], p[5] & 1u, p[7]);
            break;
        case HTT_HOST_H2T_TX_LATENCY_CFG:
            s += fmt(" vdev %u enable %u interval %u grain %u",
                     (w0 >> 8) & 7,
                     (w0 >> 11) & 1,
                     (w0 >> 12) & 0xFFFF,
                     w0 >> 28);
            break;
        default: break;
        }
    }
    return s;
}

/* ---- target to host ---------------------------------------------------------------------- */

const char *htt_t2h_name(uint8_t type)
{
    switch (type) {
    case HTT_HOST_T2H_VERSION_CONF: return "VERSION_CONF";
    case HTT_HOST_T2H_PEER_MAP: return "PEER_MAP";
    case HTT_HOST_T2H_PEER_UNMAP: return "PEER_UNMAP";
    case HTT_HOST_T2H_BA_ADD: return "BA_ADD";
    case HTT_HOST_T2H_BA_DEL: return "BA_DEL";
    case HTT_HOST_T2H_SRING_SETUP_DONE: return "SRING_SETUP_DONE";
    case HTT_HOST_T2H_FSE_TABLE: return "FSE_TABLE";
    case HTT_HOST_T2H_PEER_MAP_V2: return "PEER_MAP_V2";
    case HTT_HOST_T2H_PEER_UNMAP_V2: return "PEER_UNMAP_V2";
    case HTT_HOST_T2H_PREBUILT: return "PREBUILT";
    case HTT_HOST_T2H_MLO_PEER_MAP: return "MLO_PEER_MAP";
    case HTT_HOST_T2H_MLO_PEER_UNMAP: return "MLO_PEER_UNMAP";
    case HTT_HOST_T2H_PEER_MAP_V3: return "PEER_MAP_V3";
    case HTT_HOST_T2H_MASK_COUNT: return "MASK_COUNT";
    case HTT_HOST_T2H_BA_ADD_LARGE: return "BA_ADD_LARGE";
    case HTT_HOST_T2H_BA_DEL_LARGE: return "BA_DEL_LARGE";
    case HTT_HOST_T2H_EXT_STATS_CONF: return "EXT_STATS_CONF";
    case HTT_HOST_T2H_PPDU_STATS: return "PPDU_STATS";
    case HTT_HOST_T2H_VDEV_STATS: return "VDEV_STATS";
    case HTT_HOST_T2H_STRM_STATS: return "STRM_STATS";
    case HTT_HOST_T2H_TX_LATENCY: return "TX_LATENCY";
    case HTT_HOST_T2H_SAWF_QUERY_ANSWER: return "SAWF_QUERY_ANSWER";
    case HTT_HOST_T2H_SAWF_AST_IND: return "SAWF_AST_IND";
    case HTT_HOST_T2H_PRI_PEER_MIGRATE_IND: return "PRI_PEER_MIGRATE_IND";
    case HTT_HOST_T2H_SAWF_RECFG_RSP: return "SAWF_RECFG_RSP";
    default: return "UNKNOWN";
    }
}

// Brings three layouts into one structure. They agree on bytes 0-9 (type, vdev, peer, address) and
// differ in where the index and the wds bit are. Unlike the decoders that clear out first, this
// one leaves out untouched when it returns false.
bool htt_peer_map_decode(const uint8_t *p, size_t n, htt_peer_map &out)
{
    if (p == nullptr || n == 0)
        return false;
    const uint8_t type = p[0];
    // The type test has to come with the length test: t2h_need asks for just 1 byte for a type it
    // does not know, which would let the reads below run past a short message.
    if ((type != HTT_HOST_T2H_PEER_MAP && type != HTT_HOST_T2H_PEER_MAP_V2 && type != HTT_HOST_T2H_PEER_MAP_V3) ||
        n < t2h_need(type))
        return false;
    out = htt_peer_map{};
    out.type = p[0];
    out.vdev = p[1];
    out.peer = (uint16_t)rd16(p + 2);
    memcpy(out.mac, p + 4, 6);
    switch (p[0]) {
    case HTT_HOST_T2H_PEER_MAP: out.ast_index = (uint16_t)rd16(p + 10); return true;
    case HTT_HOST_T2H_PEER_MAP_V2:
        out.ast_index = (uint16_t)rd16(p + 10);
        // The shift binds tighter than the mask, so this is bit 16 of word 3. The V3 layout has
        // the same bit one word later. The plain PEER_MAP has no such bit and keeps the default
        // from the reset above.
        out.wds = (rd32(p + 12) >> 16 & 1u) != 0;
        return true;
    case HTT_HOST_T2H_PEER_MAP_V3:
        /* Bytes 10-11 carry 0xFFFF here; the index is in word 3. */
        out.ast_index = (uint16_t)rd16(p + 12);
        out.wds = (rd32(p + 16) >> 16 & 1u) != 0;
        return true;
    default: return false;
    }
}

// Works on a local copy and assigns out only on success, so a refused message leaves the caller's
// structure as it was. An unmap needs just its first word and carries nothing but the id; the
// other fields keep their defaults.
bool htt_mlo_peer_map_decode(const uint8_t *p, size_t n, htt_mlo_peer_map &out)
{
    if (p == nullptr || n < 4 || (p[0] != HTT_HOST_T2H_MLO_PEER_MAP && p[0] != HTT_HOST_T2H_MLO_PEER_UNMAP))
        return false;
    const uint32_t w0 = rd32(p);
    htt_mlo_peer_map m;
    // The id lies across bytes 1-2, directly after the type. With a word 0 of 0x0A0015 followed by
    // the type byte, the id is 0x15, or 21, and the top byte 0x0A gives 2 links and primary chip
    // 1.
    m.ml_peer_id = (uint16_t)((w0 >> 8) & 0xFFFF);
    if (p[0] == HTT_HOST_T2H_MLO_PEER_UNMAP) {
        m.unmap = true;
        out = m;
        return true;
    }
    m.num_links = (uint8_t)((w0 >> 24) & 7);
    m.primary_chip = (uint8_t)((w0 >> 27) & 7);
    // The count field can say up to 7, but at most four link entries are read. m.num_links keeps
    // the number as sent, so code that walks m.links by it must stop at four as well. The length
    // needed grows with the capped count: 2 links take 32 + 16 = 48 bytes.
    const size_t links = m.num_links < 4 ? m.num_links : 4;
    /* Words 0-7, then two words per link: the link entry is the second. */
    if (n < 32 + 8 * links)
        return false;
    memcpy(m.mac, p + 4, 6);
    const uint32_t w3 = rd32(p + 12);
    m.ast_index = (uint16_t)(w3 & 0xFFFF);
    m.ast_hash = (uint8_t)(w3 >> 28);
    for (size_t i = 0; i < links; i++) {
        // Link 0 is read at byte 36 and link 1 at byte 44. The length check above has covered the
        // last of them.
        const uint32_t l = rd32(p + 4 * (9 + 2 * i));
        m.links[i].sw_peer_id = (uint16_t)(l & 0xFFFF);
        m.links[i].vdev = (uint8_t)(l >> 16);
        m.links[i].chip = (uint8_t)(l >> 24);
    }
    out = m;
    return true;
}

// Prints one line per message: type and name, the fields of the layout, then the length. The
// length is checked once against t2h_need; the cases with variable content check the remainder
// themselves or leave it to a decoder. Those that find too little add "truncated" to what was
// printed so far.
std::string htt_t2h_line(const uint8_t *p, size_t n)
{
    if (p == nullptr || n == 0)
        return "htt t2h len 0 truncated";
    const uint8_t type = p[0];
    std::string s = fmt("htt t2h %u %s", type, htt_t2h_name(type));
    if (n < t2h_need(type))
        return s + fmt(" len %zu truncated", n);
    /* Word 0 of the layouts with a peer id in its upper half. */
    const uint32_t w0 = n >= 4 ? rd32(p) : p[0];
    // Only the peer map and unmap cases use these two; the others cut word 0 differently and work
    // on w0. For a message of 1 to 3 bytes w0 is just the type byte, so both are 0.
    const uint32_t vdev = (w0 >> 8) & 0xFF, peer = w0 >> 16;
    switch (type) {
    case HTT_HOST_T2H_VERSION_CONF:
        // The minor number comes before the major one on the wire.
        s += fmt(" major %u minor %u", p[2], p[1]);
        // Same tag and length as in htt_version_req_msg. With any other pair bytes 6-7 are not
        // taken as a value, and the pair itself is shown.
        if (p[4] == 5 && p[5] == 4)
            s += fmt(" value %u", rd16(p + 6));
        else
            s += fmt(" tag %u tag_len %u", p[4], p[5]);
        break;
    case HTT_HOST_T2H_MASK_COUNT:
        s += fmt(" counts 0x%08x 0x%08x 0x%08x 0x%08x", rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(p + 16));
        break;
    case HTT_HOST_T2H_PEER_MAP:
        s += fmt(" peer %u vdev %u mac %s ast_hash 0x%x", peer, vdev, mac(p + 4).c_str(), rd16(p + 10));
        break;
    case HTT_HOST_T2H_PEER_UNMAP:
        s += fmt(" peer %u vdev %u", peer, vdev);
        break;
    case HTT_HOST_T2H_PEER_MAP_V2: {
        const uint32_t w3 = rd32(p + 12);
        s += fmt(" peer %u vdev %u mac %s ast_hash 0x%x ast_index %u next_hop %u ast_count %u", peer, vdev,
                 mac(p + 4).c_str(), rd16(p + 10), w3 & 0xFFFF, (w3 >> 16) & 1, (w3 >> 17) & 0xFF);
        // The three words after word 3 are printed only when the count in bits 17-24 is not zero.
        // t2h_need asks for all 28 bytes either way.
        if (((w3 >> 17) & 0xFF) != 0)
            s += fmt(" extra 0x%08x 0x%08x 0x%08x", rd32(p + 16), rd32(p + 20), rd32(p + 24));
        break;
    }
    case HTT_HOST_T2H_PEER_MAP_V3: {
        const uint32_t w3 = rd32(p + 12), w4 = rd32(p + 16), w5 = rd32(p + 20);
        s += fmt(" peer %u vdev %u mac %s ast_hash 0x%x ast_index %u w3 0x%x w4 0x%x w5 0x%x", peer, vdev,
                 mac(p + 4).c_str(), rd16(p + 10), w3 & 0xFFFF, w3 >> 16, w4 >> 16, w5);
        break;
    }
    case HTT_HOST_T2H_PEER_UNMAP_V2:
        s += fmt(" peer %u vdev %u mac %s next_hop %u w3 0x%x half 0x%x", peer, vdev, mac(p + 4).c_str(),
                 p[10] & 1u, rd32(p + 12), rd16(p + 16));
        break;
    case HTT_HOST_T2H_MLO_PEER_MAP: {
        const uint32_t links = (w0 >> 24) & 7;
        // Prints the count as sent, 0 to 7, though the loop below shows four entries at most.
        s += fmt(" ml_peer %u links %u mac %s", (w0 >> 8) & 0xFFFF, links, mac(p + 4).c_str());
        /* Link entries: words 9, 11, 13, 15; only those present are read. */
        for (uint32_t i = 0; i < links && i < 4; i++) {
            const size_t at = 4 * (9 + 2 * i);
            // t2h_need vouches only for the first 12 bytes of this type, so each link word is
            // checked on its own. A cut message still shows the links that arrived whole, then
            // ends as truncated.
            if (at + 4 > n)
                return s + fmt(" len %zu truncated", n);
            const uint32_t l = rd32(p + at);
            s += fmt(" link%u %u/%u/%u", i, l & 0xFFFF, (l >> 16) & 0xFF, l >> 24);
        }
        break;
    }
    case HTT_HOST_T2H_MLO_PEER_UNMAP:
        s += fmt(" ml_peer %u", (w0 >> 8) & 0xFFFF);
        break;
    case HTT_HOST_T2H_BA_ADD:
        // The window is sent less one, so that 8 bits can express 1 to 256. If the three bytes
        // above the type are 0x00513F, the line says peer 5, tid 1, window 64 (0x3F + 1).
        s += fmt(" peer %u tid %u window %u", w0 >> 20, (w0 >> 16) & 0xF, ((w0 >> 8) & 0xFF) + 1);
        break;
    case HTT_HOST_T2H_BA_DEL:
        // Here the window has only the six bits 10-15, below the tid, and is printed as sent,
        // without the plus one of BA_ADD. Bits 8-9 are the code.
        s += fmt(" peer %u tid %u window %u code %u", w0 >> 20, (w0 >> 16) & 0xF, (w0 >> 10) & 0x3F,
                 (w0 >> 8) & 3);
        break;
    case HTT_HOST_T2H_BA_ADD_LARGE:
        // The window has a whole word of its own, so it is neither packed nor offset by one.
        s += fmt(" peer %u tid %u window %u", w0 >> 20, (w0 >> 16) & 0xF, rd32(p + 4));
        break;
    case HTT_HOST_T2H_BA_DEL_LARGE:
        s += fmt(" peer %u tid %u window %u code %u", w0 >> 20, (w0 >> 16) & 0xF, rd32(p + 4), (w0 >> 8) & 3);
        break;
    case HTT_HOST_T2H_SRING_SETUP_DONE:
        s += fmt(" bytes %u %u %u", p[1], p[2], p[3]);
        break;
    case HTT_HOST_T2H_FSE_TABLE: s += fmt(" entries %u bus 0x%08x%08x", w0 >> 8, rd32(p + 8), rd32(p + 4)); break;
    case HTT_HOST_T2H_VDEV_STATS: {
        // Hides the mac() helper within this case, which is why the case has braces of its own.
        uint8_t mac = 0;
        std::vector<htt_stats_tlv> t;
        // The decoder keeps the TLVs it could read even when it returns false, so for a cut
        // message both counts below cover the part that arrived.
        const bool ok = htt_vdev_stats_decode(p, n, mac, t);
        size_t vdevs = 0;
        for (const htt_stats_tlv &x : t)
            vdevs += x.tag == 126 ? 1 : 0;
        s += fmt(" mac %u tlv_bytes %u tlvs %zu vdevs %zu%s", mac, w0 >> 16, t.size(), vdevs, ok ? "" : " truncated");
        break;
    }
    case HTT_HOST_T2H_PPDU_STATS: {
        std::vector<htt_stats_tlv> t;
        // t2h_need guarantees 16 bytes, so end - 16 cannot go below zero.
        const size_t end = 16 + (w0 >> 16) < n ? 16 + (w0 >> 16) : n;
        // If the header declares more bytes than there are, the && skips the parse altogether: the
        // line then says "tlvs 0" and "truncated". The VDEV_STATS case differs, as it still counts
        // the TLVs that arrived.
        const bool ok = 16 + (w0 >> 16) <= n && htt_tlv_list_decode(p + 16, end - 16, t);
        s += fmt(" pdev 0x%02x tlv_bytes %u tlvs %zu word1 0x%x time 0x%x%s",
                 (w0 >> 8) & 0xFF,
                 w0 >> 16,
                 t.size(),
                 rd32(p + 4),
                 rd32(p + 8),
                 ok ? "" : " truncated");
        break;
    }
    // What follows the first word is not taken apart; the subtraction cannot wrap, since t2h_need
    // asks for 4 bytes.
    case HTT_HOST_T2H_STRM_STATS: s += fmt(" record_bytes %zu", n - 4); break;
    case HTT_HOST_T2H_EXT_STATS_CONF: {
        htt_stats_conf c;
        // The result can be ignored: type and minimum length were checked above with the same
        // numbers the decoder uses. A cut TLV list is reported through c.truncated, not through
        // the return value.
        htt_stats_conf_decode(p, n, c);
        s += fmt(" stats_type %u status %u done %u tlv_bytes %u tlvs %zu cookie 0x%llx%s",
                 c.type,
                 c.status,
                 c.done ? 1u : 0u,
                 c.tlv_bytes,
                 c.tlvs.size(),
                 static_cast<unsigned long long>(c.cookie),
                 c.truncated ? " truncated" : "");
        break;
    }
    case HTT_HOST_T2H_SAWF_QUERY_ANSWER: {
        htt_sawf_query_answer a;
        htt_sawf_query_answer_decode(p, n, a);
        s += fmt(" peer %u", a.sw_peer_id);
        for (const auto &tc : a.tid_class)
            s += fmt(" tid%u=%u", tc.first, tc.second);
        break;
    }
    case HTT_HOST_T2H_SAWF_RECFG_RSP: {
        htt_sawf_recfg_rsp r;
        htt_sawf_recfg_rsp_decode(p, n, r);
        s += fmt(" kind %u peer %u tid %u class %u error %u qnum 0x%06x cookie %u",
                 r.kind,
                 r.sw_peer_id,
                 r.tid,
                 r.svc_class,
                 r.error_code,
                 r.qnum,
                 r.cookie);
        break;
    }
    case HTT_HOST_T2H_PRI_PEER_MIGRATE_IND: {
        htt_pri_peer_migrate_ind m;
        if (htt_pri_peer_migrate_ind_decode(p, n, m))
            s += fmt(" thread %u mac %u vdev %u sw_peer_id %u ml_peer_id %u",
                     m.thread_idx,
                     m.mac_id,
                     m.vdev_id,
                     m.sw_peer_id,
                     m.ml_peer_id);
        break;
    }
    case HTT_HOST_T2H_SAWF_AST_IND: {
        htt_sawf_ast_ind a;
        htt_sawf_ast_ind_decode(p, n, a);
        s += fmt(" vdev %u peer %u mac %s ast %u %u", a.vdev, a.peer, mac(a.mac).c_str(), a.ast1, a.ast2);
        break;
    }
    case HTT_HOST_T2H_PREBUILT: {
        htt_mlo_ts_report m;
        // The decoder wants 32 bytes while t2h_need asks for only 4, so a shorter PREBUILT message
        // ends up with just its name and length and is not called truncated.
        if (htt_mlo_ts_report_decode(p, n, m))
            s += fmt(" mlo time sync: pdev bits 0x%x chip %u mac %u local %llu master %lld companion %u dir %d step %u "
                     "compensation period %u",
                     m.pdev_bits,
                     m.chip,
                     m.mac,
                     (unsigned long long)m.local_ts,
                     (long long)m.master_ts,
                     m.companion,
                     m.dir,
                     m.step,
                     m.comp_period);
        break;
    }
    default:
        break;
    }
    return s + fmt(" len %zu", n);
}

// Reads eight words, with both timestamps sent low word first. out is reset before the checks, so
// false leaves defaults in it.
bool htt_mlo_ts_report_decode(const uint8_t *p, size_t n, htt_mlo_ts_report &out)
{
    out = htt_mlo_ts_report{};
    if (p == nullptr || n < 32 || p[0] != HTT_HOST_T2H_PREBUILT)
        return false;
    const uint32_t w0 = rd32(p);
    out.pdev_bits = (uint8_t)((w0 >> 8) & 3u);
    out.chip = (uint8_t)((w0 >> 10) & 3u);
    out.mac = (uint16_t)(w0 >> 16);
    out.local_ts = (uint64_t)rd32(p + 4) | (uint64_t)rd32(p + 8) << 32;
    out.master_ts = (uint64_t)rd32(p + 12) | (uint64_t)rd32(p + 16) << 32;
    out.companion = rd32(p + 20);
    // The cast gives the 16-bit field its sign: 0xFFFF comes out as -1. The step shares the word
    // and has the 10 bits above it.
    out.dir = (int16_t)(rd32(p + 24) & 0xFFFFu);
    out.step = (uint16_t)((rd32(p + 24) >> 16) & 0x3FFu);
    out.comp_period = rd32(p + 28);
    return true;
}

bool htt_sawf_query_answer_decode(const uint8_t *p, size_t n, htt_sawf_query_answer &out)
{
    out = htt_sawf_query_answer{};
    if (p == nullptr || n < 4 || p[0] != HTT_HOST_T2H_SAWF_QUERY_ANSWER)
        return false;
    out.sw_peer_id = static_cast<uint16_t>(rd32(p) >> 16);
    // Each word after the first is one pair, tid in its first byte and class in its second; the
    // other two bytes are ignored. Pairs keep the order of the message and duplicates are not
    // merged. Trailing bytes that do not fill a word are dropped, and a bare 4-byte answer gives
    // true with an empty list.
    for (size_t off = 4; off + 4 <= n; off += 4)
        out.tid_class.emplace_back(p[off], p[off + 1]);
    return true;
}

bool htt_sawf_recfg_rsp_decode(const uint8_t *p, size_t n, htt_sawf_recfg_rsp &out)
{
    out = htt_sawf_recfg_rsp{};
    if (p == nullptr || n < 12 || p[0] != HTT_HOST_T2H_SAWF_RECFG_RSP)
        return false;
    out.kind = p[1];
    out.sw_peer_id = static_cast<uint16_t>(p[2] | p[3] << 8);
    // One word, three fields: tid in bits 0-3, class in bits 16-23, error code in bits 24-31. Bits
    // 4-15 are not read.
    const uint32_t w = rd32(p + 4);
    out.tid = static_cast<uint8_t>(w & 0xF);
    out.svc_class = static_cast<uint8_t>(w >> 16);
    out.error_code = static_cast<uint8_t>(w >> 24);
    // Three bytes, low one first, the same 24-bit width that htt_sawf_msduq_recfg_msg sends. The
    // fourth byte of this word is the cookie and has to stay out of the number.
    out.qnum = p[8] | static_cast<uint32_t>(p[9]) << 8 | static_cast<uint32_t>(p[10]) << 16;
    out.cookie = p[11];
    return true;
}

// ast1 is 16 bits wide, in the two bytes after the address; ast2 is the full word after it.
// Together they account for all 16 bytes the length check asks for.
bool htt_sawf_ast_ind_decode(const uint8_t *p, size_t n, htt_sawf_ast_ind &out)
{
    out = htt_sawf_ast_ind{};
    if (p == nullptr || n < 16 || p[0] != HTT_HOST_T2H_SAWF_AST_IND)
        return false;
    out.vdev = p[1];
    out.peer = static_cast<uint16_t>(p[2] | p[3] << 8);
    for (int i = 0; i < 6; i++)
        out.mac[i] = p[4 + i];
    out.ast1 = static_cast<uint16_t>(p[10] | p[11] << 8);
    out.ast2 = rd32(p + 12);
    return true;
}

// Word 0 holds three narrow fields above the type: thread in bits 8-11, MAC in bits 12-15, vdev in
// bits 16-23. In word 1 the peer id has 16 bits and the multi-link id only 12, so the top four
// bits are masked off.
bool htt_pri_peer_migrate_ind_decode(const uint8_t *p, size_t n, htt_pri_peer_migrate_ind &out)
{
    out = htt_pri_peer_migrate_ind{};
    if (p == nullptr || n < 8 || p[0] != HTT_HOST_T2H_PRI_PEER_MIGRATE_IND)
        return false;
    const uint32_t w0 = rd32(p), w1 = rd32(p + 4);
    out.thread_idx = (w0 >> 8) & 0xFu;
    out.mac_id = (w0 >> 12) & 0xFu;
    out.vdev_id = (w0 >> 16) & 0xFFu;
    out.sw_peer_id = w1 & 0xFFFFu;
    out.ml_peer_id = (w1 >> 16) & 0xFFFu;
    return true;
}

// Word 1 has the same order as in the indication, sw_peer_id low and ml_peer_id high, so the ids
// can be handed back as decoded. Both are cut to 16 bits, chip and pdev_idx to 4 bits each.
std::vector<uint8_t> htt_pri_peer_migrate_resp_msg(uint32_t chip, uint32_t pdev_idx, uint32_t vdev_id,
                                                   uint32_t sw_peer_id, uint32_t ml_peer_id, uint32_t status,
                                                   uint32_t ppe_src_info)
{
    std::vector<uint8_t> m(12, 0);
    put32(m,
          0,
          HTT_HOST_H2T_PRI_PEER_MIGRATE_RESP | (chip & 0xFu) << 8 | (pdev_idx & 0xFu) << 12 |
              (vdev_id & 0xFFFFu) << 16);
    put16(m, 4, static_cast<uint16_t>(sw_peer_id));
    put16(m, 6, static_cast<uint16_t>(ml_peer_id));
    // Bit 24 is set whatever the arguments are. A status of 1 with a ppe_src_info of 0x0203 gives
    // 0x01020301.
    put32(m, 8, (status & 0xFFu) | (ppe_src_info & 0xFFFFu) << 8 | 1u << 24);
    return m;
}

// False means only that this is not such a message or that its 16-byte head is incomplete. A
// damaged TLV list still returns true, with out.truncated set and the TLVs before the damage kept,
// so callers have to look at both.
bool htt_stats_conf_decode(const uint8_t *p, size_t n, htt_stats_conf &out)
{
    out = htt_stats_conf{};
    if (p == nullptr || n < 16 || p[0] != HTT_HOST_T2H_EXT_STATS_CONF)
        return false;
    out.cookie = rd32(p + 4) | static_cast<uint64_t>(rd32(p + 8)) << 32;
    // Type, status, done and the TLV length share this word. 0x00400806 reads as type 6, status 0,
    // done set, 64 bytes of TLVs.
    const uint32_t w3 = rd32(p + 12);
    out.type = static_cast<uint8_t>(w3);
    out.status = static_cast<uint8_t>((w3 >> 8) & 7);
    out.done = ((w3 >> 11) & 1) != 0;
    out.tlv_bytes = static_cast<uint16_t>(w3 >> 16);
    size_t end = 16 + static_cast<size_t>(out.tlv_bytes);
    // The declared length is cut to what arrived, so the loop can trust end and never reads beyond
    // the message.
    if (end > n) {
        out.truncated = true;
        end = n;
    }
    size_t at = 16;
    // Each pass takes one TLV. Rounding up to whole words can carry at past end when the last
    // value comes without its padding; that merely ends the loop and does not count as truncation.
    while (at < end) {
        if (end - at < 4) {
            out.truncated = true;
            break;
        }
        const uint32_t h = rd32(p + at);
        htt_stats_tlv t;
        // A header word has the tag in its low 12 bits and the value's length in bytes in the
        // upper 20: 0x0000800E is tag 14 with 8 bytes.
        t.tag = static_cast<uint16_t>(h & 0xFFF);
        t.len = h >> 12;
        // Cannot wrap, because at least 4 bytes remain here. Comparing the length with the room
        // left, instead of adding it to at, leaves no sum to overflow.
        const size_t room = end - at - 4;
        if (t.len > room) {
            out.truncated = true;
            break;
        }
        // Copies exactly t.len bytes, without padding. The position then moves by whole words: a
        // 5-byte value takes 4 + 8 = 12 bytes of the list.
        t.value.assign(p + at + 4, p + at + 4 + t.len);
        /* TLVs are laid out in whole words. */
        at += 4 + ((static_cast<size_t>(t.len) + 3) & ~static_cast<size_t>(3));
        out.tlvs.push_back(std::move(t));
    }
    return true;
}

// The same walk as in htt_stats_conf_decode, for lists without that header. Damage is reported by
// false, and out keeps the TLVs read before it. An empty list is valid, even with a null p, since
// the pointer is tested only once there is something to read.
bool htt_tlv_list_decode(const uint8_t *p, size_t n, std::vector<htt_stats_tlv> &out)
{
    out.clear();
    size_t at = 0;
    while (at < n) {
        if (p == nullptr || n - at < 4)
            return false;
        const uint32_t h = rd32(p + at);
        htt_stats_tlv t;
        t.tag = static_cast<uint16_t>(h & 0xFFF);
        t.len = h >> 12;
        // At least 4 bytes are left here, so the subtraction cannot wrap.
        if (t.len > n - at - 4)
            return false;
        t.value.assign(p + at + 4, p + at + 4 + t.len);
        at += 4 + ((static_cast<size_t>(t.len) + 3) & ~static_cast<size_t>(3));
        out.push_back(std::move(t));
    }
    return true;
}

// Clears both results first. On false, tlvs may still hold the part that could be read, which
// htt_t2h_line counts; an empty list therefore does not tell a wrong type from a message cut
// early.
bool htt_vdev_stats_decode(const uint8_t *p, size_t n, uint8_t &mac_id, std::vector<htt_stats_tlv> &tlvs)
{
    tlvs.clear();
    mac_id = 0;
    if (p == nullptr || n < 16 || p[0] != HTT_HOST_T2H_VDEV_STATS)
        return false;
    const uint32_t w0 = rd32(p);
    // The MAC number is sent plus one: a byte of 1 means MAC 0. A byte of 0 wraps to 255.
    mac_id = static_cast<uint8_t>(((w0 >> 8) & 0xFF) - 1);
    const size_t len = w0 >> 16;
    if (16 + len > n) {
        // The declared list runs past the message, so the result is false whatever this finds. The
        // call only collects the TLVs that are complete.
        htt_tlv_list_decode(p + 16, n - 16, tlvs);
        return false;
    }
    return htt_tlv_list_decode(p + 16, len, tlvs);
}

namespace {

/* The named counters of the self-generated frame TLVs: (TLV word, name). */
struct named_word {
    uint16_t tag;
    // Counted from 1, as the value starts at word 1. A row with 0 would make add_named read in
    // front of the value.
    uint8_t word;
    const char *name;
};
// add_named prints the matching rows in table order, so a row's place here sets its place in the
// line, not its word number. {47, 2, "bar_ok"}, for example, reads value bytes 4-7 of a TLV with
// tag 47.
constexpr named_word k_selfgen_words[] = {
    {47, 2, "bar_ok"},
    {47, 3, "rts_ok"},
    {47, 4, "cts_ok"},
    {47, 5, "qos_null_ok"},
    {47, 15, "rts_posted"},
    {48, 8, "vht_ndpa_posted"},
    {48, 9, "vht_ndp_posted"},
    {48, 1, "vht_ndpa_ok"},
    {49, 17, "he_ndpa_posted"},
    {49, 18, "he_ndp_posted"},
    {49, 1, "he_ndpa_ok"},
    {138, 17, "eht_ndpa_posted"},
    {138, 18, "eht_ndp_posted"},
    {138, 1, "eht_ndpa_ok"},
    {50, 13, "he_bsrp_err"},
    {137, 13, "eht_bsrp_err"},
};

/* The TQM's statistics (type 6): tag 14 the command queues of the
 * selected thread, 43 the global counters, 11 generated MPDUs, 13 the
 * generated lists, 15 the pdev's commands and other statuses. */
constexpr named_word k_tqm_words[] = {
    {14, 2, "queues"},       {14, 3, "flush_req"},      {14, 5, "sync"},         {14, 6, "dispatched"},
    {14, 7, "discarded"},    {14, 8, "completed"},      {14, 9, "not_sent"},     {14, 17, "pending"},
    {43, 1, "exec_ok"},      {43, 5, "not_matched"},    {43, 8, "lost_sync"},    {43, 14, "ring0"},
    {43, 15, "ring1"},       {43, 17, "failed"},        {43, 18, "unresolved"},  {11, 1, "statuses"},
    {11, 2, "failed"},       {11, 3, "mpdus"},          {11, 4, "msdus_used"},   {11, 5, "unresolved"},
    {13, 1, "lists"},        {13, 2, "failed"},         {13, 3, "own"},          {13, 5, "mpdus"},
    {15, 21, "remove_mpdu"}, {15, 22, "mpdus_removed"}, {15, 24, "remove_msdu"}, {15, 26, "update_mpduq"},
    {15, 29, "acked"},       {15, 30, "sync"},          {15, 32, "not_sent"},    {15, 33, "discarded"},
    {15, 34, "flushes"},
};

/* A peer's per-TID TLVs: tag 69's queue figures and tag 64's state. */
constexpr named_word k_peer_tid_words[] = {
    {69, 1, "tid"},
    {69, 2, "sw_peer_id"},
    {69, 3, "msdus"},
    {69, 4, "bytes"},
    {69, 5, "drops"},
    {69, 6, "sw_frames"},
    {69, 7, "hw_frames"},
    {69, 10, "mpdus_pending"},
    {69, 11, "queued"},
    {69, 14, "rx_reorder"},
    {64, 1, "tid"},
    {64, 2, "tid_flags"},
    {64, 6, "sw_peer_id"},
    {64, 7, "queue_word"},
    {64, 11, "ba_win"},
};

// Scans the whole table and appends each row whose tag matches and whose word lies completely
// within the value. A shorter TLV loses only the counters it lacks: 12 bytes of value show words 1
// to 3 and no others.
void add_named(std::string &s, const htt_stats_tlv &t, const named_word *rows, size_t n)
{
    /* Word k of a TLV is value word k - 1 (word 0 is the header). */
    for (size_t i = 0; i < n; i++)
        if (rows[i].tag == t.tag && 4u * rows[i].word <= t.value.size())
            s += fmt(" %s=%u", rows[i].name, rd32(t.value.data() + 4 * (rows[i].word - 1)));
}

}  // namespace

// Prints the tag, the length and the raw words, then the named readings for the tags known here.
// max_words limits only the raw dump; the named counters are looked up in the whole value, so they
// appear even with max_words 0.
std::string htt_stats_tlv_line(const htt_stats_tlv &t, size_t max_words)
{
    std::string s = fmt("stats tlv %u len %u", t.tag, t.len);
    // Bytes at the end that do not fill a word are not shown.
    for (size_t i = 0; i < max_words && 4 * i + 4 <= t.value.size(); i++)
        s += fmt(" %08x", rd32(t.value.data() + 4 * i));
    // The three tables have no tag in common, so at most one of the three calls adds anything, and
    // their order does not matter.
    add_named(s, t, k_selfgen_words, std::size(k_selfgen_words));
    /* Tag 14's first word: the pdev and the thread whose queues it sums. */
    if (t.tag == 14 && t.value.size() >= 4) {
        // Byte 0 is the pdev, byte 1 the thread, where 0xFF stands for all of them: 0xFF01 prints
        // as pdev=1 thread=all.
        const uint32_t sel = rd32(t.value.data());
        const uint32_t thread = (sel >> 8) & 0xFFu;
        s += fmt(" tqm pdev=%u thread=", sel & 0xFFu) + (thread == 0xFF ? std::string("all") : fmt("%u", thread));
    }
    add_named(s, t, k_tqm_words, std::size(k_tqm_words));
    add_named(s, t, k_peer_tid_words, std::size(k_peer_tid_words));
    /* Tag 126: a vdev's counters, its two airtime totals (µs) first. */
    if (t.tag == 126 && t.value.size() >= 20) {
        // Counts words from 1, like the tables above. The 20 bytes checked cover w(5), the highest
        // one used.
        auto w = [&](size_t k) { return rd32(t.value.data() + 4 * (k - 1)); };
        // Each total is two words with the low one first, so the later word is shifted up.
        s += fmt(" vdev=%u airtime36=%llu airtime28=%llu",
                 w(1),
                 (unsigned long long)((uint64_t)w(3) << 32 | w(2)),
                 (unsigned long long)((uint64_t)w(5) << 32 | w(4)));
    }
    /* Tag 61: a peer's details. */
    if (t.tag == 61 && t.value.size() >= 36) {
        auto w = [&](size_t k) { return rd32(t.value.data() + 4 * (k - 1)); };
        // The address is spread over two words: its first four bytes in lo, lowest byte first, the
        // last two in the low half of hi. loc packs vdev, MAC and AST index.
        const uint32_t loc = w(3), lo = w(4), hi = w(5), ml = w(8);
        s += fmt(" peer kind=%u sw_peer_id=%u vdev=%u mac_id=%u ast=%u addr=%02x:%02x:%02x:%02x:%02x:%02x",
                 w(1),
                 w(2),
                 loc & 0xFFu,
                 (loc >> 8) & 0xFFu,
                 loc >> 16,
                 lo & 0xFFu,
                 (lo >> 8) & 0xFFu,
                 (lo >> 16) & 0xFFu,
                 lo >> 24,
                 hi & 0xFFu,
                 (hi >> 8) & 0xFFu);
        // The multi-link word has the link flag in bit 0, the id in bits 1-12 and the link index
        // in bits 13-14: 0x2003 gives ml_link=1, ml_peer_id=0x1, ml_link_idx=1.
        s += fmt(" peer_flgs=0x%x qpeer_flags=0x%x ml_link=%u ml_peer_id=0x%x ml_link_idx=%u",
                 w(6),
                 w(7),
                 ml & 1u,
                 (ml >> 1) & 0xFFFu,
                 (ml >> 13) & 3u);
    }
    return s;
}

}  // namespace host
