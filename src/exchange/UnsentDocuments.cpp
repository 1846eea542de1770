/*
 * Keeps a list of result documents the service refused and tries them again ahead of the next one.
 * Each change reads the list from disk, alters that copy and writes the whole list back, so the
 * file is the state the calls share. While sending, a list that cannot be written is logged and
 * does not stop the work.
 */
#include "exchange/UnsentDocuments.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/ErrorLog.h"

namespace talvesk::exchange {

namespace {

namespace fs = std::filesystem;

fs::path listFile(const fs::path& programDir) { return programDir / "Parus" / "unsent.lst"; }

bool writeList(const fs::path& programDir, const std::vector<fs::path>& documents, std::string* error) {
  const fs::path file = listFile(programDir);
  std::error_code ec;
  // No entries means no file; unsentDocuments reads a missing file as an empty list.
  if (documents.empty()) {
    fs::remove(file, ec);
    return true;
  }
  fs::create_directories(file.parent_path(), ec);
  // Written beside and renamed, so a failed write leaves the earlier list.
  const fs::path part = file.string() + ".new";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    for (const fs::path& d : documents) out << d.string() << '\n';
    // Closed before the test, because buffered text may fail to reach the disk only at this flush.
    out.close();
    if (!out) {
      if (error) *error = "cannot write " + part.string();
      fs::remove(part, ec);
      return false;
    }
  }
  fs::rename(part, file, ec);
  if (ec) {
    if (error) *error = "cannot replace " + file.string() + ": " + ec.message();
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

std::vector<fs::path> unsentDocuments(const fs::path& programDir) {
  std::vector<fs::path> out;
  std::ifstream in(listFile(programDir), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // Lines ending in CR LF are accepted as well.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.emplace_back(line);
  }
  return out;
}

bool rememberUnsentDocument(const fs::path& programDir, const fs::path& document, std::string* error) {
  std::vector<fs::path> documents = unsentDocuments(programDir);
  // Absolute, so the entry names the same file when a later run starts in another working folder,
  // and the duplicate test compares paths of one form.
  const fs::path absolute = fs::absolute(document);
  if (std::find(documents.begin(), documents.end(), absolute) != documents.end()) return true;
  documents.push_back(absolute);
  return writeList(programDir, documents, error);
}

// With A, B, C listed and B refused, A is sent, C waits and B goes last: the list becomes C, B
// with sent 1 and left 2, and the next call begins with C.
RetryOutcome RetryUnsentDocuments(const fs::path& programDir, const HospitalServiceSettings& settings) {
  RetryOutcome out;
  std::vector<fs::path> documents = unsentDocuments(programDir);
  if (documents.empty()) return out;
  std::vector<fs::path> left;
  std::optional<fs::path> refused;
  for (const fs::path& d : documents) {
    std::error_code ec;
    if (!fs::is_regular_file(d, ec)) continue;  // removed since: nothing to send
    if (refused) {
      left.push_back(d);  // the service is down: the rest waits without a try
    } else if (SendCDAToAdapter(d, settings)) {
      ++out.sent;
    } else {
      refused = d;
    }
  }
  // The refused one goes last, so a document the service never takes does
  // not hold back those behind it.
  if (refused) left.push_back(*refused);
  out.left = static_cast<int>(left.size());
  std::string error;
  if (!writeList(programDir, left, &error)) MyExceptionLog().Add("(hospital system) " + error);
  return out;
}

bool SendCDAToAdapterKeepingUnsent(const fs::path& programDir, const fs::path& document,
                                   const HospitalServiceSettings& settings, QString* error) {
  // This document goes now in any case; the others first.
  std::vector<fs::path> documents = unsentDocuments(programDir);
  // Taken off the list first; otherwise the retry below could send it and the direct send would
  // send it again.
  const auto listed = std::find(documents.begin(), documents.end(), fs::absolute(document));
  if (listed != documents.end()) {
    documents.erase(listed);
    std::string why;
    if (!writeList(programDir, documents, &why)) MyExceptionLog().Add("(hospital system) " + why);
  }
  RetryUnsentDocuments(programDir, settings);
  // Tried even when the retry met a refusal; if refused too, it joins behind the documents still
  // waiting.
  if (SendCDAToAdapter(document, settings, error)) return true;
  std::string why;
  if (!rememberUnsentDocument(programDir, document, &why)) MyExceptionLog().Add("(hospital system) " + why);
  return false;
}

}  // namespace talvesk::exchange
