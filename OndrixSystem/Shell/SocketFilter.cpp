/*
 * Assembles a small seccomp program by hand and returns its raw instructions. It checks the
 * architecture first, because call numbers mean nothing without it, then the call number, and
 * loads the first argument only once the call is known to be socket(). Calls that match no refusal
 * are allowed.
 */
#include "OndrixSystem/Shell/SocketFilter.h"

#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <vector>

namespace ondrix {

std::string unixSocketFilter()
{
#if defined(__x86_64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_X86_64;
    // x32 calls share the architecture and carry this bit in their number.
    constexpr unsigned kForeignCalls = 0x40000000;
#elif defined(__aarch64__)
    constexpr unsigned kArchitecture = AUDIT_ARCH_AARCH64;
    // A zero mask never matches in row 4, so here control goes straight on to row 6.
    constexpr unsigned kForeignCalls = 0;
#else
    return {};
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "args[0]'s low half comes first");
    constexpr unsigned kArch = offsetof(struct seccomp_data, arch);
    constexpr unsigned kNumber = offsetof(struct seccomp_data, nr);
    // Arguments are 64 bits wide but BPF loads 32, so a load at this offset gets the low half,
    // which holds the address family.
    constexpr unsigned kFirstArgument = offsetof(struct seccomp_data, args);
    constexpr unsigned kAllow = SECCOMP_RET_ALLOW;
    constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA);
    // ENOSYS looks like a kernel without the call, so a program may fall back to another way.
    constexpr unsigned kUnknown = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);

    // Jump offsets count the instructions skipped; each row says where it lands.
    const std::vector<sock_filter> program = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0), // 3, else 2
        /* 2 */ BPF_STMT(BPF_RET | BPF_K, kUnknown),
        /* 3 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNumber),
        /* 4 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kForeignCalls, 0, 1), // 5, else 6
        /* 5 */ BPF_STMT(BPF_RET | BPF_K, kUnknown),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1), // 7, else 8
        /* 7 */ BPF_STMT(BPF_RET | BPF_K, kUnknown),
        /* 8 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 3), // 9, else 12
        /* 9 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
        /* 10 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1), // 11, else 12
        /* 11 */ BPF_STMT(BPF_RET | BPF_K, kRefuse),
        /* 12 */ BPF_STMT(BPF_RET | BPF_K, kAllow),
    };
    // The length is passed because the bytes contain zeros: 13 instructions of 8 bytes make 104.
    return std::string(reinterpret_cast<const char *>(program.data()),
                       program.size() * sizeof(sock_filter));
#endif
}

} // namespace ondrix
