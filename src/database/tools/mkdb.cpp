// Builds the empty template database at build time:
//   talvesk_mkdb <firebird root folder> <output W12.fdb>
// The root is prepared the way the program prepares its own.

#include <cstdio>

#include <QString>

#include "database/DatabaseFile.h"
#include "database/FirebirdEngine.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <firebird root> <output.fdb>\n", argv[0]);
    return 2;
  }
  QString error;
  if (!talvesk::db::useEmbeddedEngine(argv[1], &error) ||
      !talvesk::db::buildTemplateDatabase(QString::fromLocal8Bit(argv[2]), &error)) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
