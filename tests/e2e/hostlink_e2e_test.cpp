// The real image over the host link: a host peer connects to a running
// wlanfw_int, injects a fatal error through the link and receives the exit
// record over it, byte for byte the record the image left in its file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/image_proc.h"
#include "hostlink/hostlink.h"

using namespace std::chrono_literals;

TEST(HostLinkE2E, FatalInjectionOverTheLinkReturnsTheExitRecord)
{
    auto p = host::image_proc::start(WLANFW_INT_PATH);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s)) << p->err();
    hostlink::peer peer;
    ASSERT_TRUE(peer.connect(p->link(), 60000)) << p->link();

    ASSERT_TRUE(peer.send(hostlink::CH_FATAL, nullptr, 0));
    uint8_t ch = 0;
    std::vector<uint8_t> rec;
    do {
        ASSERT_TRUE(peer.recv(ch, rec, 120000)) << p->err();
    } while (ch != hostlink::CH_EXIT);

    auto code = p->wait_exit(120s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 3);
    auto file = p->record();
    ASSERT_TRUE(file.has_value());
    ASSERT_GE(rec.size(), 12u);
    // The link carries the record the file holds, context and all.
    std::ifstream raw_file(p->record_path(), std::ios::binary);
    std::vector<uint8_t> raw((std::istreambuf_iterator<char>(raw_file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rec, raw);
    uint32_t status = rec[0] | rec[1] << 8 | rec[2] << 16 | (uint32_t)rec[3] << 24;
    EXPECT_EQ(status, file->status);
    EXPECT_TRUE(file->context.has_value()) << file->context_error;
    // The image removed its link files on the way out.
    EXPECT_NE(access(hostlink::socket_path(p->link()).c_str(), F_OK), 0);
}

// A clock step over the link is answered: the image is serving.
static bool clock_answers(hostlink::peer &peer)
{
    uint8_t step[8] = {};
    if (!peer.send(hostlink::CH_CLOCK, step, sizeof step))
        return false;
    uint8_t ch = 0;
    std::vector<uint8_t> p;
    while (peer.recv(ch, p, 20000))
        if (ch == hostlink::CH_CLOCK)
            return p.size() == 8;
    return false;
}

// The launcher's end of the image's output closes while the image traces
// every event of its link: the image does not die of the broken pipe, serves
// the host and the next one, and stops cleanly with its link files removed.
TEST(HostLinkE2E, TheImageOutlivesTheEndOfItsOutputAndServesTheNextHost)
{
    auto p = host::image_proc::start(WLANFW_INT_PATH, {}, {{"KORA_TRACE", "1"}});
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s)) << p->err();
    p->close_output();
    for (int host = 0; host < 2; host++) {
        hostlink::peer peer;
        ASSERT_TRUE(peer.connect(p->link(), 60000)) << "host " << host;
        EXPECT_TRUE(clock_answers(peer)) << "host " << host;
        peer.disconnect();
        usleep(200 * 1000); /* the image traces the disconnection */
        ASSERT_FALSE(p->poll_exit().has_value()) << "the image died with code " << *p->poll_exit();
    }
    ASSERT_TRUE(p->kill(SIGTERM));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_NE(access(hostlink::socket_path(p->link()).c_str(), F_OK), 0);
    EXPECT_NE(access(hostlink::memory_path(p->link()).c_str(), F_OK), 0);
}

// The signals a root domain sends the process (stop, fatal injection) reach
// only the runtime's signal loop, the process's first thread: every other
// thread, image or model, blocks them, since one that took such a signal
// would end the process by its default action with no exit record.
TEST(HostLinkE2E, OnlyTheSignalLoopTakesTheRootDomainsSignals)
{
    auto p = host::image_proc::start(WLANFW_INT_PATH);
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->wait_for_line(false, "Entering main() ...", 60s)) << p->err();
    hostlink::peer peer;
    ASSERT_TRUE(peer.connect(p->link(), 60000)) << p->link();
    ASSERT_TRUE(clock_answers(peer));

    std::string task_dir = "/proc/" + std::to_string(p->pid()) + "/task";
    DIR *d = opendir(task_dir.c_str());
    ASSERT_NE(d, nullptr) << task_dir;
    int others = 0;
    while (dirent *e = readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) == p->pid())
            continue;
        std::ifstream st(task_dir + "/" + e->d_name + "/status");
        std::string line, name;
        uint64_t blocked = 0;
        bool found = false;
        while (std::getline(st, line)) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(5);
            if (line.rfind("SigBlk:", 0) == 0) {
                blocked = strtoull(line.c_str() + 7, nullptr, 16);
                found = true;
            }
        }
        if (!found)
            continue; /* the thread ended meanwhile */
        others++;
        for (int sig : {SIGINT, SIGTERM, SIGUSR1})
            EXPECT_TRUE(blocked >> (sig - 1) & 1) << "thread " << e->d_name << name << " takes signal " << sig;
    }
    closedir(d);
    EXPECT_GT(others, 0);
    ASSERT_TRUE(p->kill(SIGTERM));
    auto code = p->wait_exit(60s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
}

// A second image given the link name of a live one refuses to start and
// leaves the first one's socket and host memory as they were.
TEST(HostLinkE2E, ASecondImageOfALiveLinkNameRefusesToStart)
{
    auto first = host::image_proc::start(WLANFW_INT_PATH);
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->wait_for_line(false, "Entering main() ...", 60s)) << first->err();
    const char marker[] = "host memory of the first image";
    {
        hostlink::peer peer;
        ASSERT_TRUE(peer.connect(first->link(), 60000));
        memcpy(peer.memory().base + 0x100, marker, sizeof marker);
    }

    auto second = host::image_proc::start(WLANFW_INT_PATH, {}, {{"WLANFW_LINK", first->link()}});
    ASSERT_TRUE(second);
    auto code = second->wait_exit(30s);
    ASSERT_TRUE(code.has_value()) << "the second image runs";
    EXPECT_EQ(*code, 2);
    EXPECT_NE(second->err().find("wlanfw_int: cannot open the host link \"" + first->link() +
                                 "\": a running image already uses this link name"),
              std::string::npos)
        << second->err();

    // A host reaches the first image through the same files as before.
    hostlink::peer peer;
    ASSERT_TRUE(peer.connect(first->link(), 10000));
    ASSERT_EQ(peer.memory().size, hostlink::HOST_MEM_SIZE);
    EXPECT_EQ(memcmp(peer.memory().base + 0x100, marker, sizeof marker), 0);
    EXPECT_TRUE(clock_answers(peer));
    ASSERT_FALSE(first->poll_exit().has_value());
}
