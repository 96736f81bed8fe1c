// Floating-point exception masks, and the trap of an unmasked exception: in the program's own
// code a call with the place where it happened, in the system's libraries a step with the
// exceptions masked, after which they are unmasked again.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <ucontext.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sys/plsys.h"

#if defined(__x86_64__)
#include <xmmintrin.h>
#define PLFPU_X86_64 1
#endif

namespace {
std::atomic<PLSYSFPUTRAP> g_trapHook{nullptr};

const char* exceptionText(int code) {
  switch (code) {
    case FPE_FLTDIV: return "zero divide";
    case FPE_FLTOVF: return "overflow";
    // The processor reports a denormal operand as an underflow.
    case FPE_FLTUND: return "underflow or denormal operand";
    case FPE_FLTRES: return "inexact result";
    case FPE_FLTINV: return "invalid operation";
    case FPE_INTDIV: return "integer divide by zero";
    case FPE_INTOVF: return "integer overflow";
    default: return "arithmetic exception";
  }
}

// The function of a module's symbol table (.symtab, which the dynamic symbols lack for the
// program's own code) that holds the address; empty when the file has none.
std::string symbolInFile(const char* path, uintptr_t address) {
  FILE* f = fopen(path, "rb");
  if (!f) return {};
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + n);
  fclose(f);
  Elf64_Ehdr eh;
  if (file.size() < sizeof eh) return {};
  memcpy(&eh, file.data(), sizeof eh);
  if (memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr) ||
      eh.e_shoff > file.size() || eh.e_shnum > (file.size() - eh.e_shoff) / sizeof(Elf64_Shdr))
    return {};
  auto section = [&](size_t i) {
    Elf64_Shdr sh;
    memcpy(&sh, file.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    return sh;
  };
  for (size_t i = 0; i < eh.e_shnum; ++i) {
    const Elf64_Shdr sym = section(i);
    if (sym.sh_type != SHT_SYMTAB || sym.sh_link >= eh.e_shnum || sym.sh_offset > file.size() ||
        sym.sh_size > file.size() - sym.sh_offset)
      continue;
    const Elf64_Shdr str = section(sym.sh_link);
    if (str.sh_offset > file.size() || str.sh_size > file.size() - str.sh_offset) continue;
    for (size_t at = 0; at + sizeof(Elf64_Sym) <= sym.sh_size; at += sizeof(Elf64_Sym)) {
      Elf64_Sym s;
      memcpy(&s, file.data() + sym.sh_offset + at, sizeof s);
      if (ELF64_ST_TYPE(s.st_info) != STT_FUNC || address < s.st_value || address - s.st_value >= s.st_size ||
          s.st_name >= str.sh_size)
        continue;
      const char* name = reinterpret_cast<const char*>(file.data() + str.sh_offset + s.st_name);
      return std::string(name, strnlen(name, str.sh_size - s.st_name));
    }
  }
  return {};
}

// "function (module+0xoffset)", or "module+0xoffset" when no symbol names it.
std::string describePlace(const void* pc, const Dl_info& info) {
  char text[768];
  const uintptr_t offset = reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(info.dli_fbase);
  const char* path = info.dli_fname && info.dli_fname[0] ? info.dli_fname : "/proc/self/exe";
  std::string name = info.dli_sname ? info.dli_sname : "";
  if (name.empty()) name = symbolInFile(path, offset);
  // A position-dependent program's symbols hold absolute addresses.
  if (name.empty()) name = symbolInFile(path, reinterpret_cast<uintptr_t>(pc));
  int status = -1;
  char* plain = name.empty() ? nullptr : abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  if (plain && status == 0) name = plain;
  free(plain);
  const char* cut = strrchr(path, '/');
  const char* module = cut ? cut + 1 : path;
  if (name.empty()) snprintf(text, sizeof text, "%s+0x%zx", module, static_cast<size_t>(offset));
  else snprintf(text, sizeof text, "%s (%s+0x%zx)", name.c_str(), module, static_cast<size_t>(offset));
  return text;
}

// The load address of the module this layer is linked into: the program's own code. Taken when
// the hook is set, so that the handler only compares.
std::atomic<const void*> g_programBase{nullptr};

bool inProgram(const void* pc, Dl_info* info) {
  *info = Dl_info{};
  return dladdr(pc, info) && info->dli_fbase && info->dli_fbase == g_programBase.load();
}

#ifdef PLFPU_X86_64
// The masks of the stepped instruction's thread, given back after the step.
thread_local uint16_t t_keptControlWord;
thread_local uint32_t t_keptMxcsr;
thread_local bool t_stepping;

