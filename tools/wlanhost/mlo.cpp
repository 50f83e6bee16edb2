// wlanhost --mlo (see mlo.h).
#include "tools/wlanhost/mlo.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/image_proc.h"
#include "hostlink/hostlink.h"
#include "tools/wlanhost/air_join.h"
#include "tools/wlanhost/console.h"
#include "tools/wlanhost/crash.h"
#include "tools/wlanhost/runner.h"
#include "tools/wlanhost/vclock.h"

using namespace std::chrono_literals;

namespace wlanhost {

namespace {

constexpr int kImages = host::SCRIPT_MAX_IMAGES;
/* The shared-memory objects the images of a group open under its name. */
const char *const kGroupObjects[] = {"WLAN_MLO_MODE0", "WLAN_MLO_MODE1", "WLAN_MLO", "hw_mlo_wsi", "hw_mlo_ipc"};

/* A restart the image's runner asks the main thread for ("image
 * restart"): the main thread replaces the process and answers. */
struct restart_call {
    std::mutex m;
    std::condition_variable cv;
    bool asked = false;
    bool answered = false;
    step_result result;
};

struct image {
    options o;
    std::map<std::string, std::string> env; /* the process's own variables, for each start */
    restart_call restart;
    std::unique_ptr<console> con;
    run_state st;
    hostlink::peer link;
    std::unique_ptr<host::image_proc> proc;
    std::unique_ptr<vclock> clk;
    std::unique_ptr<runner> rn;
    std::function<step_result()> rn_restart; /* what the main thread runs for "image restart" */
    std::thread talk;
    std::optional<int> code;
    int restarts = 0; /* "image restart"s of this link so far */
};

/* Starts m's process with its variables and names its host link; the
 * console notes it as "as". */
bool launch(image &m, const std::string &as)
{
    m.proc = host::image_proc::start(m.o.image, {}, m.env);
    if (!m.proc)
        return false;
    m.o.link = m.proc->link();
    m.con->note("started " + m.o.image + " as " + as + ", pid " + std::to_string(m.proc->pid()));
    image *mp = &m;
    m.proc->set_line_sink([mp](bool err, const std::string &line) {
        if (!err && line.find("Entering main() ...") != std::string::npos)
            mp->st.entered_main.store(true);
        mp->con->image(err, line);
    });
    return true;
}

/* "image restart" on the main thread: the old process stopped (SIGKILL
 * when it still runs) and its link's files gone, then a new process in
 * its place, with the same variables (group, link, clock base), and the
 * run state of a new start. */
step_result restart(image &m, const std::string &as)
{
    if (!m.st.image_gone.load()) {
        m.con->note("restart: stopping the image (SIGKILL)");
        m.proc->kill(SIGKILL);
    }
    const std::optional<int> code = m.proc->wait_exit(10s);
    m.proc->drain_output();
    m.link.shutdown();
    m.link.disconnect();
    if (!code)
        return step_result::fail("the old image did not end");
    m.con->note("restart: the old image ended with exit code " + std::to_string(*code) +
                (*code == 3 ? " (fatal stop)" : ""));
    if (auto r = m.proc->record())
        print_stop(*m.con, m.o.image, *r);
    hostlink::remove_files(m.o.link);
    m.restarts++;
    /* The old image's register-write log is kept beside the file the new
     * image's goes to, as its binary log is: the old chip's writes up to
     * its end stay apart from the new chip's. */
    if (auto w = m.env.find("WLANFW_EXT_WATCH_LOG"); w != m.env.end()) {
        const std::string kept = mlo_image_path(w->second, m.restarts, "before-restart");
        if (std::rename(w->second.c_str(), kept.c_str()) == 0)
            m.con->note("restart: the old image's register-write log -> " + kept);
    }
    m.st.entered_main.store(false);
    m.st.exit_code.store(-1);
    m.st.stop_expected.store(false);
    m.st.image_gone.store(false);
    if (!launch(m, as))
        return step_result::fail("cannot start " + m.o.image + " again (" + host::image_proc::start_error() + ")");
    return step_result::pass();
}

/* Serves the restart m's runner asked for, if any. */
void serve_restart(image &m)
{
    restart_call &rc = m.restart;
    {
        std::lock_guard<std::mutex> g(rc.m);
        if (!rc.asked)
            return;
        rc.asked = false;
    }
    step_result r = m.rn_restart();
    {
        std::lock_guard<std::mutex> g(rc.m);
        rc.result = r;
        rc.answered = true;
    }
    rc.cv.notify_all();
}

}  // namespace

std::string mlo_image_path(const std::string &path, int link, const char *word)
{
    const std::string tag = "-" + std::string(word) + std::to_string(link);
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0 || (slash != std::string::npos && dot < slash + 2))
        return path + tag;
    return path.substr(0, dot) + tag + path.substr(dot);
}

