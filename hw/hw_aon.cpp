/*
 * The always-on core's process and the hardware around it (see hw_aon.h).
 *
 * A reader thread takes every message of the core: logs and writes are
 * recorded (a write's effect is carried out, then acknowledged), IDLE and
 * the thread registry wake the test thread waiting for them, EXIT keeps
 * the status.  The test thread sends requests and waits on the condition
 * variable; a request never waits past the core's end.
 *
 * With KORA_TRACE=1 the model prints the core's process id when it starts,
 * each log record (time, format address, arguments: the host's decoder
 * turns them into text through aonfw.elf) and each write.  However the
 * process that started cores ends, an end hook of the runtime kills and
 * reaps the cores still running (g_live), so no core outlives it.  A core
 * runs in a process group of its own: only the model ends it.
 */
#include "hw/hw_aon.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "hw/hw_chip.h"
#include "hw/hw_thread.h"
#include "kora/aon/aonk_link.h"
#include "kora/kora_sim.h"

namespace hw_aon {

namespace L = aonk_link;
using namespace std::chrono_literals;

namespace {

/* The processes of the cores not yet reaped; 0 marks a free slot. */
constexpr size_t k_live_slots = 8;
std::atomic<int> g_live[k_live_slots];

void live_add(int pid)
{
    for (auto &slot : g_live) {
        int none = 0;
        if (slot.compare_exchange_strong(none, pid))
            return;
    }
}

/* True when pid was still listed (and so not yet reaped by the hook). */
bool live_remove(int pid)
{
    for (auto &slot : g_live) {
        int p = pid;
        if (slot.compare_exchange_strong(p, 0))
            return true;
    }
    return false;
}

/* The runtime's end hook: in a fault handler too, so only calls that are
 * safe there. */
void reap_live(void)
{
    for (auto &slot : g_live) {
        int pid = slot.exchange(0);
        if (pid <= 0)
            continue;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        kora_sim::trace("hw_aon: aonfw process %d stopped with the domain and reaped", pid);
    }
}

std::once_flag g_hook_once;

void trace_log(uint64_t time_us, uint32_t fmt, const uint32_t *args, uint32_t n)
{
    if (!kora_sim::trace_on())
        return;
    char text[32 + 12 * L::MAX_LOG_ARGS];
    int at = snprintf(text, sizeof text, "0x%08x", fmt);
    for (uint32_t i = 0; i < n && at > 0 && static_cast<size_t>(at) < sizeof text; i++)
        at += snprintf(text + at, sizeof text - static_cast<size_t>(at), " 0x%x", args[i]);
    kora_sim::trace("hw_aon: aonfw log %llu us %s", static_cast<unsigned long long>(time_us), text);
}

}  // namespace

struct core::impl {
    options opt;
    pid_t pid = -1;
    int sock = -1;
    hw_model::host_thread reader;

    mutable std::mutex mu;
    std::condition_variable cv;
    uint64_t idle_count = 0; /* IDLE answers received */
    uint64_t now = 0;
    bool ended = false;
    std::optional<uint32_t> exit_status;
    std::optional<int> exit_code;
    std::vector<log_record> logs;
    std::vector<write_record> writes;
    std::vector<thread_info> thread_rows;
    bool threads_done = false;
    uint32_t malformed = 0;

    /* Watchdog. */
    bool dog_enabled = false;
    uint64_t last_kick = 0;
    bool barked = false;
    uint32_t trigger[8] = {};

    void send(const uint32_t *w, size_t words) { (void)::send(sock, w, words * 4, MSG_NOSIGNAL); }

    /* The effect of a write the core made (under mu). */
    void effect(uint64_t t, uint32_t off, uint32_t v)
    {
        if (off == WDOG_KICK) {
            last_kick = t;
        } else if (off == WDOG_CTL) {
            dog_enabled = (v & 1u) != 0;
            last_kick = t;
        } else if (off == ERR_START) {
            if (opt.complete_dump)
                hw_chip::reg_write(DUMP_STATUS, DUMP_DONE);
        } else if (off == PCIE_NOC_HANDSHAKE && v == 1) {
            hw_chip::reg_write(PCIE_LINK_STATUS, 0);
            hw_chip::reg_write(PCIE_LTSSM_STATE, 0);
        } else if (off == MHI_BASE + MHI_CTRL_INT_CLEAR) {
            hw_chip::reg_write_masked(MHI_BASE + MHI_CTRL_INT_STATUS, v, 0);
        } else if (off >= MHI_BASE + MHI_DB_INT_CLEAR0 && off < MHI_BASE + MHI_DB_INT_CLEAR0 + 16) {
            hw_chip::reg_write_masked(MHI_BASE + MHI_CHDB_INT_STATUS0 + (off - MHI_BASE - MHI_DB_INT_CLEAR0), v, 0);
        } else if (off >= GPIO_INT_CFG0 && off < GPIO_INT_CFG0 + 4 * 8) {
            trigger[(off - GPIO_INT_CFG0) / 4] = v;
        }
    }

