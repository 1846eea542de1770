/*
 * Fetches recordings from a second-family cardiograph and turns each into a list entry with a
 * patient record of its own. The control object made for the model is kept between operations,
 * while the link is opened and closed within each one. Connecting and downloading both read the
 * device's list afresh; the download then reads the chosen numbers one by one, rebuilds the
 * samples from bytes and passes them through the channel conversion into the entry's record.
 * Device exceptions are caught here and leave their text in `m_error`, so callers see result
 * codes.
 */
#include "devices/Ferun06Download.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "devices/CardiographSettings.h"
#include "devices/ChannelConversion.h"

namespace talvesk::devices {

namespace {

constexpr std::size_t kListRecordBytes = 12;
constexpr std::size_t kFrameBytes = 16;  // eight int16 samples

bool datedModel(std::int16_t model) { return model == kFerun06 || model == kFerun06TM; }

// Closes the link when it goes out of scope: Close follows every Open.
struct LinkCloser {
  // Borrowed, not owned: the control object must outlive this closer. The catch is needed because
  // an exception leaving a destructor would end the program.
  IFerun06Control* control;
  ~LinkCloser() {
    try {
      control->Close();
    } catch (...) {
      // What Close says is of no use here.
    }
  }
};

}  // namespace

const char* ferun06ClassFor(std::int16_t model) { return datedModel(model) ? kFerun06ClassId : kBormu02ClassId; }

std::vector<Ferun06ListRecord> parseFerun06List(std::span<const std::uint8_t> bytes) {
  std::vector<Ferun06ListRecord> out;
  // Tests for a whole record before reading it: 30 bytes give two records and the last six are
  // left alone.
  for (std::size_t at = 0; at + kListRecordBytes <= bytes.size(); at += kListRecordBytes) {
    Ferun06ListRecord r;
    std::uint32_t n = 0;
    // Assembled byte by byte, low byte first, so the result does not depend on the host's byte
    // order: 01 02 00 00 gives 513.
    for (int b = 0; b < 4; ++b) n |= std::uint32_t{bytes[at + static_cast<std::size_t>(b)]} << (8 * b);
    r.number = static_cast<std::int32_t>(n);
    std::uint64_t bits = 0;
    for (int b = 0; b < 8; ++b) bits |= std::uint64_t{bytes[at + 4 + static_cast<std::size_t>(b)]} << (8 * b);
    // Copies the bit pattern into the double; a cast from the integer would convert its value
    // instead.
    std::memcpy(&r.when, &bits, sizeof r.when);
    out.push_back(r);
  }
  return out;
}

std::chrono::local_seconds ferun06Time(double days) {
  using namespace std::chrono;
  // Days and the fraction of a day, to the nearest second; a value that is
  // no time at all is the epoch of the format.
  if (!std::isfinite(days) || std::abs(days) > 3.0e6) days = 0;
  // The range check above keeps the cast to int64 defined. A value of 1.25 is 108000 seconds,
  // which gives 31 December 1899, 06:00:00.
  const double secs = std::nearbyint(days * 86400.0);
  return local_days(year{1899} / December / 30) + seconds{static_cast<std::int64_t>(secs)};
}

std::string ferun06TimeText(double days) {
  using namespace std::chrono;
  const local_seconds t = ferun06Time(days);
  // Rounds down rather than toward zero, so times before the epoch keep a time of day that is not
  // negative: -0.25 is 29.12.1899 18:00:00.
  const local_days d = floor<std::chrono::days>(t);
  const year_month_day ymd{d};
  const hh_mm_ss<seconds> hms{t - d};
  char text[40];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d %02d:%02d:%02d", static_cast<unsigned>(ymd.day()),
                static_cast<unsigned>(ymd.month()), static_cast<int>(ymd.year()), static_cast<int>(hms.hours().count()),
                static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()));
  return text;
}