void maskEverything() {
  __asm__ volatile("fninit");
  _mm_setcsr((_mm_getcsr() | 0x1F80u) & ~0x3Fu);
}

// A library traps as part of its work (the graphics driver's shader compiler divides by zero and
// meets denormal values): the instruction runs once more with every exception masked, giving its
// usual result, and the trap flag stops after it, where the masks are given back.
void stepMasked(ucontext_t* uc) {
  _libc_fpstate* fp = uc->uc_mcontext.fpregs;
  if (!fp) return;
  t_keptControlWord = fp->cwd;
  t_keptMxcsr = fp->mxcsr;
  t_stepping = true;
  fp->cwd |= 0x3Fu;
  // A pending x87 exception fires at the next x87 instruction: it is dropped, as a masked one is.
  fp->swd &= static_cast<uint16_t>(~0x80FFu);
  fp->mxcsr |= 0x1F80u;
  uc->uc_mcontext.gregs[REG_EFL] |= 0x100;  // trap after one instruction
}

void onStep(int, siginfo_t*, void* context) {
  auto* uc = static_cast<ucontext_t*>(context);
  if (!t_stepping) {
    // Not our step (a breakpoint without a debugger, a signal sent): its usual end, once this
    // handler returns and the signal is no longer blocked.
    signal(SIGTRAP, SIG_DFL);
    raise(SIGTRAP);
    return;
  }
  t_stepping = false;
  uc->uc_mcontext.gregs[REG_EFL] &= ~0x100;
  if (_libc_fpstate* fp = uc->uc_mcontext.fpregs) {
    fp->cwd = static_cast<uint16_t>((fp->cwd & ~0x3Fu) | (t_keptControlWord & 0x3Fu));
    fp->mxcsr = (fp->mxcsr & ~0x1F80u) | (t_keptMxcsr & 0x1F80u);
  }
}
#endif

// The trap is synchronous: the instruction that raised it is the one at si_addr, on this thread,
// so the hook may do what the code there could have done (a fatal report).
void onTrap(int, siginfo_t* info, void* context) {
  Dl_info where{};
  const bool ours = inProgram(info->si_addr, &where);
#ifdef PLFPU_X86_64
  const bool floating = info->si_code >= FPE_FLTDIV && info->si_code <= FPE_FLTSUB;
  if (!ours && floating) {
    stepMasked(static_cast<ucontext_t*>(context));
    return;
  }
  maskEverything();
#else
  (void)context;
#endif
  const PLSYSFPUTRAP hook = g_trapHook.load();
  if (hook) {
    if (!where.dli_fname) dladdr(info->si_addr, &where);
    hook(where.dli_fname ? describePlace(info->si_addr, where).c_str() : "unknown code", exceptionText(info->si_code));
  }
  // Without a hook the instruction runs again, with the masks of the interrupted code, and the
  // signal ends the process as it would have without the handler.
  signal(SIGFPE, SIG_DFL);
}
}  // namespace

void plsysUnmaskFpuExceptions(uint32_t bits) {
#ifdef PLFPU_X86_64
  unsigned short cw;
  __asm__ volatile("fnstcw %0" : "=m"(cw));
  cw = static_cast<unsigned short>(cw & ~(bits & 0x3Fu));
  __asm__ volatile("fldcw %0" : : "m"(cw));
  // The compiler does float arithmetic on SSE, which has its own masks (bits 7 to 12, in the x87
  // order): without them the exceptions asked for would never trap. Underflow and denormal operand
  // stay masked there: the game's own arithmetic underflows as a matter of course (the physics
  // squares the speed of a car at rest, 1e-20 and below) and its data may hold denormal values,
  // neither a fault; an underflow gives zero, as flush-to-zero asks.
  _mm_setcsr(_mm_getcsr() & ~((bits & (0x01u | 0x04u | 0x08u | 0x20u)) << 7));
#else
  (void)bits;
#endif
}

namespace {
// Gives the signal to handler, or back to the default when off.
void handleSignal(int signal, void (*handler)(int, siginfo_t*, void*), bool on) {
  struct sigaction action{};
  sigemptyset(&action.sa_mask);
  if (on) {
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO;
  } else {
    action.sa_handler = SIG_DFL;
  }
  sigaction(signal, &action, nullptr);
}
}  // namespace

void plsysSetFpuTrapHook(PLSYSFPUTRAP hook) {
  Dl_info self{};
  if (dladdr(reinterpret_cast<const void*>(&exceptionText), &self)) g_programBase.store(self.dli_fbase);
  g_trapHook.store(hook);
  handleSignal(SIGFPE, &onTrap, hook != nullptr);
#ifdef PLFPU_X86_64
  handleSignal(SIGTRAP, &onStep, hook != nullptr);
#endif
}
