// The knowledge-base compiler.
//   talvesk_kbc compile <source folder> <US folder>   main.kb + serial.kb -> rule files
//   talvesk_kbc decompile <US folder> <out folder>     rule files -> canonical main.kb + serial.kb (refused
//                                                      for a text the source cannot hold)
//   talvesk_kbc check <source folder>                  validate; list the records the driver treats specially;
//                                                      fail when the source is not in canonical form
// Exit status 0 on success, 1 on problems (listed on stderr), 2 on bad usage.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "conclusion/KbSource.h"
#include "conclusion/KnowledgeBase.h"

namespace {

using namespace talvesk::conclusion;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int report(const std::vector<std::string>& errors) {
  for (const auto& e : errors) std::cerr << e << "\n";
  return errors.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "compile") {
    std::vector<std::string> errors;
    compileKnowledgeBase(args[1], args[2], errors);
    return report(errors);
  }
  if (args.size() == 3 && args[0] == "decompile") {
    const KnowledgeBase kb = LoadKnowledgeBase(args[1]);
    if (!kb.complete()) return report(kb.errors);
    std::vector<std::string> errors;
    const KbSourceText src = formatKnowledgeBase(kb, errors);
    if (!errors.empty()) return report(errors);
    std::ofstream(args[2] + "/main.kb", std::ios::binary) << src.main;
    std::ofstream(args[2] + "/serial.kb", std::ios::binary) << src.serial;
    return 0;
  }
  if (args.size() == 2 && args[0] == "check") {
    std::vector<std::string> errors, notes;
    const KbSourceText src{slurp(args[1] + "/main.kb"), slurp(args[1] + "/serial.kb")};
    const KnowledgeBase kb = parseKnowledgeBase(src, errors);
    validateKnowledgeBase(kb, errors, notes);
    for (const auto& n : notes) std::cout << n << "\n";
    const KbSourceText canonical = formatKnowledgeBase(kb, errors);
    if (errors.empty() && canonical.main != stripSourceComments(src.main))
      errors.push_back("main.kb is not in canonical form (compare with talvesk_kbc decompile)");
    if (errors.empty() && canonical.serial != stripSourceComments(src.serial))
      errors.push_back("serial.kb is not in canonical form (compare with talvesk_kbc decompile)");
    return report(errors);
  }
  std::cerr << "usage: talvesk_kbc compile <source> <US> | decompile <US> <out> | check <source>\n";
  return 2;
}
