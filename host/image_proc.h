/*
 * An image started as a child process, the way the root domain starts a
 * protection domain: the host peer, the tests and wlanhost use it to start
 * an image, read what it prints, signal it and collect its exit record.
 */
#pragma once

#include <chrono>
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
     * process cannot be started. */
    static std::unique_ptr<image_proc> start(const std::string &path,
                                             const std::vector<std::string> &args = {},
                                             const std::map<std::string, std::string> &env = {});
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

    bool kill(int sig);
    /* Waits for the end; the exit code, or 128 + signal number. */
    std::optional<int> wait_exit(std::chrono::milliseconds timeout);
    std::optional<exit_record> record() const { return read_exit_record(record_path_); }

private:
    image_proc() = default;
    bool pump(std::chrono::milliseconds timeout);

    int pid_ = -1;
    int out_fd_ = -1, err_fd_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string out_, err_;
    std::string record_path_;
    std::string link_;
};

}  // namespace host
