/*
 * The host peer's packet log: the reassembly of the packet-log fragments
 * the image sends on pipe 5 (service 0x600, raw HTT messages without an
 * HTC header) and the decoding of packet-log records by type.
 *
 * Every message starts with the HTT word {type 8, pdev field, payload
 * size = record length + 48}, then the 16-byte packet-log header {flags,
 * missed, type, 0, this fragment's length, timestamp, meta} and the
 * 32-byte time-sync block, then the fragment's data.  A fragment's meta is
 * {bits 0-2 index mod 8, bit 3 more follow, bits 16-23 count, bits 24-31
 * subtype}.  Records of type 27 are chunks of the event trace ring, 48
 * bytes a trace record.
 *
 * Callers: tests and wlanhost, on the thread that holds the htc_host.  No
 * locking.  Nothing here may fail on what the image sends: a message
 * shorter than its headers, a fragment out of order or a record whose
 * pieces do not add up to its length is counted and dropped.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

constexpr uint16_t PKTLOG_HOST_SVC = 0x600;
constexpr uint32_t WMI_HOST_CMD_PKTLOG_ENABLE = 0x4004;
constexpr uint32_t WMI_HOST_CMD_PKTLOG_DISABLE = 0x4005;
constexpr uint32_t WMI_HOST_CMD_PKTLOG_FILTER = 0x4036;
/* Event-list bits of the enable: 1 turns the event trace stream on
 * (class 27), 7 the packet log itself (class 29). */
constexpr uint32_t PKTLOG_HOST_EVLIST_TRACE = 1u << 1;
constexpr uint32_t PKTLOG_HOST_EVLIST_ON = 1u << 7;
constexpr uint8_t PKTLOG_HOST_HTT_TYPE = 8;
constexpr size_t PKTLOG_HOST_HDR = 4 + 16 + 32;
constexpr uint8_t PKTLOG_HOST_TYPE_TRACE = 27;
constexpr size_t PKTLOG_HOST_TRACE_REC = 48;

struct pktlog_record {
    uint8_t type = 0;
    uint8_t pdev = 0; /* bits 8-15 of the HTT word: host pdev byte | (MAC + 1) << 2 */
    uint16_t missed = 0;
    uint8_t subtype = 0;
    uint8_t count = 0;
    uint32_t timestamp = 0; /* of the first fragment */
    uint32_t fragments = 0;
    std::vector<uint8_t> data;
};

/* One event-trace record of a type-27 chunk. */
struct pktlog_trace_rec {
    uint32_t module = 0; /* bits 0-12 of word 0 */
    uint32_t gen = 0;    /* bits 13-15 */
    uint32_t lap = 0;    /* bits 30-31 */
    uint32_t event_id = 0;
};

class pktlog_reassembler {
public:
    /* One message as it came up pipe 5; true when it completed a record
     * (appended to records()). */
    bool feed(const uint8_t *p, size_t n);
    const std::vector<pktlog_record> &records() const { return records_; }
    uint32_t fragments() const { return fragments_; }
    uint32_t bad() const { return bad_; }

private:
    bool open_ = false;
    uint32_t next_index_ = 0;
    uint32_t total_ = 0;
    pktlog_record cur_;
    std::vector<pktlog_record> records_;
    uint32_t fragments_ = 0;
    uint32_t bad_ = 0;
};

/* The packet log on both of its ways to the host: fragments on pipe 5
 * and whole records as HTT messages on the HTT endpoint.  A record's
 * fragments come in order on their own way, but a message of the other
 * way may come between two of them: each way has its own reassembly, and
 * the records of both are kept in the order they completed. */
enum class pktlog_way : uint8_t { PIPE, HTT };
class pktlog_receiver {
public:
    /* One message of the way; true when it completed a record (appended
     * to records()). */
    bool feed(pktlog_way way, const uint8_t *p, size_t n);
    const std::vector<pktlog_record> &records() const { return records_; }
    /* Messages refused on either way. */
    uint32_t bad() const { return pipe_.bad() + htt_.bad(); }

private:
    pktlog_reassembler pipe_, htt_;
    std::vector<pktlog_record> records_;
};