    void read_loop()
    {
        uint32_t w[L::MAX_WORDS];
        for (;;) {
            ssize_t n = ::recv(sock, w, sizeof w, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            size_t words = static_cast<size_t>(n) / 4;
            std::unique_lock<std::mutex> lk(mu);
            if (words == 0 || n % 4 != 0) {
                malformed++;
                continue;
            }
            auto time = [&](size_t i) { return w[i] | static_cast<uint64_t>(w[i + 1]) << 32; };
            switch (w[0]) {
            case L::C_IDLE:
                if (words < L::IDLE_WORDS) {
                    malformed++;
                    break;
                }
                now = time(1);
                idle_count++;
                cv.notify_all();
                break;
            case L::C_LOG:
                if (words < L::LOG_HEAD_WORDS || w[4] > L::MAX_LOG_ARGS || words < L::LOG_HEAD_WORDS + w[4]) {
                    malformed++;
                    break;
                }
                logs.push_back(
                    {time(1), w[3], std::vector<uint32_t>(w + L::LOG_HEAD_WORDS, w + L::LOG_HEAD_WORDS + w[4])});
                trace_log(time(1), w[3], w + L::LOG_HEAD_WORDS, w[4]);
                cv.notify_all();
                break;
            case L::C_WRITE: {
                /* The core waits for the acknowledgement of any write,
                 * one without effect included. */
                if (words < L::WRITE_WORDS || w[3] >= hw_chip::REG_SPACE) {
                    malformed++;
                } else {
                    writes.push_back({time(1), w[3], w[4]});
                    effect(time(1), w[3], w[4]);
                    kora_sim::trace("hw_aon: aonfw write 0x%08x = 0x%08x", w[3], w[4]);
                }
                lk.unlock();
                uint32_t ack = L::M_ACK;
                send(&ack, 1);
                break;
            }
            case L::C_THREAD: {
                if (words < L::THREAD_WORDS) {
                    malformed++;
                    break;
                }
                char name[L::NAME_BYTES + 1] = {};
                std::memcpy(name, &w[6], L::NAME_BYTES);
                thread_rows.push_back({w[1], w[2], w[3], w[4], w[5], name});
                break;
            }
            case L::C_THREADS_END:
                threads_done = true;
                cv.notify_all();
                break;
            case L::C_EXIT:
                if (words < L::EXIT_WORDS) {
                    malformed++;
                    break;
                }
                now = time(1);
                exit_status = w[3];
                cv.notify_all();
                break;
            default: malformed++; break;
            }
        }
        std::lock_guard<std::mutex> lk(mu);
        ended = true;
        cv.notify_all();
    }

    /* Sends a request and waits for the IDLE that answers it. */
    bool request(const uint32_t *w, size_t words)
    {
        std::unique_lock<std::mutex> lk(mu);
        if (ended)
            return false;
        uint64_t seen = idle_count;
        lk.unlock();
        send(w, words);
        lk.lock();
        cv.wait_for(lk, 120s, [&] { return ended || idle_count > seen; });
        return idle_count > seen;
    }

    bool advance_to(uint64_t target)
    {
        uint32_t w[L::ADVANCE_WORDS] = {
            L::M_ADVANCE, static_cast<uint32_t>(target), static_cast<uint32_t>(target >> 32)};
        return request(w, L::ADVANCE_WORDS);
    }

    bool irq(uint32_t line)
    {
        uint32_t w[L::IRQ_WORDS] = {L::M_IRQ, line};
        return request(w, L::IRQ_WORDS);
    }

    bool irqs(const std::vector<uint32_t> &lines)
    {
        std::vector<uint32_t> w{L::M_IRQ};
        w.insert(w.end(), lines.begin(), lines.end());
        if (w.size() > L::MAX_WORDS || lines.empty())
            return false;
        return request(w.data(), w.size());
    }
};

namespace {

/* Power-on values of the registers the core reads. */
void power_on(const options &opt)
{
    for (uint32_t off = 0; off < BLOCK_BYTES; off += 4)
        hw_chip::reg_write(AON_BASE + off, 0);
    for (uint32_t g = 0; g < 8; g++) {
        hw_chip::reg_write(TLMM_BASE + g * TLMM_STEP, 0);
        hw_chip::reg_write(TLMM_BASE + g * TLMM_STEP + 4, 0);
    }
    /* SOL and CLKREQ# idle high; PERST# is de-asserted (high) once the host
     * holds the link. */
    hw_chip::reg_write(TLMM_BASE + GPIO_SOL * TLMM_STEP + 4, 1);
    hw_chip::reg_write(TLMM_BASE + GPIO_CLKREQ * TLMM_STEP + 4, 1);
    hw_chip::reg_write(TLMM_BASE + GPIO_PERST * TLMM_STEP + 4, opt.link_up ? 1 : 0);
    hw_chip::reg_write(PCIE_PHY_STATUS, opt.phy_ready ? 3 : 0);
    hw_chip::reg_write(PCIE_FWD_ENABLE, 1);
    hw_chip::reg_write(PCIE_LTR_CAP, opt.ltr_enabled ? 1 : 0);
    if (opt.link_up) {
        hw_chip::reg_write(PCIE_LINK_STATUS, 3);
        hw_chip::reg_write(PCIE_LTSSM_STATE, 0x11);
    }
    /* MHI: 3 hardware event rings and 8 hardware channels, the doorbell
     * clear words all ones, MHICTRL and MHISTATUS 0. */
    for (uint32_t off = 0; off < MHI_BYTES; off += 4)
        hw_chip::reg_write(MHI_BASE + off, 0);
    hw_chip::reg_write(MHI_BASE + MHI_CFG, 3u << 24 | 8u << 8);
    for (uint32_t i = 0; i < 8; i++)
        hw_chip::reg_write(MHI_BASE + MHI_DB_INT_CLEAR0 + 4 * i, 0xFFFFFFFFu);
    hw_chip::reg_write(PCIE_MSI_GEN, 0);
}

/* The thread that forks every core.  A parent-death signal follows the
 * thread that forked, not the process, so the fork happens on a thread that
 * lives as long as the process; a forked copy of the process makes its own
 * (threads do not survive a fork). */
struct launcher {
    std::mutex mu;
    std::condition_variable cv;
    std::function<pid_t()> job;
    bool pending = false, done = false;
    pid_t result = -1;

