/*
 * Treats a typed card number as input to an external program and hands back the patient file that
 * program leaves, with every early exit returning the untouched empty result.
 */
#include "archive/CardLookup.h"

#include <system_error>

#include "core/ErrorLog.h"

namespace talvesk::archive {

bool cardLookupInstalled(const std::filesystem::path& programDir) {
  // The error_code overload keeps a missing or unreadable folder from throwing; the answer is then
  // plain false.
  std::error_code ec;
  return std::filesystem::is_regular_file(programDir / kCardLookupProgram.toStdString(), ec);
}

CardLookupResult btnGetXMLByCardClick(const QString& typed, const std::filesystem::path& programDir,
                                      const platform::ProgramLauncher& launcher,
                                      const std::function<void(const QString&)>& message) {
  CardLookupResult out;
  const QString card = typed.trimmed();
  if (card.isEmpty()) {
    if (message) message(QString::fromUtf8(kEnterCardMessage));
    return out;
  }
  // The card names the result file; it must stay a name inside xml/.
  if (card.contains(QLatin1Char('/')) || card.contains(QLatin1Char('\\')) || card == QLatin1String(".") ||
      card == QLatin1String("..") || card.contains(QChar(0)))
    return out;
  const platform::ProgramLauncher::Result run = launcher.run(kCardLookupProgram, {card});
  if (!run.finished || run.exitCode != 0) return out;
  // Card 123 leads to xml/123.xml under programDir.
  const std::filesystem::path file = programDir / "xml" / (card.toStdString() + ".xml");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return out;
  exchange::StartXmlObject o;
  std::string error;
  if (!exchange::ReadStartXML(file, o, &error)) {
    MyExceptionLog().Add("(card lookup) " + error);
    return out;
  }
  // Both fields are set together and only here, so a result without a patient has an empty path
  // too.
  out.patient = o;
  out.file = file;
  return out;
}

}  // namespace talvesk::archive
