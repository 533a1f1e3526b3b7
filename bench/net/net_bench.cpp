// bench_net: the socket library beside its peers, on loopback, in
// alternating rounds.
//  (a) a file sent with NW_SendFile and received with NW_RecvStream, each
//      side its own process, beside `socat -u` file -> TCP -> file: MB/s.
//  (b) 100-byte lines echoed by NW_LineInput / NW_Print (a thread per
//      connection) beside a plain epoll echo server in C (one write per
//      line), both driven by the same small client: round trips and
//      pipelined lines at 1 and 16 connections, per second.
// Environment: VRK_NET_ROUNDS (3), VRK_NET_FILE_MIB (1024), VRK_NET_RT
// (200000), VRK_NET_LINES (1000000), VRK_NET_CASES (file,rt,pipe).
// The child modes (--echo-server, --recv-file, --send-file) are this
// program's own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_load.h"
#include "foundation/log.h"
#include "net/net.h"
#include "net/net_files.h"
#include "platform/vdrive.h"

// Handed to posix_spawnp so every child inherits this process's environment.
extern char** environ;

namespace {

constexpr std::size_t kLine = 100;  // bytes per line, CR LF included

// Seconds on a monotonic clock; only differences between two calls mean anything.
double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// An unset variable gives the fallback; text atol cannot read gives 0.
long Env(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v ? std::atol(v) : fallback;
}

// Commas around both list and name make only whole items match; VRK_NET_CASES=file,pipe becomes
// ",file,pipe,", which holds ",pipe," but not ",rt,". Unset turns every case on.
bool CaseOn(const char* name) {
  const char* v = std::getenv("VRK_NET_CASES");
  return !v || std::string(",") .append(v).append(",").find(std::string(",") + name + ",") != std::string::npos;
}

// posix_spawnp searches PATH, so "socat" runs by name; the argv pointers point into args, which
// outlive the call. Returns -1 when the spawn fails.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit code; `cpu` gains the child's processor seconds.
int Wait(pid_t pid, double* cpu = nullptr) {
  int status = 0;
  rusage ru{};
  // Blocks until the child exits; ru is that child's resource usage.
  wait4(pid, &status, 0, &ru);
  if (cpu)
    *cpu += ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
  // A child ended by a signal, as the echo servers are by SIGTERM, gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Processor seconds a running process has used so far.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name sits in parentheses and may itself hold spaces or ')', so the last ')' marks
  // where the numbered fields resume.
  std::size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  // Skipping ") " leaves the text starting at field 3.
  std::istringstream rest(stat.substr(at + 2));
  std::string field;
  double ticks = 0;
  // Fields 14 and 15 are user and system time in clock ticks, divided below by ticks per second.
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i == 14 || i == 15) ticks += std::atof(field.c_str());
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Someone listens on the port: binding it ourselves fails.
bool Listening(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Only EADDRINUSE counts as taken; any other bind failure reads as not listening.
  bool taken = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
  close(s);
  return taken;
}

void WaitListening(int port) {
  // At most 5000 tries 1 ms apart, about 5 s; the caller goes on either way.
  for (int i = 0; i < 5000 && !Listening(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Binding port 0 lets the kernel pick a free port; the socket is closed at once, so the port is
// free but not held when a child binds it.
int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

int Connect(int port) {
  // Retries for about 5 s at 1 ms apart, then gives -1.
  for (int i = 0; i < 5000; ++i) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return -1;
}

bool WriteAll(int s, const char* p, std::size_t n) {
  while (n) {
    ssize_t w = write(s, p, n);
    // Loops over short writes; an error or a zero write gives false.
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

bool ReadN(int s, char* p, std::size_t n) {
  while (n) {
    ssize_t r = read(s, p, n);
    // End of stream before n bytes also gives false.
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// 98 'L' bytes and CR LF: exactly kLine bytes.
std::string OneLine() { return std::string(kLine - 2, 'L') + "\r\n"; }

// ---- child modes: the library's side of each case ----

int EchoServer(int port) {
  MCP_StoreLogLevel(0);
  NW_Initialize();
  NW_Socket l = NW_Listen("127.0.0.1", port, 128);
  if (l == NW_kInvalidSocket) return 1;
  for (;;) {
    std::string ip;
    std::int32_t peer = 0;
    NW_Socket s = NW_Accept(l, ip, peer, 3600);
    // A failed accept is retried; the server runs until the parent kills it.
    if (s == NW_kInvalidSocket) continue;
    // One detached thread per connection echoes line by line until input fails or a write fails.
    std::thread([s] {
      std::string line;
      while (NW_LineInput(s, line, 60) == 1)
        if (NW_Print(s, line, 60) < 0) break;
      NW_CloseSocket(s);
      MCP_DiscardLogLines();
    }).detach();
  }
}

int RecvFile(int port, const std::string& path, long long size) {
  MCP_StoreLogLevel(0);
  NW_Initialize();
  NW_Socket l = NW_Listen("127.0.0.1", port, 8);
  std::string ip;
  std::int32_t peer = 0;
  NW_Socket s = NW_Accept(l, ip, peer, 60);
  const std::int64_t got = NW_RecvStream(s, PLT_PathFromNative(path), size, 600);
  NW_CloseSocket(s);
  NW_CloseSocket(l);
  // Success only when exactly size bytes arrived.
  return got == size ? 0 : 1;
}

int SendFile(int port, const std::string& path) {
  MCP_StoreLogLevel(0);
  NW_Initialize();
  NW_Socket s = NW_Connect("127.0.0.1", port, 10);
  const std::int64_t sent = NW_SendFile(s, PLT_PathFromNative(path), 600);
  NW_CloseSocket(s);
  return sent > 0 ? 0 : 1;
}

// ---- the cases ----

struct Row {
  std::string name;
  std::vector<double> ours, peer;
  // Processor time of the servers (or both transfer processes) per unit.
  std::vector<double> ours_cpu, peer_cpu;
  std::string cpu_unit;
};

void Print(const Row& r, const char* unit) {
  std::printf("%-28s", r.name.c_str());
  for (std::size_t i = 0; i < r.ours.size(); ++i)
    std::printf("  ours %10.0f peer %10.0f (%.2f)", r.ours[i], r.peer[i], r.ours[i] / r.peer[i]);
  // Takes a copy, so sorting leaves the row's round order intact; with an even count it picks the
  // upper middle, e.g. index 2 of 4.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  std::printf("  | median %s ours %.0f peer %.0f ratio %.2f", unit, median(r.ours), median(r.peer),
              median(r.ours) / median(r.peer));
  if (!r.ours_cpu.empty())
    std::printf("  | cpu %s ours %.2f peer %.2f", r.cpu_unit.c_str(), median(r.ours_cpu), median(r.peer_cpu));
  std::printf("\n");
  std::fflush(stdout);
}

// Seconds for one transfer: the receiver listening first, the clock from
// the sender's start to both ends.
double Transfer(const std::vector<std::string>& receiver, const std::vector<std::string>& sender, int port,
                double& cpu) {
  // The receiver must be listening before the sender starts, or the sender's connect could fail.
  pid_t r = Spawn(receiver);
  WaitListening(port);
  const double start = Now();
  pid_t s = Spawn(sender);
  // Both Waits add their child's processor time, so cpu covers sender and receiver together.
  cpu = 0;
  const int sc = Wait(s, &cpu), rc = Wait(r, &cpu);
  const double took = Now() - start;
  if (sc != 0 || rc != 0) std::fprintf(stderr, "transfer failed (sender %d, receiver %d)\n", sc, rc);
  return took;
}

void FileCase(const std::string& self, int rounds) {
  const long mib = Env("VRK_NET_FILE_MIB", 1024);
  const long long size = static_cast<long long>(mib) << 20;
  // /dev/shm is used only with more than three times the file free, e.g. over 3 GiB for 1024 MiB,
  // since in and out both live there.
  std::filesystem::path dir = std::filesystem::space("/dev/shm").available > static_cast<std::uintmax_t>(size) * 3
                                  ? std::filesystem::path("/dev/shm")
                                  : std::filesystem::temp_directory_path();
  dir /= "vrk_bench_net_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string in = (dir / "in.bin").string(), out = (dir / "out.bin").string();
  {
    std::ofstream f(in, std::ios::binary);
    std::string block(1 << 20, '\0');
    // Each 1 MiB block holds the low byte of i * 131 + 7 and is written mib times.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    for (long i = 0; i < mib; ++i) f.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  Row row{std::to_string(mib) + " MiB file", {}, {}, {}, {}, "s per GiB"};
  const double gib = size / 1073741824.0;
  for (int i = 0; i < rounds; ++i) {
    // A fresh port for every transfer.
    int port = FreePort();
    double cpu = 0;
    double t = Transfer({self, "--recv-file", std::to_string(port), out, std::to_string(size)},
                        {self, "--send-file", std::to_string(port), in}, port, cpu);
    // Decimal megabytes: 1 GiB in 2 s gives 1073741824 / 1e6 / 2, about 536.9 MB/s.
    row.ours.push_back(size / 1e6 / t);
    row.ours_cpu.push_back(cpu / gib);
    // Removed so the next transfer writes a new file.
    std::filesystem::remove(out);
    port = FreePort();
    t = Transfer({"socat", "-u", "TCP-LISTEN:" + std::to_string(port) + ",reuseaddr,bind=127.0.0.1", "CREATE:" + out},
                 {"socat", "-u", "FILE:" + in, "TCP:127.0.0.1:" + std::to_string(port)}, port, cpu);
    row.peer.push_back(size / 1e6 / t);
    row.peer_cpu.push_back(cpu / gib);
    std::filesystem::remove(out);
  }
  Print(row, "MB/s");
  std::filesystem::remove_all(dir);
}

// Round trips per second over `conns` connections, `total` in all.
double RoundTrips(int port, int conns, long total) {
  std::vector<int> socks;
  // Every connection is made before the clock starts.
  for (int c = 0; c < conns; ++c) socks.push_back(Connect(port));
  const std::string line = OneLine();
  std::atomic<bool> ok{true};
  const double start = Now();
  std::vector<std::thread> threads;
  for (int c = 0; c < conns; ++c)
    threads.emplace_back([&, c] {
      char back[kLine];
      for (long i = 0; i < total / conns; ++i)
        if (!WriteAll(socks[c], line.data(), kLine) || !ReadN(socks[c], back, kLine)) {
          ok = false;
          return;
        }
    });
  for (auto& t : threads) t.join();
  const double took = Now() - start;
  for (int s : socks) close(s);
  if (!ok) std::fprintf(stderr, "round trips failed\n");
  return total / took;
}

// Lines per second, each connection writing its share in 64 KiB batches
// while it reads the echo.
double Pipelined(int port, int conns, long total) {
  std::vector<int> socks;
  for (int c = 0; c < conns; ++c) socks.push_back(Connect(port));
  const long per = total / conns;
  std::string batch;
  // 655 lines of 100 bytes are 65500 bytes, just under 64 KiB.
  for (int i = 0; i < 655; ++i) batch += OneLine();
  std::atomic<bool> ok{true};
  const double start = Now();
  std::vector<std::thread> threads;
  // A writer and a reader per connection: the echo is drained while lines go out, so neither
  // side's buffers fill and stall both.
  for (int c = 0; c < conns; ++c) {
    threads.emplace_back([&, c] {
      for (long left = per; left > 0;) {
        // The last batch may be partial: 62500 lines a connection give 95 full batches of 655
        // (62225) and one of 275.
        const long n = std::min<long>(left, 655);
        if (!WriteAll(socks[c], batch.data(), static_cast<std::size_t>(n) * kLine)) {
          ok = false;
          return;
        }
        left -= n;
      }
    });
    threads.emplace_back([&, c] {
      std::vector<char> buf(1 << 16);
      // The reader counts bytes, not lines, and stops once every echoed byte has arrived.
      long long want = static_cast<long long>(per) * kLine;
      while (want > 0) {
        ssize_t r = read(socks[c], buf.data(), buf.size());
        if (r <= 0) {
          ok = false;
          return;
        }
        want -= r;
      }
    });
  }
  for (auto& t : threads) t.join();
  const double took = Now() - start;
  for (int s : socks) close(s);
  if (!ok) std::fprintf(stderr, "pipelined run failed\n");
  // Counts per * conns, the lines actually sent.
  return static_cast<double>(per) * conns / took;
}

void EchoCases(const std::string& self, const std::string& peer_program, int rounds) {
  const long rt = Env("VRK_NET_RT", 200000), lines = Env("VRK_NET_LINES", 1000000);
  // Both servers start once and serve every echo case.
  const int ours_port = FreePort();
  pid_t ours = Spawn({self, "--echo-server", std::to_string(ours_port)});
  WaitListening(ours_port);
  const int peer_port = FreePort();
  pid_t peer = Spawn({peer_program, std::to_string(peer_port)});
  WaitListening(peer_port);
  // One measurement: the rate, and the server's processor microseconds per operation.
  auto measure = [](pid_t server, long ops, auto run, std::vector<double>& rates, std::vector<double>& cpu) {
    const double before = CpuSeconds(server);
    rates.push_back(run());
    cpu.push_back((CpuSeconds(server) - before) * 1e6 / ops);
  };
  for (int conns : {1, 16}) {
    if (CaseOn("rt")) {
      Row row{std::to_string(rt) + " round trips, " + std::to_string(conns) + " conn", {}, {}, {}, {}, "us per op"};
      for (int i = 0; i < rounds; ++i) {
        // Within each round ours runs first, then the peer.
        measure(ours, rt, [&] { return RoundTrips(ours_port, conns, rt); }, row.ours, row.ours_cpu);
        measure(peer, rt, [&] { return RoundTrips(peer_port, conns, rt); }, row.peer, row.peer_cpu);
      }
      Print(row, "per s");
    }
    if (CaseOn("pipe")) {
      Row row{std::to_string(lines) + " lines piped, " + std::to_string(conns) + " conn", {}, {}, {}, {}, "us per op"};
      for (int i = 0; i < rounds; ++i) {
        measure(ours, lines, [&] { return Pipelined(ours_port, conns, lines); }, row.ours, row.ours_cpu);
        measure(peer, lines, [&] { return Pipelined(peer_port, conns, lines); }, row.peer, row.peer_cpu);
      }
      Print(row, "per s");
    }
  }
  // SIGTERM ends both servers; Wait reaps them.
  kill(ours, SIGTERM);
  kill(peer, SIGTERM);
  Wait(ours);
  Wait(peer);
}

}  // namespace

int main(int argc, char** argv) {
  // Ignored so a write to a closed socket returns an error instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  const std::string mode = argc > 1 ? argv[1] : "";
  // The child modes are checked first; the parent spawns them through self.
  if (mode == "--echo-server" && argc > 2) return EchoServer(std::atoi(argv[2]));
  if (mode == "--recv-file" && argc > 4) return RecvFile(std::atoi(argv[2]), argv[3], std::atoll(argv[4]));
  if (mode == "--send-file" && argc > 3) return SendFile(std::atoi(argv[2]), argv[3]);
  // The resolved path of this binary, so children run the same program.
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const int rounds = static_cast<int>(Env("VRK_NET_ROUNDS", 3));
  std::printf("bench_net: %d rounds, ours and peer alternating; load average %s at the start\n", rounds,
              BenchLoadAverage().c_str());
  if (CaseOn("file")) FileCase(self, rounds);
  if (CaseOn("rt") || CaseOn("pipe")) EchoCases(self, VRK_ECHO_PEER, rounds);
  std::printf("load average %s at the end\n", BenchLoadAverage().c_str());
  return 0;
}