    void loop()
    {
        std::unique_lock<std::mutex> lk(mu);
        for (;;) {
            cv.wait(lk, [&] { return pending; });
            auto j = job;
            lk.unlock();
            pid_t r = j();
            lk.lock();
            result = r;
            pending = false;
            done = true;
            cv.notify_all();
        }
    }
};

std::mutex g_launch_mu;
launcher *g_launcher;
bool g_atfork_set;

void forget_launcher() { g_launcher = nullptr; }

pid_t launch(std::function<pid_t()> job)
{
    std::lock_guard<std::mutex> serial(g_launch_mu);
    if (!g_atfork_set) {
        pthread_atfork(nullptr, nullptr, forget_launcher);
        g_atfork_set = true;
    }
    if (g_launcher == nullptr) {
        g_launcher = new launcher; /* lives as long as the process */
        launcher *l = g_launcher;
        hw_model::start_thread([l] { l->loop(); }).detach();
    }
    launcher &l = *g_launcher;
    std::unique_lock<std::mutex> lk(l.mu);
    l.job = std::move(job);
    l.pending = true;
    l.done = false;
    l.cv.notify_all();
    l.cv.wait(lk, [&] { return l.done; });
    return l.result;
}

/* A descriptor numbered 10 or above, close-on-exec, for fd. */
int high_fd(int fd) { return fd < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 10); }

}  // namespace

core::core(std::unique_ptr<impl> p) : p_(std::move(p)) {}

std::unique_ptr<core> core::start(const std::vector<uint8_t> &program, const options &opt, std::string *why)
{
    auto fail = [&](const char *what) {
        if (why != nullptr)
            *why = std::string(what) + ": " + std::strerror(errno);
        return nullptr;
    };
    if (!hw_chip::install())
        return fail("chip install");
    power_on(opt);

    int mem = memfd_create("aonfw", 0);
    if (mem < 0)
        return fail("memfd_create");
    size_t off = 0;
    while (off < program.size()) {
        ssize_t n = write(mem, program.data() + off, program.size() - off);
        if (n <= 0) {
            close(mem);
            return fail("write program");
        }
        off += static_cast<size_t>(n);
    }
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        close(mem);
        return fail("socketpair");
    }
    int prog = high_fd(mem), regs = high_fd(hw_chip::reg_fd()), sram = high_fd(hw_chip::sram_fd()),
        link = high_fd(sv[1]);
    close(mem);
    close(sv[1]);
    if (prog < 0 || regs < 0 || sram < 0 || link < 0)
        return fail("descriptors");

