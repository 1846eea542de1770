#pragma once
// The second family's download without a screen: the list of the ECGs the
// cardiograph holds, the download of the chosen ones into list entries with
// records of their own, and the erasing of the cardiograph's memory. Every
// operation opens the link and closes it again; nothing holds it between
// operations.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "devices/FerunDownload.h"
#include "devices/IFerun06Control.h"

namespace talvesk::devices {

inline constexpr const char* kListFailedText = "нет связи с кардиографом!";

// One record of the cardiograph's list (12 bytes: the ECG number, int32, and
// the recording time, a double of days since 30 December 1899).
struct Ferun06ListRecord {
  std::int32_t number = 0;
  double when = 0;
};
// byte count div 12 records; the bytes after the last whole one are ignored.
std::vector<Ferun06ListRecord> parseFerun06List(std::span<const std::uint8_t> bytes);
// The recording time to the second, local time (no time zone).
std::chrono::local_seconds ferun06Time(double days);
// "DD.MM.YYYY HH:MM:SS", the workstation's date and time.
std::string ferun06TimeText(double days);

class Ferun06Download {
 public:
  Ferun06Download(Ferun06Factory factory, std::int16_t model, std::uint8_t port)
      : m_factory(std::move(factory)), m_model(model), m_port(port) {}

  // 0 no link, 1 no ECG stored, 2 ECGs listed. A control object that cannot
  // be made is no link (with the reason in `error()`).
  int ConnectFerun06();
  const std::vector<Ferun06ListRecord>& list() const { return m_list; }
  // The list dialog's text of a record: the number, ". " and for models 1
  // and 3 its time.
  std::string listText(const Ferun06ListRecord& r) const;
  std::string countText() const;
  const std::string& error() const { return m_error; }
  std::int16_t model() const { return m_model; }

  enum class Result { Loaded, NoLink, ListFailed };
  struct Progress {
    std::function<void(const std::string& status)> status;
    std::function<void(const FerunEntry& entry, int position, bool readFailed)> entryRead;
  };
  // Downloads the listed ECGs whose numbers are in `chosen`, in list order,
  // into fresh entries. An ECG whose two reads failed stays in the list with
  // a record without samples, unchecked, so it is never stored.
  Result download(const std::vector<int>& chosen, const Progress& progress, std::chrono::local_seconds now);
  // "Загружено с кардиографа n ЭКГ".
  std::string finishedText() const;
  // False when the link could not be opened.
  bool eraseAll();

  std::vector<FerunEntry>& entries() { return m_entries; }
  const std::vector<FerunEntry>& entries() const { return m_entries; }
  void StoreListEntry(int p, const std::function<void(TPacientInfo&)>& storeFrame);

  int ShownIndex = -1;
  std::uint16_t CardiographSampleCount = 0;

 private:
  bool makeControl();

  Ferun06Factory m_factory;
  std::unique_ptr<IFerun06Control> m_control;
  std::int16_t m_model;
  std::uint8_t m_port;
  std::int32_t m_minIndex = 1, m_maxIndex = 0;
  std::vector<Ferun06ListRecord> m_list;
  std::vector<FerunEntry> m_entries;
  int m_loaded = 0;
  std::string m_error;
};

}  // namespace talvesk::devices
