// A child program that this process starts and collects itself: its standard
// output on a pipe, its standard input empty or on a pipe that this side
// holds, its life watched through a pidfd, and its end collected by that
// pidfd alone, never by a wait for any child.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PLT_Child {
 public:
  PLT_Child() = default;
  // Ends a child that still runs and collects it.
  ~PLT_Child();
  PLT_Child(const PLT_Child&) = delete;
  PLT_Child& operator=(const PLT_Child&) = delete;

  // Starts `program` (a Linux path) with the arguments after argv[0];
  // standard error is inherited. Standard input is empty, or with
  // `input_pipe` a pipe whose end stays open until CloseInput (or the end of
  // this object), so the child can wait for this side. 0, or a Windows error
  // code.
  std::uint32_t Start(const std::string& program, const std::vector<std::string>& args, bool input_pipe = false);
  std::uint32_t Pid() const { return pid_; }
  bool Started() const { return pid_ != 0; }

  // Appends what the child has written so far, without waiting, up to
  // `max_bytes` in all; false once its output has ended.
  bool ReadOutput(std::string& out, std::size_t max_bytes);
  // True once the child has ended (collected or not).
  bool Ended() const;
  // Collects an ended child: true with its exit code (128 + the signal for a
  // killed one); false while it runs.
  bool Collect(std::int32_t& exit_code);
  // Ends the child at once (SIGKILL).
  void Kill();
  // Closes this side of the input pipe: the child reads the end of its input.
  void CloseInput();

 private:
  std::uint32_t pid_ = 0;
  int pidfd_ = -1;
  int out_fd_ = -1;
  int in_fd_ = -1;
  bool collected_ = false;
};