    pid_t parent = getpid();
    pid_t pid = launch([=] {
        pid_t child = fork();
        if (child == 0) {
            /* Only calls that are safe after fork until the exec. */
            dup2(regs, L::FD_REGS);
            dup2(sram, L::FD_MEM);
            dup2(link, L::FD_LINK);
            fcntl(prog, F_SETFD, 0);
            /* Another chip: signals to the domain's process group (a
             * test's fatal-error injection, a terminal's Ctrl-C) are not
             * its own; the model ends it (the end hook, the destructor, the
             * parent-death signal). */
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            /* The core starts with no signal blocked, whatever the
             * launcher's thread blocks. */
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            if (getppid() != parent)
                _exit(0);
            char arg0[] = "aonfw";
            char *argv[] = {arg0, nullptr};
            char *envp[] = {nullptr};
            fexecve(prog, argv, envp);
            _exit(127);
        }
        return child;
    });
    close(prog);
    close(regs);
    close(sram);
    close(link);
    if (pid < 0) {
        close(sv[0]);
        return fail("fork");
    }
    std::call_once(g_hook_once, [] { kora_sim::add_end_hook(reap_live); });
    live_add(pid);
    kora_sim::trace("hw_aon: aonfw started: process id %d", pid);
    auto p = std::make_unique<impl>();
    p->opt = opt;
    p->pid = pid;
    p->sock = sv[0];
    impl *raw = p.get();
    p->reader = hw_model::start_thread([raw] { raw->read_loop(); });
    std::unique_ptr<core> c(new core(std::move(p)));
    std::unique_lock<std::mutex> lk(raw->mu);
    raw->cv.wait_for(lk, 120s, [&] { return raw->ended || raw->idle_count > 0; });
    if (raw->idle_count == 0 && !raw->ended) {
        if (why != nullptr)
            *why = "the core did not reach its first idle";
        return nullptr;
    }
    return c;
}

core::~core()
{
    if (p_->pid > 0 && live_remove(p_->pid)) {
        kill(p_->pid, SIGKILL);
        waitpid(p_->pid, nullptr, 0);
    }
    shutdown(p_->sock, SHUT_RDWR);
    if (p_->reader.joinable())
        p_->reader.join();
    close(p_->sock);
}

bool core::advance_us(uint64_t us)
{
    uint64_t target;
    {
        std::lock_guard<std::mutex> lk(p_->mu);
        target = p_->now + us;
    }
    for (;;) {
        uint64_t step = target;
        bool dog;
        {
            std::lock_guard<std::mutex> lk(p_->mu);
            if (p_->now >= target && us != 0)
                return !p_->ended;
            dog = p_->dog_enabled && !p_->barked;
            if (dog && p_->last_kick + BARK_US < step)
                step = std::max(p_->now, p_->last_kick + BARK_US);
        }
        if (!p_->advance_to(step))
            return false;
        bool bark = false;
        {
            std::lock_guard<std::mutex> lk(p_->mu);
            if (p_->dog_enabled && !p_->barked && p_->now >= p_->last_kick + BARK_US) {
                p_->barked = true;
                bark = true;
                hw_chip::reg_write(WDOG_BARK_STATUS, 1);
            }
        }
        if (bark && !p_->irq(IRQ_WDOG_BARK))
            return false;
        if (us == 0)
            return true;
    }
}

bool core::raise_irq(uint32_t line) { return p_->irq(line); }

bool core::raise_irqs(const std::vector<uint32_t> &lines) { return p_->irqs(lines); }

bool core::mhi_write(uint32_t offset, uint32_t value, bool raise)
{
    if (offset >= MHI_BYTES || offset % 4 != 0)
        return false;
    hw_chip::reg_write(MHI_BASE + offset, value);
    bool status = false;
    if (offset == MHI_CTRL) {
        hw_chip::reg_write_masked(MHI_BASE + MHI_CTRL_INT_STATUS, 1u, 1u);
        status = true;
    } else if (offset == MHI_CRDB) {
        hw_chip::reg_write_masked(MHI_BASE + MHI_CTRL_INT_STATUS, 2u, 2u);
        status = true;
    } else if (offset >= MHI_CHDB0 && offset < MHI_ERDB0 && (offset - MHI_CHDB0) % 8 == 0) {
        uint32_t ch = (offset - MHI_CHDB0) / 8;
        uint32_t bit = 1u << (ch % 32);
        hw_chip::reg_write_masked(MHI_BASE + MHI_CHDB_INT_STATUS0 + 4 * (ch / 32), bit, bit);
        status = true;
    }
    return status && raise ? p_->irq(IRQ_PCIE_MHI) : !ended();
}

