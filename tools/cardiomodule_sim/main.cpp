// cardiomodule_sim: plays a real 12-lead ECG as a cardiomodule on a
// pseudo-terminal, so that the workstation can record without a device.

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "SerialCardiomodule.h"
#include "SimulatorProgram.h"

namespace {

const char* kUsage =
    "usage: cardiomodule_sim [options] <ECG.csv>\n"
    "Plays the ECG file (a header line I,II,...,V6, then one row of twelve integers\n"
    "per sample) in a loop as a cardiomodule on a pseudo-terminal; prints the port\n"
    "to open on the first line and runs until interrupted.\n"
    "  --link PATH            also make PATH a symbolic link to the port\n"
    "  --rate-in N            samples per second of the file (default 250; 500 must be a multiple)\n"
    "  --model N              model byte of the software reply (default 3)\n"
    "  --scale F              sample scale of the software reply (default 1e-6: a device\n"
    "                         value is a tenth of the file's unit)\n"
    "  --noise SD             gaussian noise, its standard deviation in the file's units\n"
    "  --electrode-off LIST   channels 0..7 (comma separated) reported with the electrode off\n"
    "  --electrode-off-from N, --electrode-off-until N\n"
    "                         report them off from frame N on, up to frame N (1-based)\n"
    "  --silence-after N      no data after N frames\n"
    "  --bad-crc-every N      every N-th frame with a wrong checksum\n"
    "  --counter-gap-after N  the frame counter skips a value after frame N\n"
    "  --invalid-id N         the first N software replies are not valid\n"
    "  --help                 this text\n";

bool number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  using talvesk::tools::CardiomoduleOptions;
  using talvesk::tools::logLine;
  CardiomoduleOptions options;
  std::string csv, link;
  double rateIn = 250, noise = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a.rfind("--", 0) != 0) {
      csv = a;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "cardiomodule_sim: " << a << " wants a value\n" << kUsage;
      return 2;
    }
    const char* value = argv[++i];
    double v = 0;
    if (a == "--link") {
      link = value;
      continue;
    }
    if (a == "--electrode-off") {
      std::stringstream s(value);
      std::string item;
      while (std::getline(s, item, ',')) {
        if (!number(item.c_str(), v) || v < 0 || v > 7) {
          std::cerr << "cardiomodule_sim: channel " << item << " is not 0..7\n";
          return 2;
        }
        options.electrodesOff.push_back(static_cast<int>(v));
      }
      continue;
    }
    if (!number(value, v)) {
      std::cerr << "cardiomodule_sim: " << a << " wants a number, not " << value << "\n";
      return 2;
    }
    if (a == "--rate-in") rateIn = v;
    else if (a == "--model") options.model = static_cast<std::uint8_t>(v);
    else if (a == "--scale") options.scale = static_cast<float>(v);
    else if (a == "--noise") noise = v;
    else if (a == "--electrode-off-from") options.electrodesOffFrom = static_cast<long>(v);
    else if (a == "--electrode-off-until") options.electrodesOffUntil = static_cast<long>(v);
    else if (a == "--silence-after") options.silenceAfterFrames = static_cast<long>(v);
    else if (a == "--bad-crc-every") options.badCrcEvery = static_cast<long>(v);
    else if (a == "--counter-gap-after") options.counterGapAfter = static_cast<long>(v);
    else if (a == "--invalid-id") options.invalidIdentifications = static_cast<int>(v);
    else {
      std::cerr << "cardiomodule_sim: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (csv.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  const int repeat = static_cast<int>(500 / rateIn);
  if (rateIn <= 0 || options.scale <= 0 || repeat * rateIn != 500) {
    std::cerr << "cardiomodule_sim: 500 is no multiple of the file's rate " << rateIn << ", or the scale is not positive\n";
    return 2;
  }
  talvesk::tools::EcgFile ecg;
  std::string error;
  if (!talvesk::tools::readEcgCsv(csv, ecg, error)) {
    std::cerr << "cardiomodule_sim: " << error << "\n";
    return 1;
  }
  options.noise = noise / (static_cast<double>(options.scale) * 100000.0);
  auto channels = talvesk::tools::deviceChannels(talvesk::tools::measuredInputs(ecg), repeat, options.scale);

  try {
    talvesk::tools::SerialCardiomodule device(std::move(channels), options, logLine);
    logLine("playing " + csv + " (" + std::to_string(ecg.samples) + " samples) on " + device.devicePath());
    return talvesk::tools::servePort("cardiomodule_sim", device.devicePath(), link,
                                     [&] { return "stopped after " + std::to_string(device.framesSent()) + " frames"; });
  } catch (const std::exception& e) {
    std::cerr << "cardiomodule_sim: " << e.what() << "\n";
    return 1;
  }
}
