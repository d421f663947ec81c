// Threads and descriptors of the process before, during and after a burst of note calls, each
// run on the shell's worker pool as the command runs it, against a TLS server on loopback. The
// server runs in a child process so that its own threads do not count. Prints each round and the
// median of the rounds; the last phase comes once the pool's idle workers have had time to end.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "note/note_fetch.hpp"
#include "platform/app/async_runtime.hpp"

// The loopback TLS server of the integration tests, compiled into this program.
#include "../tests/support/test_pki.cpp"
#include "../tests/support/tls_server.cpp"

namespace {

using namespace std::chrono_literals;

struct Usage {
  long threads = 0;
  long descriptors = 0;
};

Usage usage() {
  Usage u;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("Threads:")) u.threads = std::stol(line.substr(8));
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
    ++u.descriptors;
  return u;
}

std::string note_page() {
  std::string page =
      "<!doctype html><html><head><meta property=\"og:title\" content=\"春日穿搭 - 小红书\">"
      "<meta name=\"description\" content=\"今天的分享 #穿搭 #春天\"></head><body>";
  while (page.size() < 20 * 1024) page += "<p>正文段落，一些文字和 #标签 。</p>\n";
  return page + "</body></html>";
}

// Serves every request after a short pause, so that a burst is in flight all at once.
[[noreturn]] void serve(const support::TestPki& pki, int port_pipe) {
  const std::string answer = support::response(200, note_page());
  support::TlsServer server(pki, [&](const support::HttpRequest&, support::TlsConnection& conn) {
    conn.pause(300ms);
    conn.send(answer);
  });
  const std::uint16_t port = server.port();
  (void)!::write(port_pipe, &port, sizeof port);
  ::close(port_pipe);
  for (;;) ::pause();
}

long median(std::vector<long> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int calls = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const auto pki = support::make_test_pki(support::note_host_names());
  int fds[2];
  if (::pipe(fds) != 0) return 1;
  const pid_t server = ::fork();
  if (server == 0) {
    ::close(fds[0]);
    serve(pki, fds[1]);
  }
  ::close(fds[1]);
  std::uint16_t port = 0;
  if (::read(fds[0], &port, sizeof port) != sizeof port) return 1;
  ::close(fds[0]);

  qv::note::NoteFetchSettings settings;
  settings.trusted_roots = qv::net::TrustedRoots::from_pem(pki.ca_cert_pem).value();
  settings.connect_overrides.push_back({"www.xiaohongshu.com", 443, "127.0.0.1", port});

  const char* phases[] = {"before", "peak during", "all answered", "after idle"};
  std::vector<long> threads[4], descriptors[4];
  std::printf("%d note calls per burst, %d rounds\n", calls, rounds);
  for (int round = 0; round < rounds; ++round) {
    Usage seen[4];
    seen[0] = usage();
    std::mutex mutex;
    std::map<std::string, int> failures;
    std::latch answered(calls);
    for (int i = 0; i < calls; ++i)
      qv::app::spawn([&] {
        auto answer = qv::note::extract_note("https://www.xiaohongshu.com/explore/1", settings);
        if (!answer) {
          std::lock_guard lock(mutex);
          ++failures[answer.error()];
        }
        answered.count_down();
      });
    while (!answered.try_wait()) {
      const Usage now = usage();
      seen[1].threads = std::max(seen[1].threads, now.threads);
      seen[1].descriptors = std::max(seen[1].descriptors, now.descriptors);
      std::this_thread::sleep_for(5ms);
    }
    seen[2] = usage();
    std::this_thread::sleep_for(qv::app::kWorkerIdleTime + 2s);
    seen[3] = usage();
    std::printf("round %d:", round + 1);
    for (int p = 0; p < 4; ++p) {
      std::printf("  %s %ld threads %ld fds;", phases[p], seen[p].threads, seen[p].descriptors);
      threads[p].push_back(seen[p].threads);
      descriptors[p].push_back(seen[p].descriptors);
    }
    std::printf("\n");
    // A loaded machine can push handshakes past the fetch's time-outs: those calls fail.
    for (const auto& [text, count] : failures)
      std::printf("  %d calls failed: %s\n", count, text.c_str());
  }
  std::printf("median:");
  for (int p = 0; p < 4; ++p)
    std::printf("  %s %ld threads %ld fds;", phases[p], median(threads[p]), median(descriptors[p]));
  std::printf("\n");
  ::kill(server, SIGKILL);
  ::waitpid(server, nullptr, 0);
  return 0;
}