// Drops the old object first, so a failure leaves none behind. The reason is the exception's text,
// or the general message when the factory is empty, returns nothing or throws without a text.
bool Ferun06Download::makeControl() {
  m_control.reset();
  m_error.clear();
  try {
    if (m_factory) m_control = m_factory(ferun06ClassFor(m_model));
  } catch (const std::exception& e) {
    m_error = e.what();
  }
  if (!m_control && m_error.empty()) m_error = std::string("no control object of class ") + ferun06ClassFor(m_model);
  return m_control != nullptr;
}

int Ferun06Download::ConnectFerun06() {
  m_list.clear();
  m_maxIndex = 0;
  // A new object at every connect; one that cannot be made is no link, and
  // the caller goes back to the menu instead of a window left half shown.
  if (!makeControl()) return 0;
  try {
    if (m_control->Open(m_port) != 0) {
      // A refused Open is still followed by Close, which runs as this scope is left.
      LinkCloser close{m_control.get()};
      return 0;
    }
    LinkCloser close{m_control.get()};
    m_minIndex = 1;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (m_control->GetECGList(bytes) != 0) {
      m_error = kListFailedText;
      return 0;
    }
    // Success without an array means an empty memory: `m_maxIndex` stays 0 and the result is 1,
    // not an error.
    if (bytes) {
      m_list = parseFerun06List(*bytes);
      m_maxIndex = static_cast<std::int32_t>(m_list.size());
    }
    return m_maxIndex > 0 ? 2 : 1;
  } catch (const std::exception& e) {
    m_error = e.what();
    return 0;
  }
}

std::string Ferun06Download::listText(const Ferun06ListRecord& r) const {
  std::string text = std::to_string(r.number) + ". ";
  if (datedModel(m_model)) text += ferun06TimeText(r.when);
  return text;
}

// Before a list is read the bounds are 1 and 0, which gives 0; five records give 5 - 1 + 1 = 5.
std::string Ferun06Download::countText() const {
  return "В кардиографе " + std::to_string(std::int64_t{m_maxIndex} - m_minIndex + 1) + " ЭКГ. ";
}

