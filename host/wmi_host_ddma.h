/*
 * The host peer's side of direct DMA and spectral scan: the host's ring of
 * buffer addresses in its own memory, the commands that configure it and
 * run a scan, and the events that answer them.
 *
 * Command 0x4034: a fixed part of tag wmi_pdev_cmd_tag(0x4034) {pdev id,
 * ring base low and high, element count, tail address low and high, head
 * address low and high, module id, buffers per event, event time-out ms}.
 * Answer 0x401b: {0x2c4: pdev id, module id, status (signed)}.
 * Command 0x15002: {0x6b: vdev id, trigger (1 start, 2 stop), enable (1
 * enable, 2 disable), scan mode}.
 * Event 0x401c: {0x2c2: pdev id + 1, module id, count, count}, an array
 * (tag 0x12) of count {0x2c3: address low, address high}, then the
 * module's per-buffer arrays (modules 0 and 1: count records of 0x2e7 and
 * three empty arrays; module 3: three empty arrays and count records of
 * 0x4cd).
 * Event 0x3002: {0x37f: pdev id + 1, scan mode}, an array of puncture
 * records, {0x417: primary, cfreq1, cfreq2, width code, puncture bitmap,
 * twice}, an array of {0x418: detector, start MHz, end MHz}.
 *
 * Every decoder checks each header, length and count against the bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace hostlink {
struct host_memory;
}

namespace host {

class host_mem_alloc;

constexpr uint32_t WMI_HOST_CMD_PDEV_HOST_RING = 0x4034;
constexpr uint32_t WMI_HOST_CMD_VDEV_SPECTRAL = 0x15002;
constexpr uint32_t WMI_HOST_EVT_DMA_RING_CFG_RSP = 0x401B;
constexpr uint32_t WMI_HOST_EVT_DMA_BUF_RELEASE = 0x401C;
constexpr uint32_t WMI_HOST_EVT_SSCAN_CHAN_INFO = 0x3002;

struct wmi_host_ring_cfg {
    uint32_t pdev_id = 1;
    uint64_t base = 0;
    uint32_t elems = 0;
    uint64_t tail_addr = 0;
    uint64_t head_addr = 0;
    uint32_t module_id = 0;
    uint32_t buffers_per_event = 1;
    uint32_t timeout_ms = 10;
};
std::vector<uint8_t> wmi_pdev_host_ring_tlvs(const wmi_host_ring_cfg &c);
std::string wmi_pdev_host_ring_line(const wmi_host_ring_cfg &c);

std::vector<uint8_t> wmi_vdev_spectral_tlvs(uint32_t vdev_id, uint32_t trigger, uint32_t enable, uint32_t mode);

struct wmi_ddma_cfg_rsp {
    uint32_t pdev_id = 0;
    uint32_t module_id = 0;
    int32_t status = 0;
};
bool wmi_ddma_cfg_rsp_decode(const uint8_t *p, size_t n, wmi_ddma_cfg_rsp &out, std::string *why = nullptr);

struct wmi_ddma_release {
    uint32_t pdev_id = 0; /* as sent: pdev id + 1 */
    uint32_t module_id = 0;
    uint32_t count = 0;
    std::vector<uint64_t> addrs;
    std::vector<uint32_t> addr_hi; /* each address's high word as sent */
    uint32_t meta_records = 0;     /* per-buffer records after the addresses */
};
bool wmi_ddma_release_decode(const uint8_t *p, size_t n, wmi_ddma_release &out, std::string *why = nullptr);

struct wmi_sscan_detector {
    uint32_t index = 0, start_mhz = 0, end_mhz = 0;
};
struct wmi_sscan_chan_info {
    uint32_t pdev_id = 0; /* as sent: pdev id + 1 */
    uint32_t scan_mode = 0;
    uint32_t primary = 0, cfreq1 = 0, cfreq2 = 0, width_code = 0, puncture = 0;
    uint32_t puncture_records = 0;
    std::vector<wmi_sscan_detector> detectors;
};
bool wmi_sscan_chan_info_decode(const uint8_t *p, size_t n, wmi_sscan_chan_info &out, std::string *why = nullptr);

/* Readable lines of 0x401b, 0x401c and 0x3002, or "" for another event. */
std::string wmi_ddma_event_detail(const wmi_event &e);

/* The host's ring: N elements of 8 bytes, its head and tail words and a
 * buffer per element, all in host memory.  The host keeps one element
 * free (head never catches the tail).  It posts buffers by writing them at
 * the head and moving the head; each release event is checked against
 * what it posted (the buffer was posted and not yet reported, the engine
 * wrote it, it is reported once) and the buffer is posted again. */
class ddma_host_ring {
public:
    static constexpr uint32_t kBufBytes = 512;

    /* Lays out the ring; false when host memory cannot hold it. */
    bool lay_out(host_mem_alloc &alloc, const hostlink::host_memory &mem, uint32_t elems);
    wmi_host_ring_cfg cfg(uint32_t pdev_id, uint32_t module, uint32_t per_event, uint32_t timeout_ms) const;
    /* Posts every free buffer (N - 1 in the ring at most). */
    void post_all();
    /* Checks one release and posts its buffers again; "" or what is wrong. */
    std::string take(const wmi_ddma_release &r);
    /* What the buffer at addr holds, read without taking it: "capture
     * RING:SEQ" for a report of the capture engine (its ring and sequence
     * words), else what is wrong with it. */
    std::string capture_of(uint64_t addr) const;

    uint32_t head() const;
    uint32_t tail() const;
    uint64_t reported() const { return reported_; }
    /* Elements the tail has moved past so far: buffers the firmware took
     * into use, reported or not. */
    uint64_t taken() const;
    uint32_t outstanding() const { return static_cast<uint32_t>(out_.size()); }
    uint32_t elems() const { return n_; }

private:
    const hostlink::host_memory *mem_ = nullptr;
    uint32_t n_ = 0;
    uint32_t base_ = 0, head_addr_ = 0, tail_addr_ = 0, bufs_ = 0;
    std::vector<uint64_t> free_;
    std::set<uint64_t> out_; /* posted, not yet reported */
    uint64_t reported_ = 0;
    uint32_t last_tail_ = 0;
    uint64_t tail_moved_ = 0; /* elements the tail moved past, in all */
    void post(uint64_t buf);
};

}  // namespace host