/* The WMI commands: enable {pdev id, event list, enable}, disable {pdev
 * id}, filter {pdev id, enable, filter type, MAC count} + the addresses'
 * bytes (8 a MAC: the address, two zero bytes). */
std::vector<uint8_t> wmi_pktlog_enable_tlvs(uint32_t pdev_id, uint32_t evlist, uint32_t enable);
std::vector<uint8_t> wmi_pktlog_disable_tlvs(uint32_t pdev_id);
std::vector<uint8_t> wmi_pktlog_filter_tlvs(uint32_t pdev_id, uint32_t enable, uint32_t type,
                                            const std::vector<std::vector<uint8_t>> &macs);

/* The pilot EVM record of a received PPDU (type 29, subtype 0, 48 bytes):
 * the pdev's MAC address, the PPDU id (16 bits), the stream and pilot
 * counts, the negated dB of the first 16 pilots of streams 0 and 1, then
 * per stream the minimum, maximum and mean. */
constexpr uint8_t PKTLOG_HOST_TYPE_PILOT_EVM = 29;
constexpr size_t PKTLOG_HOST_PILOT_EVM_BYTES = 48;
struct pktlog_pilot_evm {
    uint8_t mac[6] = {};
    uint16_t ppdu_id = 0;
    uint8_t streams = 0, pilots = 0;
    int8_t pilot[2][16] = {};
    int8_t min_db[2] = {}, max_db[2] = {}, mean_db[2] = {};
};
/* False unless r is a type-29 record of subtype 0 and 48 bytes. */
bool pktlog_pilot_evm_decode(const pktlog_record &r, pktlog_pilot_evm &out);

/* The per-packet transmit power record (type 29, subtype 1, 132 bytes):
 * the CTL step's latest GLUT index at 1; chains 0 and 1 (signed 16 bits
 * each) after the target step at 4, the CTL step at 8, the regulatory
 * step at 12 and the final power at 20; rcFlags at 88; rtIdx, rate code
 * and scaled power at 92; chains, streams and MCS at 96; the channel's
 * MHz at 102; segment 1's centre and phy mode at 104; the transmit mode
 * in byte 111; the 6 GHz power mode in byte 113. */
constexpr uint8_t PKTLOG_HOST_SUBTYPE_TPC = 1;
constexpr size_t PKTLOG_HOST_TPC_BYTES = 132;
struct pktlog_tpc {
    uint16_t glut = 0;
    int16_t target[2] = {}, ctl[2] = {}, reg[2] = {}, final_pwr[2] = {};
    uint32_t rc_flags = 0;
    uint8_t rt_idx = 0, rate_code = 0;
    int16_t scaled = 0;
    uint8_t chains = 0, streams = 0, mcs = 0;
    uint16_t mhz = 0, center1 = 0, phy_mode = 0;
    uint8_t tx_mode = 0, power_mode = 0;
};
/* False unless r is a type-29 record of subtype 1 and 132 bytes. */
bool pktlog_tpc_decode(const pktlog_record &r, pktlog_tpc &out);

/* The PHY's ANI statistics record (type 29, subtype 0, 264 bytes): the
 * PHY id, the current ANI level, then the baseband's 47 ANI statistics
 * words from byte 4. */
constexpr size_t PKTLOG_HOST_ANI_BYTES = 264;
constexpr size_t PKTLOG_HOST_ANI_WORDS = 47;
struct pktlog_ani {
    uint8_t phy_id = 0;
    uint8_t level = 0;
    uint32_t stats[PKTLOG_HOST_ANI_WORDS] = {};
};
/* False unless r is a type-29 record of subtype 0 and 264 bytes. */
bool pktlog_ani_decode(const pktlog_record &r, pktlog_ani &out);