mlo_sequence::mlo_sequence(std::vector<host::script_cmd> cmds, int images)
    : cmds_(std::move(cmds)), images_(images < 1         ? 1
                                      : images > kImages ? kImages
                                                         : images)
{
    for (const host::script_cmd &c : cmds_)
        left_.push_back(c.image < 0 ? images_ : c.image < images_ ? 1 : 0);
    for (long &g : given_)
        g = -1;
}

bool mlo_sequence::next(int k, host::script_cmd &c, const std::function<void()> &idle)
{
    if (k < 0 || k >= images_)
        return false;
    std::unique_lock<std::mutex> g(m_);
    if (given_[k] >= 0 && (size_t)given_[k] < cmds_.size()) {
        left_[(size_t)given_[k]]--;
        cv_.notify_all();
    }
    /* Waits for done, running idle (without the lock) every 2 ms
     * meanwhile, so that this host keeps answering its image. */
    auto serve_until = [&](const auto &done) {
        while (!cv_.wait_for(g, 2ms, done)) {
            if (idle) {
                g.unlock();
                idle();
                g.lock();
            }
        }
    };
    size_t i = (size_t)(given_[k] + 1);
    while (i < cmds_.size() && cmds_[i].image >= 0 && cmds_[i].image != k)
        i++;
    given_[k] = (long)i;
    if (i >= cmds_.size()) {
        /* Out of commands, this host goes on answering its image until
         * the other image's commands are done: the joined air and the
         * other image's frames still reach it. */
        auto all_done = [&] {
            if (stopped_)
                return true;
            for (int n : left_)
                if (n > 0)
                    return false;
            return true;
        };
        serve_until(all_done);
        return false;
    }
    auto may_go = [&] {
        if (stopped_)
            return true;
        for (size_t j = 0; j < i; j++)
            if (left_[j] > 0)
                return false;
        return true;
    };
    /* While the other image runs its command, this host keeps answering
     * what its image asks of it (a migration indication). */
    serve_until(may_go);
    if (stopped_)
        return false;
    c = cmds_[i];
    return true;
}

void mlo_sequence::stop()
{
    std::lock_guard<std::mutex> g(m_);
    stopped_ = true;
    cv_.notify_all();
}

int mlo_images(const options &o) { return !o.pair && o.ext_third != 0 ? 3 : 2; }

