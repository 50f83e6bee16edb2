// Starting an image as a child: a start that fails says why, a program
// still being written starts once its writer closes it, its lines reach
// the sink as they come, a child that leaves a grandchild holding its
// output does not hold the launcher, and the grandchild goes with the
// child's process group.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/image_proc.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;

namespace {

std::string script(const std::string &name, const std::string &body)
{
    std::string path = test_support::run_path(name);
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), 0755);
    return path;
}

/* Running, not a zombie waiting for its reaper. */
bool alive(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(f, stat))
        return false;
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

/* Whether one of this process's inotify descriptors watches the file of
 * inode ino. */
bool inode_watched(ino_t ino)
{
    DIR *d = opendir("/proc/self/fdinfo");
    if (d == nullptr)
        return false;
    std::ostringstream want;
    want << "ino:" << std::hex << ino << ' ';
    bool found = false;
    while (dirent *e = readdir(d)) {
        std::ifstream f(std::string("/proc/self/fdinfo/") + e->d_name);
        for (std::string l; !found && std::getline(f, l);)
            found = l.rfind("inotify ", 0) == 0 && (l + ' ').find(want.str()) != std::string::npos;
    }
    closedir(d);
    return found;
}

}  // namespace

TEST(ImageProc, AProgramThatCannotStartFailsAtOnceAndSaysWhy)
{
    const std::string missing = test_support::run_path("no_such_program");
    unlink(missing.c_str());
    EXPECT_FALSE(host::image_proc::start(missing));
    EXPECT_NE(host::image_proc::start_error().find(missing + ": " + strerror(ENOENT)), std::string::npos)
        << host::image_proc::start_error();
    // A start that succeeds leaves no reason behind.
    std::string s = script("starts.sh", "exit 0\n");
    auto p = host::image_proc::start(s);
    ASSERT_TRUE(p) << host::image_proc::start_error();
    EXPECT_EQ(host::image_proc::start_error(), "");
    EXPECT_EQ(p->wait_exit(30s), 0);
    unlink(s.c_str());
}

TEST(ImageProc, AProgramBeingWrittenStartsOnceItsWriterIsDone)
{
    // A build links the program while a test starts it: the start waits
    // for the writer instead of failing, whether the writer still holds
    // the file open or has not yet made it executable.
    struct way {
        const char *what;
        bool open_for_writing; /* else: written, not yet executable */
    };
    for (const way &w : {way{"held open for writing", true}, way{"not yet executable", false}}) {
        SCOPED_TRACE(w.what);
        std::string s = script("being_written.sh", "exit 7\n");
        int writer = -1;
        if (w.open_for_writing)
            writer = open(s.c_str(), O_WRONLY | O_APPEND);
        else
            ASSERT_EQ(chmod(s.c_str(), 0644), 0);
        struct stat st;
        ASSERT_EQ(stat(s.c_str(), &st), 0);
        ASSERT_TRUE(!w.open_for_writing || writer >= 0);
        std::unique_ptr<host::image_proc> p;
        std::string why;
        std::thread starter([&] {
            p = host::image_proc::start(s);
            why = host::image_proc::start_error();
        });
        // The start found the program unfinished and watches it.
        const bool waiting = test_support::poll_until([&] { return inode_watched(st.st_ino); });
        if (w.open_for_writing)
            close(writer);
        else
            chmod(s.c_str(), 0755);
        starter.join();
        ASSERT_TRUE(waiting) << "the start did not wait for the writer: " << why;
        ASSERT_TRUE(p) << why;
        EXPECT_EQ(p->wait_exit(30s), 7);
        unlink(s.c_str());
    }
}

TEST(ImageProc, LinesReachTheSinkInOrderAndTheLastWithoutItsEnd)
{
    std::string s = script("lines.sh", "echo one; echo two >&2; echo three; printf four\n");
    auto p = host::image_proc::start(s);
    ASSERT_TRUE(p);
    std::vector<std::string> out, err;
    p->set_line_sink([&](bool e, const std::string &l) { (e ? err : out).push_back(l); });
    auto code = p->wait_exit(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(out, (std::vector<std::string>{"one", "three", "four"}));
    EXPECT_EQ(err, std::vector<std::string>{"two"});
    EXPECT_EQ(p->out(), "one\nthree\nfour");
    unlink(s.c_str());
}

TEST(ImageProc, AGrandchildHoldingTheOutputDoesNotHoldTheLauncher)
{
    // The wrapper starts the "image" in the background and ends; the
    // image keeps the wrapper's output open and writes its pid.
    std::string pidfile = test_support::run_path("grandchild.pid");
    std::string s = script("wrapper.sh", "sleep 60 &\necho $! > " + pidfile + "\necho started\n");
    auto p = host::image_proc::start(s);
    ASSERT_TRUE(p);
    auto t0 = std::chrono::steady_clock::now();
    auto code = p->wait_exit(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s) << "waited for the grandchild's output";
    EXPECT_EQ(*code, 0);
    EXPECT_NE(p->out().find("started\n"), std::string::npos) << p->out();
    pid_t grandchild = 0;
    std::ifstream(pidfile) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(alive(grandchild));
    // The grandchild is in the child's process group: it goes with it.
    p.reset();
    for (int i = 0; i < 100 && alive(grandchild); i++)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive(grandchild)) << "grandchild " << grandchild << " outlived the launcher";
    unlink(s.c_str());
    unlink(pidfile.c_str());
}

TEST(ImageProc, ASignalReachesTheWholeGroup)
{
    std::string pidfile = test_support::run_path("group.pid");
    std::string s = script("group.sh", "sleep 60 &\necho $! > " + pidfile + "\nwait\n");
    auto p = host::image_proc::start(s);
    ASSERT_TRUE(p);
    pid_t grandchild = 0;
    for (int i = 0; i < 500 && grandchild == 0; i++) {
        std::this_thread::sleep_for(20ms);
        std::ifstream(pidfile) >> grandchild;
    }
    ASSERT_GT(grandchild, 0);
    EXPECT_EQ(p->poll_exit(), std::nullopt) << "still running";
    ASSERT_TRUE(p->kill(SIGTERM));
    auto code = p->wait_exit(30s);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 128 + SIGTERM);
    EXPECT_EQ(p->poll_exit(), code);
    for (int i = 0; i < 100 && alive(grandchild); i++)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(alive(grandchild));
    unlink(s.c_str());
    unlink(pidfile.c_str());
}
