// The converter ConvertW12: the window "Конвертирование", or an unattended
// run of its command line that prints what it does and ends with an exit
// code (0 done, 1 failed, 2 missing parameters, 3 not available).

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include "converter/CommandLine.h"
#include "converter/ConverterRun.h"
#include "converter/ui/ConverterWindows.h"

using namespace talvesk::converter;

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const ConverterSetup setup = converterSetup();
  const Invocation invocation = parseCommandLine(arguments, setup.dataFolderPath);

  if (isUnattended(invocation)) {
    QCoreApplication app(argc, argv);
    ConsoleUi ui;
    if (invocation.mode == StartMode::CopyWithoutFiles) return runUnattended(invocation, setup, ui);
    // The run starts about a second after the start, as the converter's
    // scheduled runs have always expected, and the program ends with it.
    int code = kExitFailed;
    QTimer::singleShot(1000, &app, [&] {
      code = runUnattended(invocation, setup, ui);
      QCoreApplication::exit(code);
    });
    app.exec();
    return code;
  }

  QApplication app(argc, argv);
  ConverterMainWindow window(setup);
  window.show();
  return app.exec();
}
