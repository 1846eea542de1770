#pragma once
// The control object of the second cardiograph family (Ферун-06, Борму-02,
// Ферун-06 ЛР7С). The object is not part of this system: the workstation
// only calls these five methods, in this pattern — Open, then the operation,
// then Close, also after a failed Open. Results are plain numbers, 0 for
// success. The arrays the object hands out belong to the caller.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvesk::devices {

// The class of the object by model: models 1 and 3, and models 0 and 2.
inline constexpr const char* kFerun06ClassId = "{67C75C61-C280-4498-8AA7-E3C2C86B94FF}";
inline constexpr const char* kBormu02ClassId = "{67C75C61-C280-4498-8AA7-E3C2C86B95FF}";
inline constexpr const char* kFerun06InterfaceId = "{9B375C7B-79D6-4959-9086-0C09D60F7B80}";

class IFerun06Control {
 public:
  virtual ~IFerun06Control() = default;
  // 0: the link to the cardiograph on port 0..70 is open.
  virtual std::int32_t Open(std::int32_t port) = 0;
  virtual std::int32_t Close() = 0;
  // Erases every ECG the cardiograph stores.
  virtual std::int32_t EraseAll() = 0;
  // 0 on success; `list` receives the list bytes (12 per ECG) or no array.
  virtual std::int32_t GetECGList(std::optional<std::vector<std::uint8_t>>& list) = 0;
  // 0 with `ok` other than 0 on success; `data` receives frames of eight
  // little-endian int16 samples (I, II, V1..V6) at 500 Hz.
  virtual std::int32_t ReadECG(std::int32_t number, std::vector<std::uint8_t>& data, std::int16_t& ok) = 0;
};

// Creates the object of a class; nothing (or an exception) when the class
// is not available. The program has no object of its own for it.
using Ferun06Factory = std::function<std::unique_ptr<IFerun06Control>(const std::string& classId)>;

// The class a model's object is created from.
const char* ferun06ClassFor(std::int16_t model);

}  // namespace talvesk::devices
