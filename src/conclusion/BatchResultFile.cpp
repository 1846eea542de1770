#include "conclusion/BatchResultFile.h"

#include <bit>
#include <cstring>
#include <fstream>
#include <iterator>

namespace talvesk::conclusion {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint32_t get32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

BatchResultFile BatchResultFile::empty(double created, std::int32_t first, std::int32_t last) {
  BatchResultFile f;
  f.created = created;
  f.first = first;
  f.last = last;
  for (std::int64_t id = first; id <= last; ++id) f.records.push_back({static_cast<std::int32_t>(id), {}, {}});
  return f;
}

const BatchRecord* BatchResultFile::find(std::int32_t studyId) const {
  if (studyId < first || studyId > last) return nullptr;
  const auto at = static_cast<std::size_t>(static_cast<std::int64_t>(studyId) - first);
  return at < records.size() ? &records[at] : nullptr;
}

BatchRecord* BatchResultFile::find(std::int32_t studyId) {
  return const_cast<BatchRecord*>(static_cast<const BatchResultFile*>(this)->find(studyId));
}

std::vector<std::uint8_t> encodeBatchResultFile(const BatchResultFile& f) {
  std::vector<std::uint8_t> out;
  out.reserve(kBatchHeaderSize + kBatchRecordSize * f.records.size());
  const auto t = std::bit_cast<std::uint64_t>(f.created);
  put32(out, static_cast<std::uint32_t>(t));
  put32(out, static_cast<std::uint32_t>(t >> 32));
  put32(out, static_cast<std::uint32_t>(f.first));
  put32(out, static_cast<std::uint32_t>(f.last));
  for (const auto& r : f.records) {
    put32(out, static_cast<std::uint32_t>(r.studyId));
    out.insert(out.end(), r.conclusion.begin(), r.conclusion.end());
    out.insert(out.end(), r.dynamics.begin(), r.dynamics.end());
  }
  return out;
}

std::optional<BatchResultFile> decodeBatchResultFile(std::span<const std::uint8_t> bytes, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<BatchResultFile> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (bytes.size() < kBatchHeaderSize) return fail("короче заголовка");
  BatchResultFile f;
  const std::uint64_t t = get32(bytes.data()) | static_cast<std::uint64_t>(get32(bytes.data() + 4)) << 32;
  f.created = std::bit_cast<double>(t);
  f.first = static_cast<std::int32_t>(get32(bytes.data() + 8));
  f.last = static_cast<std::int32_t>(get32(bytes.data() + 12));
  const std::int64_t count = f.last >= f.first ? static_cast<std::int64_t>(f.last) - f.first + 1 : 0;
  if (bytes.size() != kBatchHeaderSize + kBatchRecordSize * static_cast<std::size_t>(count))
    return fail("длина не соответствует диапазону " + std::to_string(f.first) + "-" + std::to_string(f.last));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t* p = bytes.data() + kBatchHeaderSize + kBatchRecordSize * static_cast<std::size_t>(i);
    BatchRecord r;
    r.studyId = static_cast<std::int32_t>(get32(p));
    std::memcpy(r.conclusion.data(), p + 4, 11);
    std::memcpy(r.dynamics.data(), p + 15, 11);
    if (r.studyId != f.first + i) return fail("запись " + std::to_string(i + 1) + " не по порядку");
    f.records.push_back(r);
  }
  return f;
}

bool writeBatchResultFile(const std::filesystem::path& file, const BatchResultFile& f, std::string* error) {
  const auto bytes = encodeBatchResultFile(f);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (out.good()) return true;
  if (error) *error = "не удалось записать " + file.string();
  return false;
}

std::optional<BatchResultFile> readBatchResultFile(const std::filesystem::path& file, std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error) *error = "нет файла " + file.string();
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return decodeBatchResultFile(bytes, error);
}

}  // namespace talvesk::conclusion
