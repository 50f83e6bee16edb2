/*
 * Helpers of the firmware-service tests: the log records written since a
 * mark, read back through the in-memory log with their format texts, a
 * guard that puts the platform context's service fields back, and a wire:
 * the firmware service registered with the ZEPH framework over a test
 * transport that keeps every message the service sends.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/zeph/zeph_csi_xport.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_ctx.h"
#include "platform/service/zeph_platform.h"

namespace zeph_test {

struct log_line {
    std::string fmt;
    std::vector<uint32_t> args;
};

inline uint32_t log_mark() { return wlan_log_mem_written(); }

/* Records since mark whose format starts with prefix (all when empty). */
inline std::vector<log_line> logs_since(uint32_t mark, const std::string &prefix = "")
{
    std::vector<log_line> out;
    uint32_t end = wlan_log_mem_written();
    for (uint32_t seq = mark; seq < end; seq++) {
        wlan_log_mem_rec r{};
        if (!wlan_log_mem_read(seq, &r))
            continue;
        std::string fmt = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt.compare(0, prefix.size(), prefix) != 0)
            continue;
        out.push_back({fmt, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

/* The service fields of the platform context, saved and put back. */
class plat_ctx_guard {
public:
    plat_ctx_guard() { memcpy(&saved_, &plat_ctx, sizeof(saved_)); }
    ~plat_ctx_guard()
    {
        /* The locks stay as they are now: a copy of a mutex is no mutex. */
        kora_mutex_t plat = plat_ctx.plat_mutex, ind = plat_ctx.ind_mutex;
        memcpy(&plat_ctx, &saved_, sizeof(saved_));
        plat_ctx.plat_mutex = plat;
        plat_ctx.ind_mutex = ind;
    }

private:
    plat_ctx_t saved_;
};

/* ---- the service on a test wire ---------------------------------------------------- */

struct wire_out {
    uint8_t addr;
    std::vector<uint8_t> bytes;
};
inline std::vector<wire_out> g_wire;
inline zeph_csi_xport *g_wire_xp;

inline void *wire_open(void *, zeph_csi_xport *xp, uint32_t, const zeph_csi_os_params *,
                       const zeph_csi_ind_block *)
{
    g_wire_xp = xp;
    return xp;
}
inline uint32_t wire_reg(void *, uint32_t, uint32_t) { return 0; }
inline uint32_t wire_send(void *, const void *addr, const uint8_t *buf, uint32_t len, uint32_t, void *)
{
    g_wire.push_back({*static_cast<const uint8_t *>(addr), {buf, buf + len}});
    return 0;
}
inline void wire_close(void *h) { zeph_csi_xport_closed(static_cast<zeph_csi_xport *>(h)); }
inline uint32_t wire_addr_len(void) { return 4; }
inline const zeph_csi_xport_ops k_wire_ops = {nullptr,    wire_reg,      nullptr,   nullptr,
                                              nullptr,    wire_close,    wire_addr_len,
                                              wire_open,  wire_send,     nullptr};

/* Registers the service with process_req as its request callback (the real
 * dispatcher when null); unregisters at the end of the scope. */
class wlfw_wire {
public:
    explicit wlfw_wire(zeph_csi_process_req_cb process_req = nullptr)
    {
        zeph_csi_reset_for_test();
        g_wire.clear();
        zeph_csi_xport_start(&k_wire_ops, nullptr);
        zeph_csi_os_params os = {0, nullptr, 0};
        ok_ = zeph_csi_register(wlfw_get_service_object_v01(), zeph_plat_connect_cb, zeph_plat_disconnect_cb,
                                process_req != nullptr ? process_req : wlfw_process_req_cb,
                                &g_zeph_plat_svc, &os, &h_) == 0;
        g_zeph_plat_svc.handle = h_;
    }
    ~wlfw_wire()
    {
        g_zeph_plat_svc.handle = 0;
        if (ok_)
            zeph_csi_unregister(h_);
        zeph_csi_reset_for_test();
    }
    bool ok() const { return ok_; }
    zeph_csi_service_handle handle() const { return h_; }
    /* A request from addr with the given TLVs. */
    static void request_from(uint8_t addr, uint16_t msg_id, const std::vector<uint8_t> &tlvs)
    {
        std::vector<uint8_t> m = {0, 1, 0, (uint8_t)msg_id, (uint8_t)(msg_id >> 8), (uint8_t)tlvs.size(),
                                  (uint8_t)(tlvs.size() >> 8)};
        m.insert(m.end(), tlvs.begin(), tlvs.end());
        const uint8_t a[4] = {addr, 0, 0, 0};
        zeph_csi_xport_recv(g_wire_xp, a, m.data(), (uint32_t)m.size());
    }
    /* A 0x20 request from addr with the given TLVs. */
    static void register_from(uint8_t addr, const std::vector<uint8_t> &tlvs)
    {
        request_from(addr, ZEPH_WLFW_IND_REGISTER_V01, tlvs);
    }
    /* Every indication-enable TLV of 0x20 set (the u32 one as a word). */
    static std::vector<uint8_t> all_enables()
    {
        std::vector<uint8_t> t;
        for (uint8_t type = 0x10; type <= 0x24; type++) {
            if (type == 0x15)
                continue;
            if (type == 0x19)
                t.insert(t.end(), {0x19, 4, 0, 1, 0, 0, 0});
            else
                t.insert(t.end(), {type, 1, 0, 1});
        }
        return t;
    }

private:
    zeph_csi_service_handle h_ = 0;
    bool ok_ = false;
};

}  // namespace zeph_test
