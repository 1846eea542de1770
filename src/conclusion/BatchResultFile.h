#pragma once
// The result file of a batch run: the conclusion codes and the dynamics codes
// of every study of an id range, so that a later run can be compared with it.
// Little-endian, packed:
//
//   offset  size  content
//   0       8     creation time (days since 1899-12-30, IEEE double)
//   8       4     first study id
//   12      4     last study id
//   16      26 n  one record per id first..last in ascending order: the id (4),
//                 the 11 conclusion bytes (grade, ten codes), the 11 dynamics
//                 bytes (tactic grade, ten codes); a study that was not
//                 processed keeps 22 zero bytes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace talvesk::conclusion {

constexpr std::size_t kBatchHeaderSize = 16;
constexpr std::size_t kBatchRecordSize = 26;

struct BatchRecord {
  std::int32_t studyId = 0;
  std::array<std::uint8_t, 11> conclusion{};
  std::array<std::uint8_t, 11> dynamics{};
};

struct BatchResultFile {
  double created = 0;
  std::int32_t first = 0, last = 0;
  std::vector<BatchRecord> records;  // ids first..last

  // A file for ids first..last with every record empty.
  static BatchResultFile empty(double created, std::int32_t first, std::int32_t last);
  // The record of `studyId`; nullptr outside the file's range.
  const BatchRecord* find(std::int32_t studyId) const;
  BatchRecord* find(std::int32_t studyId);
};

std::vector<std::uint8_t> encodeBatchResultFile(const BatchResultFile& f);
// Checks the header against the length and every record's id against its
// place; nullopt with the reason for a file that does not hold together.
std::optional<BatchResultFile> decodeBatchResultFile(std::span<const std::uint8_t> bytes, std::string* error);

bool writeBatchResultFile(const std::filesystem::path& file, const BatchResultFile& f, std::string* error);
std::optional<BatchResultFile> readBatchResultFile(const std::filesystem::path& file, std::string* error);

}  // namespace talvesk::conclusion
