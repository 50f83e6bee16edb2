/*
 * The host peer's firmware-service client: the host WLAN driver's half of
 * the "wlfw" conversation (service 0x45) with an image.
 *
 * It sits on host::zeph_client and the image's own service object
 * (platform/service/wlfw_service_v01.h), so both sides encode and decode with the
 * same tables.  A driver brings WLAN up in this order: indication register,
 * host capability, the memory request indication answered with segments of
 * host memory, memory ready, capabilities, board data, M3 information, init
 * done, WLAN configuration, mode request and the firmware status indication;
 * mode 4 takes it down again.  Each step here sends one request and waits
 * for its response; indications that arrive meanwhile are kept for
 * wait_ind.  Every message that crosses goes to the observer, so that
 * wlanhost and tests can print the conversation.
 *
 * The printer half (wlfw_describe) turns one message of any direction into
 * one readable line from its raw TLVs, without the codec: it must describe
 * whatever bytes the image sends, including malformed ones, and never read
 * beyond them.
 *
 * One thread at a time uses a wlfw_host (it reads the link itself).
 */
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/zeph_client.h"
#include "hostlink/hostlink.h"
#include "platform/service/wlfw_service_v01.h"

namespace host {

/* The instance word the service is published under: the interface version
 * in the low byte, the image's instance id above it. */
constexpr uint32_t wlfw_instance_word(uint32_t instance_id)
{
    return WLFW_SERVICE_VERS_V01 | instance_id << 8;
}
/* The integrated-radio image runs its platform as kind 2. */
constexpr uint32_t WLFW_INSTANCE_INT = wlfw_instance_word(2);
static_assert(WLFW_INSTANCE_INT == 0x0201, "instance word of the integrated image");
/* The attached-radio image publishes its slot's instance: 97 (slot A) or
 * 98 (slot B). */
constexpr uint32_t WLFW_INSTANCE_EXT_A = wlfw_instance_word(97);
constexpr uint32_t WLFW_INSTANCE_EXT_B = wlfw_instance_word(98);
/* The PCIe-radio image publishes instance id 0x51 (device index 3). */
constexpr uint32_t WLFW_INSTANCE_PCIE = wlfw_instance_word(0x51);

/* Bump allocator over the shared host memory: the host driver's DMA memory
 * that it hands to the image as segments.  Blocks are zeroed and never
 * freed (the image keeps them for its life). */
class host_mem_alloc {
public:
    explicit host_mem_alloc(const hostlink::host_memory &mem) : mem_(mem) {}
    /* Bus address of a fresh block, or 0 when host memory cannot hold it. */
    uint32_t alloc(uint32_t size, uint32_t align = 4096);
    /* The block of memory that every chip of a multi-link group shares: at
     * the top of host memory, aligned to align, so each image's host gives
     * it the same bus address whatever its image asked for before it.  A
     * later request that fits gets the same block again; 0 when host memory
     * cannot hold it beside the blocks handed out. */
    uint32_t alloc_group(uint32_t size, uint32_t align);
    uint32_t used() const { return next_; }
    /* Lends blocks from [base, base + size) of the image's own physical
     * memory instead (the PCIe-radio image maps host memory from its pool
     * "WLAN_SRAM", bus address = physical address); they are not zeroed
     * through the shared file. */
    void lend_from(uint32_t base, uint32_t size)
    {
        lend_base_ = base;
        lend_size_ = size;
        next_ = 0;
    }
    /* The bytes of a block in the shared host memory (null for a lent
     * block or one outside it). */
    uint8_t *at(uint32_t bus, uint32_t len) const { return lend_size_ != 0 ? nullptr : mem_.at(bus, len); }

private:
    const hostlink::host_memory &mem_;
    uint32_t next_ = 0;
    /* Offset of the group's block (the bump allocator's end), size when none. */
    uint32_t group_at_ = 0;
    uint32_t group_size_ = 0;
    uint32_t lend_base_ = 0;
    uint32_t lend_size_ = 0;
};

/* ---- the printer --------------------------------------------------------------------------- */

/* "IND_REGISTER", "WLAN_MODE", ...; "UNKNOWN" outside 0x20..0x60. */
const char *wlfw_msg_name(uint16_t msg_id);
/* One line: "<kind> 0x<id> <NAME>: tlv=value ...", kind being request,
 * response or indication (ZEPH_IDL_REQUEST...); TLVs the table does not
 * name print as t0xNN with their bytes; a walk that runs out of bytes says
 * so. */
std::string wlfw_describe(uint32_t kind, uint16_t msg_id, const uint8_t *tlv, size_t n);
/* A whole ZEPH message: the direction from its control flags, then the
 * line above with its transaction id; a message whose header does not add
 * up is described by its size only. */
std::string wlfw_describe(const zeph_message &m);
/* The ZEPH header alone (wlanhost --raw): "zeph <dir> txn N msg 0xNN <kind>,
 * N bytes payload". */
std::string zeph_header_line(const zeph_message &m, bool to_image);

/* ---- the conversation ---------------------------------------------------------------------- */

struct wlfw_reply {
    bool answered = false;  /* a response came in time */
    bool has_result = false;
    uint16_t result = 0;
    uint16_t error = 0;
    int send_rc = 0;        /* the codec's or the link's error when the request never left */
    zeph_message msg;
    bool ok() const { return answered && has_result && result == 0; }
};

/* The default copy-engine pipes and service map of the integrated image. */
void wlfw_default_ce_cfg(wlfw_wlan_cfg_req_msg &req);
/* The same for the PCIe-radio image, whose pipes end at 8. */
void wlfw_pcie_ce_cfg(wlfw_wlan_cfg_req_msg &req);

/* Host memory the PCIe-radio image is lent: 32 MiB of "WLAN_SRAM" from
 * 0x4C200000, clear of the image's fixed areas. */
constexpr uint32_t WLFW_PCIE_LENT_BASE = 0x4C200000u;
constexpr uint32_t WLFW_PCIE_LENT_SIZE = 32u << 20;

class wlfw_host {
public:
    /* to_image tells the direction of each message the client sees. */
    using observer_fn = std::function<void(const zeph_message &m, bool to_image)>;