uint32_t core::mhi_read(uint32_t offset) const { return hw_chip::reg_read(MHI_BASE + (offset & (MHI_BYTES - 4))); }

std::vector<uint32_t> core::msis() const
{
    std::vector<uint32_t> out;
    for (const auto &w : writes_to(PCIE_MSI_GEN))
        out.push_back(w.value);
    return out;
}

bool core::set_gpio(uint32_t g, uint32_t level)
{
    hw_chip::reg_write(TLMM_BASE + g * TLMM_STEP + 4, level);
    uint32_t trig;
    {
        std::lock_guard<std::mutex> lk(p_->mu);
        trig = g < 8 ? p_->trigger[g] : 0;
    }
    bool armed = (trig == TRIGGER_HIGH && level != 0) || (trig == TRIGGER_LOW && level == 0);
    return armed ? p_->irq(IRQ_GPIO0 + g) : !ended();
}

bool core::crash_command(uint32_t word)
{
    hw_chip::reg_write(CRASH_CMD, word);
    return p_->irq(IRQ_CRASH_CMD);
}

void core::enumerate()
{
    hw_chip::reg_write(PCIE_LTSSM_STATE, 0x11);
    hw_chip::reg_write(PCIE_LINK_STATUS, 3);
}

bool core::stop_timer(const std::string &name)
{
    uint32_t w[L::TIMER_STOP_WORDS] = {L::M_TIMER_STOP};
    std::memcpy(&w[1], name.c_str(), std::min<size_t>(name.size(), L::NAME_BYTES - 1));
    return p_->request(w, L::TIMER_STOP_WORDS);
}

std::optional<std::vector<thread_info>> core::threads()
{
    std::unique_lock<std::mutex> lk(p_->mu);
    if (p_->ended)
        return std::nullopt;
    p_->thread_rows.clear();
    p_->threads_done = false;
    lk.unlock();
    uint32_t w = L::M_THREADS;
    p_->send(&w, 1);
    lk.lock();
    p_->cv.wait_for(lk, 120s, [&] { return p_->ended || p_->threads_done; });
    if (!p_->threads_done)
        return std::nullopt;
    return p_->thread_rows;
}

uint64_t core::now_us() const
{
    std::lock_guard<std::mutex> lk(p_->mu);
    return p_->now;
}

bool core::ended() const
{
    std::lock_guard<std::mutex> lk(p_->mu);
    return p_->ended;
}

std::vector<log_record> core::logs() const
{
    std::lock_guard<std::mutex> lk(p_->mu);
    return p_->logs;
}

std::vector<write_record> core::writes() const
{
    std::lock_guard<std::mutex> lk(p_->mu);
    return p_->writes;
}

std::vector<write_record> core::writes_to(uint32_t offset) const
{
    std::vector<write_record> out;
    for (const auto &w : writes())
        if (w.offset == offset)
            out.push_back(w);
    return out;
}

std::optional<uint32_t> core::exit_status() const
{
    std::lock_guard<std::mutex> lk(p_->mu);
    return p_->exit_status;
}

std::optional<int> core::wait_exit(std::chrono::milliseconds timeout)
{
    if (p_->exit_code)
        return p_->exit_code;
    auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int st = 0;
        pid_t r = waitpid(p_->pid, &st, WNOHANG);
        if (r == p_->pid) {
            live_remove(p_->pid);
            p_->pid = -1;
            p_->exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return p_->exit_code;
        }
        if (std::chrono::steady_clock::now() >= end)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
}

bool core::save_log(const std::string &path) const
{
    std::vector<uint32_t> words;
    for (const auto &r : logs()) {
        words.push_back(static_cast<uint32_t>(r.time_us));
        words.push_back(static_cast<uint32_t>(r.time_us >> 32));
        words.push_back(r.fmt);
        words.push_back(static_cast<uint32_t>(r.args.size()));
        words.insert(words.end(), r.args.begin(), r.args.end());
    }
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(words.data(), 4, words.size(), f) == words.size();
    return std::fclose(f) == 0 && ok;
}

int core::pid() const { return p_->pid; }

uint32_t core::malformed() const
{
    std::lock_guard<std::mutex> lk(p_->mu);
    return p_->malformed;
}

}  // namespace hw_aon
