// Zip packages from outside (exchange and consultation packages), and the
// packages the program writes itself.
//
// Input: a mode byte, then
//  mode 0: a package, opened and extracted whole and item by item;
//  mode 1: items (a zero-ended name, a 16-bit length and that many bytes)
//          written with TZipStream, opened and extracted again.
// Properties: nothing lands outside the target folder; no extracted file is
// larger than the item size limit; a failed item leaves nothing of itself;
// the program refuses to write a name with a control byte and writes every
// other one; what it writes opens and extracts to the same names and bytes.

#include <algorithm>
#include <iterator>
#include <map>

#include "FuzzSupport.h"
#include "core/ZipStream.h"

using namespace talvesk;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLimit = 1u << 20;

// Every file below `root`, by its path relative to it.
std::map<std::string, std::uintmax_t> filesBelow(const fs::path& root) {
  std::map<std::string, std::uintmax_t> out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) out[it->path().lexically_relative(root).string()] = it->file_size(ec);
  return out;
}

void checkExtraction(const std::vector<std::uint8_t>& package) {
  const fs::path work = fuzz::freshDir("zip");
  const fs::path target = work / "Temp";
  TZipArchive archive(package);
  archive.SetItemSizeLimit(kLimit);
  if (!archive.IsOpen()) return;
  archive.ExtractAll(target);
  for (std::size_t i = 0; i < archive.Count() && i < 64; ++i) archive.ExtractItem(i, target);
  for (const auto& [name, size] : filesBelow(work)) {
    FUZZ_CHECK(name.rfind("Temp/", 0) == 0, "nothing lands outside the target folder: " + name);
    FUZZ_CHECK(size <= kLimit, "no extracted file is larger than the limit: " + name);
    FUZZ_CHECK(name.find(".part") == std::string::npos, "no part of a failed item is left: " + name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  if (in.byte() % 2 == 0) {
    const auto rest = in.rest();
    checkExtraction({rest.begin(), rest.end()});
    return 0;
  }
  // The program's own packages: names of one folder level in ASCII, control
  // bytes included; any bytes.
  std::map<std::string, std::string> items;
  while (in.left() > 0 && items.size() < 8) {
    std::string name;
    for (char c : in.text(24))
      if (static_cast<unsigned char>(c) < 0x80 && c != '/' && c != '\\' && c != ':' && c != '.') name += c;
    const std::string bytes = in.bytes(in.u16());
    if (!name.empty()) items[name] = bytes;
  }
  std::vector<std::uint8_t> package;
  {
    TZipStream zip(package);
    for (auto it = items.begin(); it != items.end();) {
      const auto& [name, bytes] = *it;
      const bool control = std::any_of(name.begin(), name.end(), [](char c) { return c < 0x20 || c == 0x7F; });
      const bool added = zip.AddFromBytes(name, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      FUZZ_CHECK(added == !control, (added ? "a name with a control byte is written" : "refused: ") + zip.ErrorString());
      it = added ? std::next(it) : items.erase(it);
    }
    FUZZ_CHECK(zip.Save(), zip.ErrorString());
  }
  const fs::path target = fuzz::freshDir("own");
  TZipArchive archive(package);
  FUZZ_CHECK(archive.IsOpen(), "the program's own package opens: " + archive.ErrorString());
  FUZZ_CHECK(archive.ExtractAll(target), "the program's own package extracts: " + archive.ErrorString());
  FUZZ_CHECK(archive.Count() == items.size(), "every item is in the archive");
  for (std::size_t i = 0; i < archive.Count(); ++i)
    FUZZ_CHECK(items.count(archive.ItemName(i)) == 1, "the name reads back: " + archive.ItemName(i));
  for (const auto& [name, bytes] : items) FUZZ_CHECK(fuzz::readBytes(target / name) == bytes, "item reads back: " + name);
  FUZZ_CHECK(filesBelow(target).size() == items.size(), "every item and nothing else");
  return 0;
}
