/*
 * An image started as a child process, the way the root domain starts a
 * protection domain: the host peer, the tests and wlanhost use it to start
 * an image, read what it prints, signal it and collect its exit record.
 *
 * The child leads a process group of its own, and signals go to that group:
 * an image started through a wrapper script stops with the wrapper, and a
 * terminal's Ctrl-C reaches the launcher only, which stops the image itself.
 * Output is read from the child's pipes by whoever calls wait_for_line,
 * pump or wait_exit (one thread at a time); a line sink, when set, sees each
 * line as it is read.  Once the child has ended, what is still in its pipes
 * is read for a short while only: a grandchild that keeps them open does not
 * hold the launcher.
 */
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/exit_record.h"

namespace host {

class image_proc {
public:
    /* Starts path with args; env holds variables to set (on top of ours).
     * KORA_EXIT_RECORD is set to a fresh temporary file.  nullptr when the
     * process cannot be started; start_error() then says why.  A program
     * that is being written (open for writing, or changed within the last
     * seconds and not yet executable, as a linker leaves it) is started
     * once it has been written, and a start the system refuses for want of
     * processes is tried again, within a minute in all. */
    static std::unique_ptr<image_proc> start(const std::string &path,
                                             const std::vector<std::string> &args = {},
                                             const std::map<std::string, std::string> &env = {});
    /* Why the calling thread's last start returned nullptr ("" after one
     * that started). */
    static const std::string &start_error();
    ~image_proc();

    int pid() const { return pid_; }
    /* The host-link instance name the image was given (WLANFW_LINK). */
    const std::string &link() const { return link_; }
    /* Waits until a line of stdout (err = false) or stderr (err = true)
     * contains text; returns that line, or nothing when the process ended or
     * the time ran out first. */
    std::optional<std::string> wait_for_line(bool err, const std::string &text,
                                             std::chrono::milliseconds timeout);
    /* Everything read so far. */
    std::string out() const { return out_; }
    std::string err() const { return err_; }
    std::vector<std::string> err_lines() const;

    /* Signals the child's process group. */
    bool kill(int sig);
    /* Waits for the end; the exit code, or 128 + signal number. */
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    /* The exit code once the child has ended, without waiting (nothing is
     * read from the pipes). */
    std::optional<int> poll_exit();
    /* Reads what the child printed within timeout; each complete line goes
     * to the line sink.  False once both pipes are closed. */
    bool pump_output(std::chrono::milliseconds timeout);
    /* Reads everything the child has written to its pipes so far, without
     * waiting for more: each complete line goes to the line sink.  What the
     * child printed before it sent something on another channel is taken
     * before that is handled. */
    void drain_output();
    /* Closes the launcher's end of both pipes, as a launcher that goes away
     * does: the child's later writes there fail.  Nothing more is read. */
    void close_output();
    /* Called with each line the child prints (err: from its stderr), as it
     * is read, without the line end; a last line without one comes when the
     * pipe closes. */
    void set_line_sink(std::function<void(bool err, const std::string &line)> sink) { sink_ = std::move(sink); }
    /* The record's file (KORA_EXIT_RECORD of the child). */
    const std::string &record_path() const { return record_path_; }
    std::optional<exit_record> record() const { return read_exit_record(record_path_); }

private:
    image_proc() = default;
    bool pump(std::chrono::milliseconds timeout);
    void take(bool err, const char *p, size_t n);
    void flush_partial(bool err);
    int code() const;

    int pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string out_, err_;
    size_t sent_[2] = {0, 0}; /* bytes of out_/err_ the sink has seen */
    std::function<void(bool, const std::string &)> sink_;
    std::string record_path_;
    std::string link_;
};

}  // namespace host
