/*
 * Turns the argument list into an Invocation, leaving the default Window mode when the switch is
 * not recognized.
 */
#include "converter/CommandLine.h"

namespace talvesk::converter {

Invocation parseCommandLine(const QStringList& arguments, const QString& dataFolder) {
  Invocation result;
  if (arguments.isEmpty()) return result;
  const QString sw = arguments.first().trimmed().toUpper();
  if (sw == QLatin1String("-COPY")) {
    // The count includes the switch itself, so a complete copy request has 3 entries; the test
    // also keeps at(1) and at(2) in range.
    if (arguments.size() < 3) {
      result.mode = StartMode::CopyWithoutFiles;
      return result;
    }
    result.mode = StartMode::Copy;
    result.source = arguments.at(1).trimmed();
    result.target = arguments.at(2).trimmed();
  } else if (sw == QLatin1String("-CORR")) {
    result.mode = StartMode::Correct;
    result.folder = arguments.size() == 2 ? arguments.at(1).trimmed() : dataFolder;
  }
  return result;
}

bool isUnattended(const Invocation& invocation) { return invocation.mode != StartMode::Window; }

}  // namespace talvesk::converter
