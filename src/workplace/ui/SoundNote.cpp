#include "workplace/ui/SoundNote.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#ifdef TALVESK_HAVE_MULTIMEDIA
#include <QSoundEffect>
#endif

namespace talvesk::workplace {
namespace {

std::uint32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

}  // namespace

std::optional<long long> waveDurationMs(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return std::nullopt;
  std::uint32_t byteRate = 0;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = le32(b, at + 4);
    if (b.compare(at, 4, "fmt ") == 0 && size >= 16 && at + 8 + 16 <= b.size()) byteRate = le32(b, at + 8 + 8);
    if (b.compare(at, 4, "data") == 0) {
      if (byteRate == 0) return std::nullopt;
      return static_cast<long long>(size) * 1000 / byteRate;
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1u);
  }
  return std::nullopt;
}

bool PlayWaveFile(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  const auto duration = waveDurationMs(file);
  if (!duration) return false;
#ifdef TALVESK_HAVE_MULTIMEDIA
  QSoundEffect effect;
  QEventLoop loop;
  // A note is a few seconds; the waits are bounded so a device that never
  // answers cannot hold the window.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, &QEventLoop::quit);
  effect.setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())));
  guard.start(10000);
  while (effect.status() == QSoundEffect::Loading && guard.isActive()) loop.exec();
  if (effect.status() != QSoundEffect::Ready) return false;
  QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, &QEventLoop::quit);
  effect.play();
  // Playing may begin a moment after play(); it has ended once it stops, and
  // at the latest when the file's own length has passed (a sound device that
  // takes the samples but never plays them ends it then).
  const long long limit = *duration + 2000;
  QElapsedTimer started;
  started.start();
  while (started.elapsed() < limit && (effect.isPlaying() || started.elapsed() < 200)) {
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
  }
  effect.stop();
  return effect.status() == QSoundEffect::Ready;
#else
  return false;
#endif
}

}  // namespace talvesk::workplace
