// The host's bring-up of the PCIe-radio image that its end-to-end tests
// share: start the image, find its service (instance 0x51), register,
// send the host capability and answer the memory request.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "host/svc_link.h"
#include "host/wlfw_host.h"
#include "tests/e2e/wlan_up.h"

namespace pcie_up {

constexpr uint32_t k_client = 0x1234;

// The lookup answers at once, with no server until the image's platform
// thread publishes the service: it is asked again for up to a minute.
inline bool find_pcie(host::wlfw_host &fw)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fw.find(host::WLFW_INSTANCE_PCIE, 1000)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Registration, host capability and the memory the image asks for.
inline bool up_to_memory(host::wlfw_host &fw, std::string &why, wlfw_request_mem_ind_msg &want, bool cal_update = false)
{
    fw.memory().lend_from(host::WLFW_PCIE_LENT_BASE, host::WLFW_PCIE_LENT_SIZE);
    if (!fw.ind_register(k_client, cal_update).ok() || !fw.host_cap(1).ok()) {
        why = "register / host capability";
        return false;
    }
    host::zeph_message m;
    if (!fw.wait_ind(0x35, m, 10000) || fw.decode(m, &want, sizeof want) != 0) {
        why = "no memory request";
        return false;
    }
    if (!fw.respond_mem(want).ok() || !fw.wait_ind(0x37, m, 10000)) {
        why = "memory answer";
        return false;
    }
    return true;
}

// Starts the image at path, finds its service and hands the host peer
// (and its link) to talk.
inline void run_pcie(const char *path, const std::function<void(host::wlfw_host &, hostlink::peer &)> &talk,
                     e2e::image_run &run, int step_ms = 20000, std::map<std::string, std::string> env = {})
{
    env["KORA_TRACE"] = "1";
    e2e::run_image(
        path,
        [&](hostlink::peer &link) {
            host::svc_link svc(link);
            host::wlfw_host fw(svc, link.memory());
            fw.set_timeout(step_ms);
            if (find_pcie(fw))
                talk(fw, link);
            else
                ADD_FAILURE() << "the image did not publish its firmware service within 60 s";
        },
        run,
        env);
}

inline std::vector<uint8_t> board_data(size_t n)
{
    std::vector<uint8_t> b(n);
    for (size_t i = 0; i < n; i++)
        b[i] = static_cast<uint8_t>(i * 7);
    return b;
}

}  // namespace pcie_up