/* The decode information the image sends after each accepted enable (WMI
 * event 0x402a): one 92-byte TLV {header, pdev id, the image's version
 * (NUL-terminated in 40 bytes), the chip's codename (NUL-terminated in 40
 * bytes), a word (32)}. */
constexpr uint32_t WMI_HOST_EVT_PKTLOG_DECODE_INFO = 0x402a;
constexpr uint16_t PKTLOG_HOST_TAG_DECODE_INFO = 0x3A1;
constexpr size_t PKTLOG_HOST_DECODE_INFO_BYTES = 92;
struct pktlog_decode_info {
    uint32_t pdev_id = 0;
    std::string version;
    std::string chip;
    uint32_t word = 0;
};
/* False unless the payload starts with that TLV, of 88 bytes after its
 * header, and both texts end inside their 40 bytes. */
bool pktlog_decode_info_decode(const uint8_t *p, size_t n, pktlog_decode_info &out);
struct wmi_event;
/* "pktlog decode info: pdev 1 version wlanfw_int chip keld word 32" for
 * event 0x402a; empty for any other event. */
std::string wmi_pktlog_event_detail(const wmi_event &e);

/* The trace records of a type-27 record (whole 48-byte records only). */
std::vector<pktlog_trace_rec> pktlog_trace_records(const pktlog_record &r);
/* "pktlog type 27 pdev 0x04 len 2880 in 2 fragments: 60 trace records, first
 * module 0x00a event 0x0001000a": one line per record, by type (a pilot
 * EVM record: "..., subtype 0: pilot evm mac 02:0a:f5:10:20:31 ppdu 3
 * streams 1 pilots 2, stream 0 min 20 max 24 mean 22 dB"; a per-packet
 * power record: "..., subtype 1: tpc rtIdx 40 rate 0x47 chains 2 streams 3
 * 5180 MHz glut 7 target 100/90 ctl 80/90 reg 80/85 final 77/85"). */
std::string pktlog_record_line(const pktlog_record &r);

/* The scheduler's records (type 25): the name of a subtype ("" for one it
 * does not name), and the eligibility record's header.  A record shorter
 * than its header, or whose entry count does not fit its length, does not
 * decode. */
constexpr uint8_t PKTLOG_HOST_TYPE_SCHED = 25;
constexpr uint8_t PKTLOG_HOST_SCHED_ELIG = 7;
const char *pktlog_sched_subtype_name(uint8_t subtype);
struct pktlog_sched_elig {
    uint32_t entries = 0;
    uint32_t eligible = 0;
    uint32_t ineligible = 0;
    uint32_t ac = 0;
    uint32_t downlink = 0;
};
bool pktlog_sched_elig_decode(const pktlog_record &r, pktlog_sched_elig &out);

/* The uplink power-control record of one answering user (subtype 9, 28
 * bytes): "ul tpc ppdu 0x000012 aid 1 rssi -40 chain_adj 301 adj2 0
 * ref_inst -2900 ref -362 err -1375 fd -4000 target -40 headroom 10 type 0
 * mcs 11 nss 1 min_pwr 0 valid 1".  Any other length does not decode. */
constexpr uint8_t PKTLOG_HOST_SCHED_UL_TPC = 9;
constexpr size_t PKTLOG_HOST_SCHED_UL_TPC_BYTES = 28;
struct pktlog_ul_tpc {
    uint32_t ppdu = 0;
    uint32_t aid = 0;
    int32_t rssi = 0, chain_adj = 0, adj2 = 0, ref_inst = 0, ref = 0, err = 0, fd = 0, target = 0;
    uint32_t headroom = 0, type = 0, mcs = 0, nss = 0, min_pwr = 0, valid = 0;
};
bool pktlog_ul_tpc_decode(const pktlog_record &r, pktlog_ul_tpc &out);

}  // namespace host
