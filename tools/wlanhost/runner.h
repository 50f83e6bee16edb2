/*
 * wlanhost's step runner: the conversation thread's whole life.
 *
 * It waits for the image's start-up, connects the host link, then runs the
 * scenario's commands one by one through the session (or, with
 * --inject-fatal, injects a fatal error and waits for the stop).  Every
 * command is a step; a step passes when the image answered as expected and
 * fails with why otherwise.  A scenario read from a file stops at the first
 * failed step; an interactive one (a terminal on standard input) reports
 * the failure and reads on.
 *
 * The main thread watches the image and the user: when the image ends, or
 * Ctrl-C comes, it records that in run_state and ends the host link, so
 * the step in progress returns at once; the runner then blames that step on
 * the stop ("the image stopped: exit code 3, a fatal stop") or the
 * interruption, rather than on a time-out that never had a chance.  An
 * image stop that the step asked for ("wmi assert", --inject-fatal) is that
 * step's expected answer.
 */
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/air_client.h"
#include "host/host_script.h"
#include "hostlink/hostlink.h"
#include "tools/wlanhost/air_join.h"
#include "tools/wlanhost/air_socket.h"
#include "tools/wlanhost/console.h"
#include "tools/wlanhost/options.h"
#include "tools/wlanhost/session.h"
#include "tools/wlanhost/vclock.h"

namespace wlanhost {

/* What the main thread knows about the image and the user. */
struct run_state {
    std::atomic<bool> entered_main{false};
    std::atomic<bool> image_gone{false};
    std::atomic<int> exit_code{-1};
    std::atomic<bool> interrupted{false};
    std::atomic<bool> output_closed{false};
    std::atomic<bool> stop_expected{false}; /* a step asked the image to stop */
    std::atomic<bool> done{false};          /* the conversation thread has finished */

    /* The image's output as far as it has written it: the conversation
     * thread asks (output_upto) and the main thread, which reads the
     * image's pipes, takes everything there and answers (serve_output).
     * The image prints before it sends, so what it printed before a frame
     * of the link is shown before that frame.  Without a main thread that
     * serves (served false) the ask returns at once. */
    std::atomic<bool> served{false};
    void output_upto()
    {
        if (!served.load())
            return;
        std::unique_lock<std::mutex> l(out_m_);
        const uint64_t mine = ++out_asked_;
        out_cv_.wait(l, [&] { return out_taken_ >= mine || !served.load(); });
    }
    /* Called by the main thread between its reads: drain takes what the
     * image has written so far. */
    template <class Drain>
    void serve_output(Drain drain)
    {
        uint64_t asked;
        {
            std::lock_guard<std::mutex> l(out_m_);
            asked = out_asked_;
            if (out_taken_ >= asked)
                return;
        }
        drain();
        {
            std::lock_guard<std::mutex> l(out_m_);
            out_taken_ = asked;
        }
        out_cv_.notify_all();
    }
    /* The main thread no longer reads the image's pipes. */
    void stop_serving()
    {
        {
            std::lock_guard<std::mutex> l(out_m_);
            served.store(false);
        }
        out_cv_.notify_all();
    }

private:
    std::mutex out_m_;
    std::condition_variable out_cv_;
    uint64_t out_asked_ = 0, out_taken_ = 0;
};

/* Where the commands come from: next() gives the next one, false at the
 * end; a bad line of an interactive source is reported by the source and
 * skipped. */
struct command_source {
    std::string name; /* "default.wlh", the script's path, "stdin" */
    bool interactive = false;
    std::function<bool(host::script_cmd &)> next;
    /* What the host does while next waits for the other image (set by the
     * runner once its session exists). */
    std::function<void()> idle;
};

class runner {
public:
    runner(const options &o, console &con, run_state &st, hostlink::peer &link, vclock &clk, std::vector<uint8_t> bdf,
           std::vector<uint8_t> caldata = {})
        : o_(o), con_(con), st_(st), link_(link), clk_(clk), bdf_(std::move(bdf)), caldata_(std::move(caldata))
    {}

    /* The conversation: start-up, connect, then the commands (or the
     * injection). */
    void run(command_source &src);

    /* The live link the session carries the air's frames to (null: none). */
    void set_air_socket(air_socket *sock) { sock_ = sock; }
    /* What the session tells the joined air of --pair (air_join.h). */
    void set_air_relay(const air_relay &fn) { relay_ = fn; }
    /* How "image restart" replaces the image's process (--mlo): fn stops
     * the process if it still runs and starts a new one in its place, the
     * run state and the options' link made the new one's; it returns once
     * the new process runs, or fails with why.  Without one the command
     * fails. */
    void set_restart(std::function<step_result()> fn) { restart_ = std::move(fn); }

    /* A step of the main thread's (the image's stop at the end). */
    void add_step(const std::string &label, const step_result &r);

    size_t passed() const { return passed_; }
    size_t failed() const { return failed_; }
    bool has_failure() const { return !first_label_.empty(); }
    /* The first failed step and why. */
    const std::string &failure_label() const { return first_label_; }
    const std::string &failure_why() const { return first_why_; }
    size_t events() const { return events_; }
    size_t log_records() const { return log_records_; }
    /* Whether a "wmi assert" step sent its request. */
    bool asserted() const { return asserted_; }

private:
    bool step(const std::string &label, const std::string &text, step_result r);
    step_result blame(step_result r) const;
    step_result wait_start_up();
    step_result connect();
    step_result inject();
    /* The injection itself and the wait for the stop. */
    step_result inject_now();
    /* Notes the exit record the link brings, then waits for the stop. */
    step_result await_exit_record(const char *what);
    /* The chip model raises a UMAC source's bits (a bench write). */
    step_result umac_raise(uint32_t source, uint32_t bits);
    step_result wait_stop(const char *what);
    step_result command(session &s, const host::script_cmd &c);
    /* A session on the connected link, with the air socket and relay. */
    std::unique_ptr<session> new_session();
    /* "image restart": the old session's counts kept, the process
     * replaced, the new one connected, a new session in s, and the
     * bring-up commands run again on it. */
    step_result restart_image(std::unique_ptr<session> &s, const host::script_cmd &c);
    /* Keeps c when it is a bring-up command that passed (the latest of its
     * kind, in the order the kinds first came). */
    void keep_bring_up(const host::script_cmd &c);

    const options &o_;
    console &con_;
    run_state &st_;
    hostlink::peer &link_;
    vclock &clk_;
    air_socket *sock_ = nullptr;
    air_relay relay_;
    std::function<step_result()> restart_;
    std::vector<host::script_cmd> bring_up_; /* what "image restart" runs again */
    size_t restarts_ = 0;
    std::vector<uint8_t> bdf_;
    std::vector<uint8_t> caldata_; /* downloaded beside the board data when not empty */
    std::mutex lock_;
    size_t passed_ = 0, failed_ = 0;
    std::string first_label_, first_why_;
    size_t events_ = 0, log_records_ = 0;
    bool asserted_ = false;
    bool interactive_ = false;
    size_t svc_sent_ = 0; /* --svc-class entries sent */
};

}  // namespace wlanhost