    wlfw_host(svc_link &link, const hostlink::host_memory &mem);

    bool find(uint32_t instance, int timeout_ms);
    zeph_client &client() { return client_; }
    void set_observer(observer_fn fn) { observe_ = std::move(fn); }
    void set_timeout(int ms) { timeout_ms_ = ms; }

    /* Any request structure, encoded and sent; the response. */
    wlfw_reply request(uint16_t msg_id, const void *req, uint32_t len);

    /* 0x20 with the client's unique id (TLV 0x15) and every indication the
     * bring-up needs enabled. */
    wlfw_reply ind_register(uint32_t client_id, bool cal_update = true);
    /* 0x34 with num_clients. */
    wlfw_reply host_cap(uint32_t num_clients);
    /* 0x34 with num_clients and the multi-link capability of chip `self`
     * of a group of `chips` chips, chip i holding hardware link i. */
    wlfw_reply host_cap_mlo(uint32_t num_clients, uint8_t self, uint8_t chips);
    /* 0x36 answering a 0x35: one block of host memory per requested
     * segment; a segment that does not fit is answered with address 0. */
    wlfw_reply respond_mem(const wlfw_request_mem_ind_msg &ind);
    /* 0x23 with the default pipe map (the PCIe-radio image's with pcie). */
    wlfw_reply wlan_cfg(bool pcie = false);
    /* 0x24; the decoded capabilities when the response decodes. */
    wlfw_reply cap(wlfw_cap_resp_msg &out, bool &decoded);
    /* 0x25 in WLFW_MAX_DATA_SIZE segments; stops at the first refusal and
     * returns that reply (or the last one). */
    wlfw_reply bdf_download(const std::vector<uint8_t> &data, uint8_t bdf_type);
    /* 0x29 pulls of calibration file cal_id from segment 0 until the
     * segment that says end (or a refusal, or more than total bytes);
     * out gets the bytes pulled. */
    wlfw_reply cal_upload(uint32_t cal_id, uint32_t total, std::vector<uint8_t> &out);
    /* 0x27 in WLFW_MAX_DATA_SIZE segments of calibration file file_id;
     * stops at the first refusal and returns that reply (or the last one). */
    wlfw_reply cal_download(uint8_t file_id, const std::vector<uint8_t> &data);
    /* 0x3C */
    wlfw_reply m3_info(uint64_t addr, uint32_t size);
    /* 0x22 */
    /* 0x33: the device's MAC address as the host keeps it (its NV copy). */
    wlfw_reply mac_addr(const uint8_t mac[6]);
    wlfw_reply mode(uint32_t mode);
    /* 0x43 with its value TLV 0x10 (1). */
    wlfw_reply shutdown();
    /* 0x44: one segment of a trace configuration. */
    wlfw_reply trace_cfg_segment(uint32_t seg_id, const uint8_t *data, uint32_t len, bool end);
    /* 0x40 answering a 0x3F: one block of host memory per requested
     * segment (sent is the list as it went). */
    wlfw_reply trace_mem_info(const wlfw_request_mem_ind_msg &ind, wlfw_trace_mem_info_req_msg &sent);
    /* 0x45: trace start (1) or stop (0, with the collection mask). */
    wlfw_reply trace_mode(uint32_t mode, uint64_t mask);
    /* 0x42 for segment seg_id; the decoded response when it decodes. */
    wlfw_reply file_data(uint32_t seg_id, wlfw_file_data_resp_msg &out, bool &decoded);

    /* The next indication msg_id (earlier ones of other ids stay held);
     * false on time-out. */
    bool wait_ind(uint16_t msg_id, zeph_message &out, int timeout_ms);
    /* Decodes an indication into its structure; the codec's result. */
    int decode(const zeph_message &m, void *c_struct, uint32_t len) const
    {
        return client_.decode(m, c_struct, len);
    }
    host_mem_alloc &memory() { return alloc_; }
    /* The AFC memory segment the image was given (0 and 0 without one). */
    uint32_t afc_addr() const { return afc_addr_; }
    uint32_t afc_size() const { return afc_size_; }
    /* The cal DB segment (0 and 0 without one): the host memory the image
     * keeps its cal DB in, a downloaded one too, and writes its
     * regenerations into. */
    uint32_t caldb_addr() const { return caldb_addr_; }
    uint32_t caldb_size() const { return caldb_size_; }
    /* Indications received and not yet taken by wait_ind. */
    const std::vector<zeph_message> &held() const { return inds_; }

private:
    void seen(const zeph_message &m, bool to_image)
    {
        if (observe_)
            observe_(m, to_image);
    }

    zeph_client client_;
    host_mem_alloc alloc_;
    uint32_t afc_addr_ = 0, afc_size_ = 0;
    uint32_t caldb_addr_ = 0, caldb_size_ = 0;
    observer_fn observe_;
    int timeout_ms_ = 10000;
    std::vector<zeph_message> inds_;
};

}  // namespace host
