// Two images of one shared-memory group (the chips of a multi-link pair),
// each with its own host: starting an image and connecting its host link,
// running one host thread per image while both images' output is read,
// and stopping the pair with its group's shared memory removed.
#pragma once

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "host/image_proc.h"
#include "hostlink/hostlink.h"

namespace image_pair {

using namespace std::chrono_literals;

/* Starts path with env, waits for its main loop and connects peer to its
 * host link. */
inline ::testing::AssertionResult start(std::unique_ptr<host::image_proc> &proc, hostlink::peer &peer, const char *path,
                                        const std::map<std::string, std::string> &env)
{
    proc = host::image_proc::start(path, {}, env);
    if (!proc)
        return ::testing::AssertionFailure() << "cannot start " << path << ": " << host::image_proc::start_error();
    if (!proc->wait_for_line(false, "Entering main() ...", 60s))
        return ::testing::AssertionFailure() << "no main loop: " << proc->err();
    if (!peer.connect(proc->link(), 60000))
        return ::testing::AssertionFailure() << "no host link " << proc->link();
    return ::testing::AssertionSuccess();
}

/* Runs host(0) and host(1) on a thread each and reads both images' output
 * until both returned, or until tick (called between reads) says to stop;
 * then joins the hosts (a host that runs until told must be told by tick). */
inline void run_hosts(host::image_proc &a, host::image_proc &b, const std::function<void(uint32_t)> &host,
                      const std::function<bool()> &tick = nullptr)
{
    std::atomic<int> done{0};
    std::thread hosts[2];
    for (uint32_t i = 0; i < 2; i++)
        hosts[i] = std::thread([&host, &done, i] {
            host(i);
            done++;
        });
    while (done.load() < 2) {
        a.pump_output(20ms);
        b.pump_output(20ms);
        if (tick && tick())
            break;
    }
    for (std::thread &t : hosts)
        t.join();
}

/* Stops both images (each must end with 0) and removes the shared memory
 * the group's images mapped. */
inline void stop(host::image_proc &a, host::image_proc &b, const std::string &group)
{
    for (host::image_proc *p : {&a, &b}) {
        p->kill(SIGTERM);
        EXPECT_EQ(p->wait_exit(120s), 0) << p->err();
    }
    for (const char *name : {"WLAN_MLO_MODE0", "WLAN_MLO_MODE1", "WLAN_MLO", "hw_mlo_wsi", "hw_mlo_ipc"})
        shm_unlink(("/kora-" + group + "-" + name).c_str());
}

}  // namespace image_pair
