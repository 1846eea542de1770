#pragma once
// The first family's download without a screen: the link check before the
// window opens, the download of every whole recording into a list entry with
// a record of its own, and the list texts as the user edits the entries. The
// window shows this and runs the download away from its event loop.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/PacientInfo.h"
#include "devices/IFerunComm.h"

namespace talvesk::devices {

inline constexpr const char* kNoLinkText = "Нет связи с кардиографом!";
inline constexpr const char* kNoRecordingsText = "В кардиографе нет зарегистрированных ЭКГ!";
inline constexpr const char* kReadErrorText = "Ошибка при чтении ЭКГ!";
inline constexpr const char* kNoNameText = "<нет имени>";

struct FerunEntry {
  std::uint32_t index = 0;  // the cardiograph's recording index
  std::unique_ptr<TPacientInfo> record;
  bool failed = false;  // its read failed: unchecked, and clicks on it do nothing
  bool checked = false;
  std::string text;
  // Samples per lead at 250 Hz of this entry's recording: its own length
  // class when it is stored, whatever was read after it.
  std::uint16_t sampleCount = 0;
};

class FerunDownload {
 public:
  // comm may be null (no module, or no port configured).
  FerunDownload(IFerunComm* comm, std::uint8_t port) : m_comm(comm), m_port(port) {}

  // 0 no link, 1 no recording, 2 recordings present; fills the bounds.
  int ConnectFerun();
  std::uint32_t MinIndex() const { return m_min; }
  std::uint32_t MaxIndex() const { return m_max; }
  std::string countText() const;

  struct Progress {
    std::function<void(const std::string& status)> status;
    std::function<void(const FerunEntry& entry, int position)> entryRead;  // after each entry
  };
  // False when the link is gone (the list is left empty). Replaces the list.
  bool download(const Progress& progress, std::chrono::local_seconds now);
  // "Загружено с кардиографа n ЭКГ" once the download has ended.
  std::string finishedText() const;

  std::vector<FerunEntry>& entries() { return m_entries; }
  const std::vector<FerunEntry>& entries() const { return m_entries; }
  bool clickable(int position) const;
  // The entry after p, the first after the last.
  int nextPosition(int p) const;
  // Writes the entry frame into entry p's record (storeFrame) and sets its
  // text to name;sex;birth year. Positions outside the list do nothing.
  void StoreListEntry(int p, const std::function<void(TPacientInfo&)>& storeFrame);
  static std::string editedText(const TPacientInfo& record);

  int ShownIndex = -1;
  std::uint16_t CardiographSampleCount = 0;

 private:
  IFerunComm* m_comm;
  std::uint8_t m_port;
  std::uint32_t m_min = 0, m_max = 0;
  std::vector<FerunEntry> m_entries;
  int m_readCount = 0;
};

}  // namespace talvesk::devices