// Starts from an empty entry list even when the link then fails. Loaded means the loop reached its
// end; whether a single ECG was read is told by its entry's `failed` flag.
Ferun06Download::Result Ferun06Download::download(const std::vector<int>& chosen, const Progress& progress,
                                                  std::chrono::local_seconds now) {
  m_entries.clear();
  m_loaded = 0;
  ShownIndex = -1;
  // Uses the object left by an earlier operation and makes one only when there is none.
  if (!m_control && !makeControl()) return Result::NoLink;
  try {
    // Only a result above 0 is no link here.
    if (m_control->Open(m_port) > 0) {
      LinkCloser close{m_control.get()};
      return Result::NoLink;
    }
    LinkCloser close{m_control.get()};
    m_minIndex = 1;
    std::optional<std::vector<std::uint8_t>> bytes;
    if (m_control->GetECGList(bytes) != 0) {
      m_error = kListFailedText;
      return Result::ListFailed;
    }
    // The list is read again, replacing the one shown at connect, so the choice is matched against
    // what the device holds now.
    m_list = bytes ? parseFerun06List(*bytes) : std::vector<Ferun06ListRecord>{};
    m_maxIndex = static_cast<std::int32_t>(m_list.size());
    auto isChosen = [&](std::int32_t n) { return std::find(chosen.begin(), chosen.end(), n) != chosen.end(); };
    // Counts matching list records, not the size of `chosen`: with 1, 2, 3 listed and 2, 9 chosen
    // the total is 1.
    const auto total = std::count_if(m_list.begin(), m_list.end(), [&](const auto& r) { return isChosen(r.number); });
    int k = 1;
    for (std::size_t p = 0; p < m_list.size(); ++p) {
      if (progress.status)
        progress.status("Чтение ЭКГ " + std::to_string(p) + " (" + std::to_string(k) + " из " + std::to_string(total) +
                        ")");
      const Ferun06ListRecord& listed = m_list[p];
      if (!isChosen(listed.number)) continue;
      FerunEntry e;
      e.index = static_cast<std::uint32_t>(listed.number);
      e.text = std::to_string(listed.number) + ". " + kNoNameText;
      e.record = std::make_unique<TPacientInfo>();
      e.record->setFIO(kNoNameText);
      e.record->setInputDate(datedModel(m_model) ? ferun06Time(listed.when) : now);
      // Models 0 and 2 number their recordings from 0 in the list, from 1 in the reads.
      const std::int32_t number = datedModel(m_model) ? listed.number : listed.number + 1;
      std::vector<std::uint8_t> data;
      std::int16_t ok = 0;
      std::int32_t r = m_control->ReadECG(number, data, ok);
      // One retry. The buffer and `ok` are reset first, so nothing left by the first attempt can
      // pass for a good second read.
      if (r != 0 || ok == 0) {
        data.clear();
        ok = 0;
        r = m_control->ReadECG(number, data, ok);
      }
      bool failed = r != 0 || ok == 0;
      if (!failed) {
        // Only whole frames are converted: 40 bytes hold two frames, so 16 samples, and the last 8
        // bytes are dropped.
        const std::size_t frames = data.size() / kFrameBytes;
        std::vector<std::int16_t> samples(frames * 8);
        for (std::size_t i = 0; i < samples.size(); ++i)
          samples[i] = static_cast<std::int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        // One output sample at 250 Hz takes two frames of 16 bytes, hence 32: ten seconds are
        // 80000 bytes and give 2500. The cap keeps a longer recording from wrapping in 16 bits.
        CardiographSampleCount = static_cast<std::uint16_t>(std::min<std::size_t>(data.size() / 32, 0xFFFF));
        e.sampleCount = CardiographSampleCount;
        // A record that refuses the converted image counts as a failed read too.
        failed = !LoadConverted(*e.record, ConvertSecondFamily(samples, CardiographSampleCount, m_model));
      }
      e.failed = failed;
      // A recording that could not be read holds no samples: it is shown but
      // not checked, so the save does not store an empty ECG.
      e.checked = !failed;
      // The entry is moved from here on, so the callback below gets the stored one through
      // `back()`.
      m_entries.push_back(std::move(e));
      // `k` is the 1-based number of the entry just added, failed ones included; `k - 1` is its
      // index in `m_entries`.
      m_loaded = k;
      if (progress.entryRead) progress.entryRead(m_entries.back(), k - 1, failed);
      ++k;
    }
    return Result::Loaded;
  } catch (const std::exception& e) {
    m_error = e.what();
    // Entries added before the exception stay in the list.
    return Result::ListFailed;
  }
}

std::string Ferun06Download::finishedText() const {
  return "Загружено с кардиографа " + std::to_string(m_loaded) + " ЭКГ";
}

bool Ferun06Download::eraseAll() {
  if (!m_control && !makeControl()) return false;
  try {
    // Constructed before Open, so Close runs whether Open succeeds, fails or throws.
    LinkCloser close{m_control.get()};
    if (m_control->Open(m_port) != 0) return false;
    m_control->EraseAll();
    return true;
  } catch (const std::exception& e) {
    m_error = e.what();
    return false;
  }
}

// The frame is written first because the text is built from the record. Without a callback the
// text is just rebuilt; positions outside the list are ignored.
void Ferun06Download::StoreListEntry(int p, const std::function<void(TPacientInfo&)>& storeFrame) {
  if (p < 0 || p >= static_cast<int>(m_entries.size())) return;
  FerunEntry& e = m_entries[static_cast<std::size_t>(p)];
  if (storeFrame) storeFrame(*e.record);
  e.text = FerunDownload::editedText(*e.record);
}

}  // namespace talvesk::devices