int run_mlo(options &o, const std::string &name, const std::vector<host::script_cmd> &cmds,
            const std::vector<uint8_t> &bdf)
{
    signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    const auto t0 = std::chrono::steady_clock::now();
    console all(o);
    all.set_start(t0);
    const std::string group = "wlanhost" + std::to_string(getpid());
    const int n = mlo_images(o);
    mlo_sequence seq(cmds, n);
    std::vector<std::unique_ptr<image>> imgs(n);
    const char *word = o.pair ? "image" : "link";
    for (int k = 0; k < n; k++) {
        imgs[k] = std::make_unique<image>();
        image &m = *imgs[k];
        m.o = o;
        if (o.pair) {
            m.o.pair_image = k;
        } else {
            m.o.mlo_chip = k;
            m.o.mlo_chips = n;
        }
        /* --ext: link 0 on the integrated radio, link 1 on the first
         * slot's attached radio and link 2 on the second slot's, each
         * reached at its slot's service instance. */
        if (!o.ext_image.empty() && k == 2) {
            m.o.image = o.ext_third_image;
            m.o.ext = o.ext_third;
        } else if (!o.ext_image.empty() && k > 0) {
            m.o.image = o.ext_image;
        } else if (!o.ext_image.empty()) {
            m.o.ext = 0;
        }
        m.o.link.clear();
        if (!o.pcap.empty())
            m.o.pcap = mlo_image_path(o.pcap, k, word);
        if (!o.air_pcap.empty())
            m.o.air_pcap = mlo_image_path(o.air_pcap, k, word);
        m.o.log = mlo_image_path(o.log, k, word);
        m.con = std::make_unique<console>(m.o);
        m.con->set_name(word + std::to_string(k));
        m.con->set_start(t0);
        /* Both images run on one clock: the air's time of both. */
        std::map<std::string, std::string> env = {
            {"KORA_CLOCK_BASE_NS",
             std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count())},
            {"KORA_TRACE", o.trace ? "1" : "0"}};
        if (!o.pair) {
            env["KORA_SHM_GROUP"] = group;
            env["HW_MLO_LINK"] = std::to_string(k);
            if (o.mlo_drift_image == k)
                env["HW_MLO_DRIFT_PPM"] = std::to_string(o.mlo_drift_ppm);
        }
        if (!o.trace_writes.empty())
            env["KORA_TRACE_WRITES"] = o.trace_writes;
        /* An attached chip's register-write log of the watched offsets:
         * one file per image, the link number before its extension. */
        if (const char *w = getenv("WLANFW_EXT_WATCH_LOG"); w != nullptr && *w != '\0' && m.o.image != o.image)
            env["WLANFW_EXT_WATCH_LOG"] = mlo_image_path(w, k, word);
        if (o.seed >= 0)
            env["ROOTPD_PRNG_SEED"] = std::to_string(o.seed);
        /* On the virtual clock each image's host moves its image's clock. */
        if (o.virtual_clock)
            env["KORA_VIRTUAL_CLOCK"] = "1";
        m.env = env;
        const std::string as = o.pair ? "image " + std::to_string(k) + " of the pair"
                                      : "chip " + std::to_string(k) + " of group \"" + group + "\"";
        if (!launch(m, as)) {
            fprintf(
                stderr, "wlanhost: cannot start %s (%s)\n", m.o.image.c_str(), host::image_proc::start_error().c_str());
            for (int j = 0; j < k; j++) {
                imgs[j]->proc->kill(SIGKILL);
                imgs[j]->proc->wait_exit(5s);
                hostlink::remove_files(imgs[j]->o.link);
            }
            return 1;
        }
        image *mp = &m;
        if (!o.pair)
            m.rn_restart = [mp, as] { return restart(*mp, as); };
        if (o.raw)
            m.link.set_tap([mp](bool to_image, uint8_t ch, const uint8_t *d, size_t n) {
                mp->con->raw(std::string("[raw] ") + (to_image ? "host->image " : "image->host ") +
                             hostlink::channel_name(ch) + " " + std::to_string(n) + " bytes");
                (void)d;
            });
        m.clk = std::make_unique<vclock>(m.link, o.virtual_clock);
        m.rn = std::make_unique<runner>(m.o, *m.con, m.st, m.link, *m.clk, bdf);
        /* The runner's ask waits for the main thread's answer. */
        if (m.rn_restart)
            m.rn->set_restart([mp] {
                restart_call &rc = mp->restart;
                std::unique_lock<std::mutex> g(rc.m);
                rc.asked = true;
                rc.answered = false;
                rc.cv.wait(g, [&rc] { return rc.answered; });
                return rc.result;
            });
    }
    std::unique_ptr<air_join> air;
    if (o.pair) {
        air = std::make_unique<air_join>(imgs[0]->link, imgs[1]->link, o.pair_distance_cm);
        all.note("one air for both images, " + std::to_string(o.pair_distance_cm) + " cm apart");
        /* On the virtual clock both images run on one (see vclock.h). */
        if (o.virtual_clock)
            vclock::pace_together(*imgs[0]->clk, *imgs[1]->clk);
        for (int k = 0; k < n; k++) {
            air_join *j = air.get();
            air_relay relay;
            relay.sent = [j, k](const host::air_tx_report &r) { (void)j->carry(k, r); };
            relay.started = [j, k](const uint8_t a[6], uint32_t mhz) { (void)j->started(k, a, mhz); };
            imgs[k]->rn->set_air_relay(relay);
        }
    }
    for (int k = 0; k < n; k++) {
        image *mp = imgs[k].get();
        mp->st.served.store(true);
        mp->talk = std::thread([mp, k, &seq, &name] {
            command_source src;
            src.name = name;
            src.next = [&seq, k, &src](host::script_cmd &c) { return seq.next(k, c, src.idle); };
            mp->rn->run(src);
            if (mp->rn->has_failure() || mp->st.interrupted.load() || mp->st.output_closed.load())
                seq.stop();
        });
    }

    int stops_seen = 0, stop_sig = 0;
    auto all_done = [&] {
        for (auto &m : imgs)
            if (!m->st.done.load())
                return false;
        return true;
    };
    while (!all_done()) {
        for (auto &m : imgs) {
            if (!m->proc->pump_output(25ms))
                std::this_thread::sleep_for(10ms);
            m->st.serve_output([&] { m->proc->drain_output(); });
            serve_restart(*m);
            if (!m->st.image_gone.load()) {
                if (auto code = m->proc->poll_exit()) {
                    m->st.exit_code.store(*code);
                    m->st.image_gone.store(true);
                    m->link.shutdown();
                    /* An image the scenario stopped ("wmi assert") leaves
                     * the other image's commands running. */
                    if (!m->st.stop_expected.load())
                        seq.stop();
                }
            }
            if (m->con->broken() && !m->st.output_closed.load()) {
                m->st.output_closed.store(true);
                m->link.shutdown();
                seq.stop();
            }
        }
        timespec zero = {0, 0};
        const int sig = sigtimedwait(&stops, nullptr, &zero);
        if (sig > 0) {
            if (stops_seen++ == 0) {
                stop_sig = sig;
                all.note("interrupted (signal " + std::to_string(sig) + "): stopping");
                for (auto &m : imgs) {
                    m->st.interrupted.store(true);
                    m->link.shutdown();
                }
                seq.stop();
            } else {
                for (auto &m : imgs)
                    m->proc->kill(SIGKILL);
            }
        }
    }
    bool interrupted = false;
    for (auto &m : imgs) {
        m->talk.join();
        interrupted = interrupted || m->st.interrupted.load();
    }
    for (auto &m : imgs) {
        if (!m->st.image_gone.load()) {
            m->con->note("stopping the image (SIGTERM)");
            m->proc->kill(SIGTERM);
            m->code = m->proc->wait_exit(10s);
            if (!m->code) {
                m->con->note("the image did not stop: SIGKILL");
                m->proc->kill(SIGKILL);
                m->code = m->proc->wait_exit(5s);
            }
            if (!interrupted && !m->st.output_closed.load())
                m->rn->add_step("stop",
                                m->code == 0
                                    ? step_result::pass()
                                    : step_result::fail("the image ended with exit code " +
                                                        std::to_string(m->code.value_or(-1)) + " when stopped"));
        } else {
            m->code = m->proc->wait_exit(2s);
        }
        m->link.shutdown();
        if (m->code)
            m->con->note("image ended with exit code " + std::to_string(*m->code) +
                         (*m->code == 3 ? " (fatal stop)" : ""));
        if (auto r = m->proc->record())
            print_stop(*m->con, m->o.image, *r);
        m->link.disconnect();
        hostlink::remove_files(m->o.link);
    }
    if (!o.pair)
        for (const char *obj : kGroupObjects)
            shm_unlink(("/kora-" + group + "-" + obj).c_str());

    size_t passed = 0, failed = 0, events = 0, records = 0;
    const image *first_failed = nullptr;
    std::string who;
    for (int k = 0; k < n; k++) {
        const auto &m = imgs[k];
        passed += m->rn->passed();
        failed += m->rn->failed();
        events += m->rn->events();
        records += m->rn->log_records();
        if (first_failed == nullptr && m->rn->has_failure()) {
            first_failed = m.get();
            who = word + std::to_string(k);
        }
    }
    const double secs = all.seconds();
    char sum[200];
    snprintf(sum,
             sizeof sum,
             "steps %zu passed, %zu failed; %zu events; %zu log records; %.1f s; %s images",
             passed,
             failed,
             events,
             records,
             secs,
             n == 3 ? "three" : "two");
    const bool ok = first_failed == nullptr;
    all.record(std::string("== summary: ") + (ok ? "passed: " : "FAILED: ") + sum,
               json_obj()
                   .str("type", "summary")
                   .str("result", ok ? "passed" : "failed")
                   .num("steps_passed", passed)
                   .num("steps_failed", failed)
                   .num("events", events)
                   .num("log_records", records)
                   .real("seconds", secs));
    if (!ok) {
        const std::string line =
            "wlanhost: " + who + ": " + first_failed->rn->failure_label() + ": " + first_failed->rn->failure_why();
        all.failure(line,
                    json_obj()
                        .str("image", who)
                        .str("step", first_failed->rn->failure_label())
                        .str("why", first_failed->rn->failure_why()));
        return interrupted && stop_sig > 0 ? 128 + stop_sig : 1;
    }
    return 0;
}

}  // namespace wlanhost
