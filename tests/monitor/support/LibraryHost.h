#pragma once
// A host's view of a built monitor library: what its dynamic symbol table
// exports, and its four entry points bound by name with dlopen/dlsym, as the
// workstation binds them.

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/MonitorExports.h"

namespace talvesk::test {

// The symbols a shared object defines for others: global or weak, defined,
// of default or protected visibility, from its dynamic symbol table.
inline std::set<std::string> exportedSymbols(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  if (bytes.size() < sizeof(Elf64_Ehdr)) return names;
  Elf64_Ehdr eh;
  std::memcpy(&eh, bytes.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return names;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  std::memcpy(sections.data(), bytes.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
  for (const auto& sh : sections) {
    if (sh.sh_type != SHT_DYNSYM) continue;
    const Elf64_Shdr& strtab = sections[sh.sh_link];
    for (std::size_t off = 0; off + sizeof(Elf64_Sym) <= sh.sh_size; off += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      std::memcpy(&sym, bytes.data() + sh.sh_offset + off, sizeof sym);
      const int bind = ELF64_ST_BIND(sym.st_info);
      const int vis = ELF64_ST_VISIBILITY(sym.st_other);
      if (sym.st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
      if (vis != STV_DEFAULT && vis != STV_PROTECTED) continue;
      names.insert(bytes.data() + strtab.sh_offset + sym.st_name);
    }
  }
  return names;
}

struct Library {
  explicit Library(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    stop = reinterpret_cast<fmCGKVXMonitor_StopProcess_t>(dlsym(handle, "fmCGKVXMonitor_StopProcess"));
    start = reinterpret_cast<fmCGKVXMonitor_StartProcess_t>(dlsym(handle, "fmCGKVXMonitor_StartProcess"));
    mode = reinterpret_cast<fmCGKVXMonitor_GetKVXMode_t>(dlsym(handle, "fmCGKVXMonitor_GetKVXMode"));
    create = reinterpret_cast<TfmCGKVXMonitor_Create_t>(dlsym(handle, "TfmCGKVXMonitor_Create"));
  }
  ~Library() {
    if (handle) dlclose(handle);
  }
  void* handle;
  fmCGKVXMonitor_StopProcess_t stop = nullptr;
  fmCGKVXMonitor_StartProcess_t start = nullptr;
  fmCGKVXMonitor_GetKVXMode_t mode = nullptr;
  TfmCGKVXMonitor_Create_t create = nullptr;
};

}  // namespace talvesk::test
