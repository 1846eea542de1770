#pragma once
// Readable failure output for the office printer choice.

#include <ostream>

#include "shell/OfficePrinter.h"

namespace talvesk {

inline void PrintTo(const OfficePrinterChoice& c, std::ostream* os) {
  *os << '"' << c.printerName << "\", duplex ";
  if (c.duplex) *os << static_cast<int>(*c.duplex);
  else *os << "the printer's own";
}

}  // namespace talvesk
