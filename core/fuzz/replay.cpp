// Replays inputs through one fuzz target without libFuzzer, many times over,
// the way one long-lived process serves expansion after expansion:
//
//   replay [--repeat N] FILE...
//
// Each round runs every file through the target, which checks the contract.
// Then it checks what a long-lived host needs beyond that:
// - silence: the same rounds run again with stdout and stderr pointed at a
//   scratch file, which must stay empty;
// - no growth: the bytes in use after the last round equal those after the
//   first. glibc's statistics count them (run it with
//   GLIBC_TUNABLES=glibc.malloc.tcache_count=0: chunks in the per-thread
//   cache count as in use); on Windows a walk of the C runtime's heap does.
//   Elsewhere, and under a sanitizer that replaces malloc, the check says
//   that it is skipped.
// Leaks are left to LeakSanitizer or valgrind, which report them at exit.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LOREWRIT_REPLACED_MALLOC 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LOREWRIT_REPLACED_MALLOC 1
#endif

// Sets `bytes` to what malloc holds in use; returns why it cannot, or null.
const char* bytes_in_use(std::size_t* bytes) {
#if defined(LOREWRIT_REPLACED_MALLOC)
  (void)bytes;
  return "a sanitizer replaces malloc";
#elif defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  *bytes = mallinfo2().uordblks;
  return nullptr;
#elif defined(_WIN32)
  // The C runtime's heap, the one malloc and operator new take from.
  _HEAPINFO entry{};
  std::size_t used = 0;
  int status;
  while ((status = _heapwalk(&entry)) == _HEAPOK) {
    if (entry._useflag == _USEDENTRY) used += entry._size;
  }
  if (status != _HEAPEND) return "the C runtime's heap cannot be walked";
  *bytes = used;
  return nullptr;
#else
  (void)bytes;
  return "this C library keeps no statistics of the heap in use";
#endif
}

void round(const std::vector<std::string>& inputs) {
  for (const std::string& input : inputs) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  }
}

// Runs `rounds` rounds with fds 1 and 2 on `scratch`; returns how many
// bytes landed there.
long silent_rounds(const std::vector<std::string>& inputs, long rounds, std::FILE* scratch) {
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(1);
  int saved_err = dup(2);
  dup2(fileno(scratch), 1);
  dup2(fileno(scratch), 2);
  for (long r = 0; r < rounds; ++r) round(inputs);
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  close(saved_out);
  close(saved_err);
  std::fseek(scratch, 0, SEEK_END);
  return std::ftell(scratch);
}

}  // namespace

int main(int argc, char** argv) {
  long repeat = 1;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::max(1L, std::atol(argv[++i]));
      continue;
    }
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "replay: cannot read %s\n", argv[i]);
      return 2;
    }
    inputs.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  // Opened first, so that its buffers are not counted as growth.
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) {
    std::perror("replay: tmpfile");
    return 2;
  }
  std::setvbuf(scratch, nullptr, _IONBF, 0);
  round(inputs);  // the contract, with its messages visible
  std::size_t after_first = 0;
  std::size_t after_last = 0;
  const char* unmeasured = bytes_in_use(&after_first);
  long written = silent_rounds(inputs, repeat, scratch);
  if (unmeasured == nullptr) unmeasured = bytes_in_use(&after_last);
  std::fclose(scratch);

  // Two expansions per input per round: the targets expand each input twice.
  std::printf("replay: %zu inputs, %ld rounds, %ld expansions\n", inputs.size(), repeat + 1,
              2 * static_cast<long>(inputs.size()) * (repeat + 1));
  int status = 0;
  if (written != 0) {
    std::printf("replay: FAILED: %ld bytes written to stdout or stderr\n", written);
    status = 1;
  }
  if (unmeasured != nullptr) {
    std::printf("replay: growth of the heap in use not checked: %s\n", unmeasured);
  } else if (after_last != after_first) {
    std::printf("replay: FAILED: heap in use grew from %zu to %zu bytes\n", after_first,
                after_last);
    status = 1;
  } else {
    std::printf("replay: heap in use unchanged at %zu bytes after the first round\n", after_first);
  }
  return status;
}
