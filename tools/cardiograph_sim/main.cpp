// cardiograph_sim: a cardiograph of the first family on a pseudo-terminal
// holding real ECGs as its stored recordings, so that the workstation can
// list and download them without a device.

#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SerialCardiograph.h"
#include "SimulatorProgram.h"

namespace {

// The defaults 250, 1 and 100 and the gain 0.26 are repeated here from main, and the one spoiled
// copy from CardiographOptions; a change there has to be made in this text too.
const char* kUsage =
    "usage: cardiograph_sim [options] <ECG.csv>...\n"
    "Holds each ECG file (a header line I,II,...,V6, then one row of twelve integers\n"
    "per sample) as a recording of a cardiograph on a pseudo-terminal: I, II and each\n"
    "chest lead against the right arm, divided by the gain 0.26, at 500 samples a\n"
    "second. Prints the port to open on the first line and runs until interrupted.\n"
    "  --link PATH            also make PATH a symbolic link to the port\n"
    "  --rate-in N            samples per second of the files (default 250; 500 must be a multiple)\n"
    "  --first-index N        index of the first recording (default 1; the next ones count up)\n"
    "  --first-block N        ring block where the first recording starts (default 100;\n"
    "                         near 64510 the recordings wrap round the ring's end)\n"
    "  --invalid-entry        add a directory entry with bounds in the directory's blocks\n"
    "  --bad-status LIST      status replies (1-based, e.g. 2,5-7) with a wrong checksum\n"
    "  --bad-record LIST      data records (1-based, counted over all reads) that come after\n"
    "                         a copy with a wrong checksum\n"
    "  --bad-copies N         that many spoiled copies before each of them (default 1)\n"
    "  --wrong-number LIST    data records with a wrong record number\n"
    "  --short-status N       the N-th status reply is cut short\n"
    "  --short-read N:M       the N-th read is answered by M records and half of one\n"
    "  --silence-after N      no answer at all after N packets\n"
    "  --help                 this text\n";

// The whole text must be a decimal number: "12x" fails because strtol stops at the x, and an empty
// text is refused separately, as strtol would leave `end` on its terminator.
bool number(const std::string& text, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0';
}

// "2,5-7" gives 2, 5, 6 and 7. Counting starts at 1, so 0 is refused; "-3" and "5-" fail through
// the empty text on one side of the dash, and "7-5" because it runs backwards. Numbers are added
// to `out`, so an option given twice collects both lists.
bool numberList(const std::string& text, std::set<long>& out) {
  std::stringstream s(text);
  std::string item;
  while (std::getline(s, item, ',')) {
    const auto dash = item.find('-');
    long a = 0, b = 0;
    if (dash == std::string::npos) {
      if (!number(item, a) || a < 1) return false;
      b = a;
    } else if (!number(item.substr(0, dash), a) || !number(item.substr(dash + 1), b) || a < 1 || b < a) {
      return false;
    }
    for (long n = a; n <= b; ++n) out.insert(n);
  }
  return !out.empty();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace talvesk::tools;
  CardiographOptions options;
  std::vector<std::string> files;
  std::string link;
  long rateIn = 250, firstIndex = 1, firstBlock = 100;
  bool invalidEntry = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Only two leading dashes make an option; an argument with a single dash, other than -h, is
    // taken as a file name.
    if (a.rfind("--", 0) != 0) {
      files.push_back(a);
      continue;
    }
    if (a == "--invalid-entry") {
      invalidEntry = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "cardiograph_sim: " << a << " wants a value\n" << kUsage;
      return 2;
    }
    // From here on each option takes the next argument as its value, which is why --invalid-entry
    // and --help are dealt with above.
    const std::string value = argv[++i];
    long v = 0;
    bool ok = true;
    if (a == "--link") link = value;
    else if (a == "--bad-status") ok = numberList(value, options.badStatusReplies);
    else if (a == "--bad-record") ok = numberList(value, options.badRecords);
    else if (a == "--wrong-number") ok = numberList(value, options.wrongNumberRecords);
    else if (a == "--short-read") {
      const auto colon = value.find(':');
      long m = 0;
      // Reads count from 1, but M may be 0: "2:0" answers the second read with half a record and
      // nothing more.
      ok = colon != std::string::npos && number(value.substr(0, colon), v) && number(value.substr(colon + 1), m) && v >= 1 && m >= 0;
      options.shortReadCommand = v;
      options.shortReadRecords = m;
    } else if (!number(value, v)) ok = false;
    else if (a == "--rate-in") rateIn = v;
    else if (a == "--first-index") firstIndex = v;
    else if (a == "--first-block") firstBlock = v;
    else if (a == "--bad-copies") options.badCopies = static_cast<int>(v);
    else if (a == "--short-status") options.shortStatusReply = v;
    else if (a == "--silence-after") options.silenceAfterPackets = v;
    else {
      std::cerr << "cardiograph_sim: unknown option " << a << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "cardiograph_sim: " << a << " cannot take " << value << "\n";
      return 2;
    }
  }
  // Each file takes one of the 32 directory slots and the invalid entry one more, so with
  // --invalid-entry at most 31 files fit.
  if (files.empty() || files.size() > static_cast<std::size_t>(kDirectoryEntries) - (invalidEntry ? 1 : 0)) {
    std::cerr << kUsage;
    return 2;
  }
  // The order matters: a rate of 0 is caught before it can divide. The index check keeps the
  // recordings at 0xFFFE or below, away from the 0xFFFF that marks a free slot, and the block
  // check makes the narrowing to 16 bits below lossless.
  if (rateIn <= 0 || 500 % rateIn != 0 || firstBlock < 0 || firstBlock >= kRingBlocks || firstIndex < 1 ||
      firstIndex + static_cast<long>(files.size()) > 0xFFFF) {
    std::cerr << "cardiograph_sim: 500 is no multiple of the files' rate, or the first block or index is out of range\n";
    return 2;
  }
  try {
    // The device answers from here on, with an empty directory until the first recording is added.
    // Leaving the try block by return or exception runs its destructor, which stops the thread.
    SerialCardiograph device(options, logLine);
    auto start = static_cast<std::uint16_t>(firstBlock);
    auto index = static_cast<std::uint16_t>(firstIndex);
    for (const std::string& file : files) {
      std::vector<FerunBlock> blocks;
      std::string error;
      // The repeat brings the file to 500 samples a second: 250 gives 2 blocks per sample, 100
      // gives 5.
      if (!ecgRecording(file, 0.26, static_cast<int>(500 / rateIn), blocks, error)) {
        std::cerr << "cardiograph_sim: " << error << "\n";
        return 1;
      }
      const std::uint16_t end = device.addRecording(index, start, blocks);
      logLine("recording " + std::to_string(index) + ": " + file + ", blocks " + std::to_string(start) + ".." +
              std::to_string(end));
      // The end is already past the closing block and wrapped into the ring, so it serves as the
      // next start. A file of 2500 samples at 250 a second fills blocks 100..5099, closes at 5100,
      // and the next one starts at 5101.
      start = end;
      ++index;
    }
    if (invalidEntry) {
      // addRecording fills the first free slot, so the files hold slots 0 to files.size() - 1 and
      // this one is the next. The bounds 0xFC00 and 0xFC05 lie above the last ring block, 0xFBFF.
      device.setEntry(static_cast<int>(files.size()), index, kDirectoryFirst, static_cast<std::uint16_t>(kDirectoryFirst + 5));
      logLine("recording " + std::to_string(index) + ": invalid bounds");
    }
    // The closing text is built through a lambda, so the record count is read when it is called,
    // not here; it refers to `device`, which lives until this call has returned.
    return servePort("cardiograph_sim", device.devicePath(), link,
                     [&] { return "stopped after " + std::to_string(device.recordsSent()) + " records"; });
  } catch (const std::exception& e) {
    std::cerr << "cardiograph_sim: " << e.what() << "\n";
    return 1;
  }
}
