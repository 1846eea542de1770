#include "holter/consultation/HolterConsultation.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include "core/CodePage.h"
#include "core/IniFile.h"
#include "core/Paths.h"
#include "core/Xml1251.h"
#include "holter/LongRecordingFiles.h"
#include "holter/consultation/HolterTasks.h"
#include "settings/CentreProfileFolder.h"
#include "tele/ItemsDataServerClient.h"

namespace talvesk::holter {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoProtocol = "! Файл протокола не существует.";
constexpr const char* kConnectionError = "Ошибка соединения с сервером: ";
// An unpacked result file may hold a whole day's recording, but not more.
constexpr std::uint64_t kResultItemLimit = std::uint64_t{2} << 30;

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string upperLatin(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::vector<fs::path> sortedEntries(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw ConsultationError("Не удается записать файл " + file.string());
}

void writeIni(const fs::path& file, const char* key, int value) {
  IniFile ini(file);
  if (!ini.loaded() || !ini.writeInteger("DB", key, value))
    throw ConsultationError("Не удается записать файл " + file.string() + (ini.lastError().empty() ? "" : ": " + ini.lastError()));
}

// The data.xml of a folder whatever the letter case of its name.
std::optional<fs::path> dataXmlOf(const fs::path& folder) { return paths::findNoCase(folder, "data.xml"); }

std::string citoCommentOf(const fs::path& folder) {
  const auto file = dataXmlOf(folder);
  if (!file) return {};
  XmlDocument doc;
  if (readXmlFile(doc, *file) != XmlFileState::Read) return {};
  const pugi::xml_node n = doc.root().child("Object").child("DATA").child("CitoComment");
  return n ? xmlText(n) : std::string();
}

// Whether a percent callback from libzip may go on; it keeps the first
// exception the handler threw, since nothing may be thrown through libzip.
struct ZipCallbacks {
  const std::function<void(int)>* progress = nullptr;
  std::exception_ptr failure;
  int last = -1;
};

void zipProgress(zip_t*, double done, void* state) {
  auto* s = static_cast<ZipCallbacks*>(state);
  if (s->failure || !s->progress || !*s->progress) return;
  const int percent = static_cast<int>(done * 100.0);
  if (percent == s->last) return;
  s->last = percent;
  try {
    (*s->progress)(percent);
  } catch (...) {
    s->failure = std::current_exception();
  }
}

int zipCancel(zip_t*, void* state) { return static_cast<ZipCallbacks*>(state)->failure ? 1 : 0; }

std::time_t fileTime(const fs::path& file) {
  std::error_code ec;
  const auto t = fs::last_write_time(file, ec);
  if (ec) return std::time(nullptr);
  return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(t));
}

// A received entry's bare name, or empty when it may not become a file.
std::string safeBaseName(std::string_view entry) {
  const std::size_t cut = entry.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? entry : entry.substr(cut + 1));
  if (name.empty() || name == "." || name == "..") return {};
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == ':') return {};
  return name;
}

// Closes the progress window however the operation ends.
struct ProgressClose {
  ITransferProgress& p;
  ~ProgressClose() { p.close(); }
};

struct RemoveFile {
  fs::path file;
  ~RemoveFile() {
    std::error_code ec;
    fs::remove(file, ec);
  }
};

struct BusyGuard {
  IConsultationUi& ui;
  explicit BusyGuard(IConsultationUi& u) : ui(u) { ui.setBusy(true); }
  ~BusyGuard() { ui.setBusy(false); }
};

}  // namespace

bool ReadHolterServerProfile(const fs::path& programDir, bool expertMode, const std::string& expertKey,
                             HolterServerProfile& profile) {
  const std::optional<settings::CentreProfileFolder> folder = settings::centreProfileFolder(programDir, expertMode);
  if (!folder) return false;
  const std::vector<fs::path> entries = sortedEntries(folder->devicesDir);
  if (entries.empty()) return true;
  profile.deviceId = entries.front().filename().string();
  profile.deviceName.clear();
  profile.zone.clear();
  profile.key = expertMode ? expertKey : std::string();
  XmlDocument doc;
  const auto xml = paths::findNoCase(entries.front(), "DATA.XML");
  if (xml && readXmlFile(doc, *xml) == XmlFileState::Read) {
    auto text = [&](const char* path) {
      const pugi::xpath_node n = doc.tree().select_node(path);
      return n ? xmlText(n.node()) : std::string();
    };
    profile.deviceName = text("/ROOT/Name");
    profile.zone = text("/ROOT/Zone");
    if (!expertMode) profile.key = text("/ROOT/Password");
  }
  return true;
}

std::string ConsultationPatient::fullName() const { return fam + " " + name + " " + pname; }

std::string ConsultationPatient::birthText() const {
  return birthDate.isValid() ? birthDate.toString(QStringLiteral("dd.MM.yyyy")).toStdString() : std::string();
}

ConsultationPatient PatientOfFolder(const fs::path& folder) {
  const IniFile ini(folder / "Pacient.dta");
  ConsultationPatient p;
  p.fam = ini.readString("Police", "Fam", "");
  p.name = ini.readString("Police", "Name", "");
  p.pname = ini.readString("Police", "PName", "");
  const double birth = ini.readFloat("Police", "BirthDate", 0);
  if (birth > 0) p.birthDate = QDate(1899, 12, 30).addDays(static_cast<qint64>(birth));
  p.male = ini.readInteger("Police", "Gender", 1) == 1;
  return p;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string PatientRequestText(const ConsultationPatient& patient, const std::string& zone) {
  std::string t = "<?xml version=\"1.0\" encoding=\"windows-1251\"?><ROOT><Version>1</Version><ResultVersion>1</ResultVersion><Name>";
  t += XmlEscaped(patient.fullName());
  t += "</Name>";
  if (patient.ivr()) t += "<IVR>1</IVR>";
  t += " <BirthDate>" + XmlEscaped(patient.birthText()) + "</BirthDate><Gender>";
  t += patient.male ? "М" : "Ж";
  t += "</Gender><Zone>" + XmlEscaped(zone) + "</Zone></ROOT>";
  return t;
}

std::string ReadStudyUid(const fs::path& folder) {
  const auto file = paths::findNoCase(folder, "uid.dta");
  const std::optional<UidRecord> r = file ? readUidFile(*file) : std::nullopt;
  if (!r) throw ConsultationError("Не удается открыть файл " + (folder / "uid.dta").string());
  return DateTimeToDigits(r->startDateTime);
}

void SetStudyCitoComment(const fs::path& folder, const std::string& comment) {
  const auto file = dataXmlOf(folder);
  if (!file) throw ConsultationError("Не удается открыть файл " + (folder / "Data.xml").string());
  XmlDocument doc;
  std::string why;
  if (readXmlFile(doc, *file, &why) != XmlFileState::Read) throw ConsultationError(why);
  const pugi::xml_node root = doc.root();
  const pugi::xml_node version = root.child("Version");
  if (version && IniFile::parseFloat(xmlText(version)).value_or(0) < 0)
    throw ConsultationError("неизвестная версия данных исследования");
  const pugi::xml_node n = root.child("Object").child("DATA").child("CitoComment");
  if (!n) return;
  setXmlText(n, comment);
  writeBytes(*file, doc.bytes());
}

std::vector<ServerFile> ParseServerFileList(const std::string& cp1251Text) {
  std::vector<ServerFile> out;
  if (cp1251Text.empty()) return out;
  pugi::xml_document doc;
  const std::string utf8 = cp::cp1251ToUtf8(cp1251Text);
  // The declaration says windows-1251; the text is UTF-8 now.
  if (!doc.load_buffer(utf8.data(), utf8.size(), pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8))
    throw ConsultationError("список файлов сервера не читается");
  const pugi::xml_node root = doc.document_element();
  for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const pugi::xml_node name = child.find_node([](const pugi::xml_node& n) { return std::string(n.name()) == "Name"; });
    const pugi::xml_node stamp =
        child.find_node([](const pugi::xml_node& n) { return std::string(n.name()) == "ChangeTimeStamp"; });
    if (!name || !stamp) continue;
    const std::string stampText = xmlText(stamp);
    const std::optional<double> time = IniFile::parseFloat(stampText);
    if (!time) throw ConsultationError("'" + stampText + "' is not a valid floating point value");
    out.push_back({xmlText(name), *time});
  }
  return out;
}

std::string JoinServerFileNames(const std::vector<ServerFile>& files) {
  std::string out;
  for (const ServerFile& f : files) {
    const std::string up = upperLatin(f.name);
    if (up == "FDEB.TMP" || up == "FDEB2.TMP") continue;
    if (!out.empty()) out += ',';
    out += f.name;
  }
  return out;
}

bool PackStudyFolder(const fs::path& folder, const std::string& uid, const fs::path& zipFile,
                     const std::function<void(const std::string&)>& entryStarted,
                     const std::function<void(int)>& progress) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const fs::path& e : sortedEntries(folder))
    if (!fs::is_symlink(e, ec) && fs::is_regular_file(e, ec)) files.push_back(e);
  if (files.empty()) return false;
  fs::remove(zipFile, ec);
  int err = 0;
  zip_t* za = zip_open(zipFile.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!za) throw ConsultationError("Не удается создать архив " + zipFile.string());
  ZipCallbacks callbacks{&progress, nullptr, -1};
  auto fail = [&](const std::string& why) {
    zip_discard(za);
    fs::remove(zipFile, ec);
    throw ConsultationError(why);
  };
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    if (entryStarted) {
      try {
        entryStarted(name);
      } catch (...) {
        zip_discard(za);
        fs::remove(zipFile, ec);
        throw;
      }
    }
    zip_source_t* src = zip_source_file(za, file.c_str(), 0, 0);
    if (!src) fail("Не удается открыть файл " + file.string());
    const std::string entry = uid + "\\" + name;
    const zip_int64_t index = zip_file_add(za, entry.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(src);
      fail(zip_strerror(za));
    }
    const auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 1) != 0 || zip_file_set_mtime(za, i, fileTime(file), 0) != 0)
      fail(zip_strerror(za));
  }
  zip_register_progress_callback_with_state(za, 0.01, zipProgress, nullptr, &callbacks);
  zip_register_cancel_callback_with_state(za, zipCancel, nullptr, &callbacks);
  if (zip_close(za) != 0) {
    const std::string why = zip_strerror(za);
    zip_discard(za);
    fs::remove(zipFile, ec);
    if (callbacks.failure) std::rethrow_exception(callbacks.failure);
    throw ConsultationError(why);
  }
  if (callbacks.failure) {
    fs::remove(zipFile, ec);
    std::rethrow_exception(callbacks.failure);
  }
  return true;
}

void ExtractResults(const fs::path& zipFile, const fs::path& folder, const std::function<void(int)>& progress) {
  int code = 0;
  zip_t* za = zip_open(zipFile.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!za) {
    zip_error_t zerr;
    zip_error_init_with_code(&zerr, code);
    const std::string why = zip_error_strerror(&zerr);
    zip_error_fini(&zerr);
    throw ConsultationError("полученный архив не читается: " + why);
  }
  struct Closer {
    zip_t* za;
    ~Closer() { zip_discard(za); }
  } closer{za};

  struct Item {
    zip_uint64_t index;
    std::string name;
    zip_uint64_t size;
    std::time_t mtime;
  };
  std::vector<Item> items;
  const zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw ConsultationError("полученный архив не читается");
    const std::string entry = st.name;
    if (!entry.empty() && (entry.back() == '/' || entry.back() == '\\')) continue;  // a folder entry
    const std::string name = safeBaseName(entry);
    if (name.empty()) throw ConsultationError("недопустимое имя файла в полученном архиве: " + entry);
    if (!(st.valid & ZIP_STAT_SIZE) || st.size > kResultItemLimit)
      throw ConsultationError("слишком большой файл в полученном архиве: " + entry);
    items.push_back({static_cast<zip_uint64_t>(i), name, st.size, (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0});
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<char> buffer(1 << 16);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const Item& it = items[k];
    const fs::path target = folder / it.name;
    const fs::path part = folder / (it.name + ".part");
    zip_file_t* zf = zip_fopen_index(za, it.index, 0);
    if (!zf) throw ConsultationError(zip_strerror(za));
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    zip_uint64_t written = 0;
    bool ok = static_cast<bool>(out);
    while (ok) {
      const zip_int64_t got = zip_fread(zf, buffer.data(), buffer.size());
      if (got < 0) ok = false;
      if (got <= 0) break;
      written += static_cast<zip_uint64_t>(got);
      if (written > it.size) ok = false;
      else out.write(buffer.data(), got);
    }
    zip_fclose(zf);
    out.close();
    if (!ok || !out || written != it.size) {
      fs::remove(part, ec);
      throw ConsultationError("Не удается записать файл " + target.string());
    }
    if (it.mtime > 0)
      fs::last_write_time(part, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(it.mtime)), ec);
    fs::rename(part, target, ec);
    if (ec) {
      fs::remove(part, ec);
      throw ConsultationError("Не удается записать файл " + target.string());
    }
    if (progress) progress(static_cast<int>((k + 1) * 100 / items.size()));
  }
}

HolterConsultation::HolterConsultation(HolterConsultationSettings settings, TaskQueue& tasks, IConsultationUi& ui)
    : m_settings(std::move(settings)), m_tasks(tasks), m_ui(ui) {
  readProfile();
}

void HolterConsultation::setCurrentFolder(const fs::path& folder) { m_folder = withSlash(folder.string()); }

bool HolterConsultation::readProfile() {
  HolterServerProfile read = m_profile;
  read.host = m_settings.host;
  read.port = m_settings.port;
  const bool found = ReadHolterServerProfile(m_settings.programDir, m_settings.expertMode, m_settings.expertKey, read);
  std::lock_guard hold(m_profileLock);
  m_profile = std::move(read);
  m_profileFound = found;
  return found;
}

std::unique_ptr<tele::HolterDeviceServerClient> HolterConsultation::newDeviceClient() const {
  HolterServerProfile p;
  {
    std::lock_guard hold(m_profileLock);
    p = m_profile;
  }
  return std::make_unique<tele::HolterDeviceServerClient>(QString::fromStdString(p.host), p.port,
                                                          cp::utf8ToCp1251(p.deviceId), cp::utf8ToCp1251(p.deviceName),
                                                          cp::utf8ToCp1251(p.key), m_settings.waits);
}

std::unique_ptr<tele::ItemsDataServerClientHolter> HolterConsultation::newItemsClient() const {
  HolterServerProfile p;
  {
    std::lock_guard hold(m_profileLock);
    p = m_profile;
  }
  return std::make_unique<tele::ItemsDataServerClientHolter>(QString::fromStdString(p.host), p.port + 1,
                                                             cp::utf8ToCp1251(p.deviceId),
                                                             cp::utf8ToCp1251(p.deviceName), cp::utf8ToCp1251(p.key),
                                                             m_settings.itemsWaits);
}

ConsultationPatient HolterConsultation::patientOf(const fs::path& folder) const {
  return m_settings.patientOf ? m_settings.patientOf(folder) : PatientOfFolder(folder);
}

std::int32_t HolterConsultation::WriteStudyDataXml(const fs::path& folder, tele::HolterDeviceServerClient& client,
                                                   bool keepComment) {
  const std::string comment = keepComment ? citoCommentOf(folder) : std::string();
  std::error_code ec;
  while (const auto old = dataXmlOf(folder)) {
    if (!fs::remove(*old, ec) || ec) throw ConsultationError("Не удается удалить файл " + old->string());
  }
  const ConsultationPatient patient = patientOf(folder);
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("ROOT");
  root.append_child("Type").text().set("1");
  root.append_child("Name").text().set(patient.fullName().c_str());
  root.append_child("BirthDate").text().set(patient.birthText().c_str());
  root.append_child("Gender").text().set(patient.male ? "М" : "Ж");

  const std::int32_t id = client.CreatePacient(cp::utf8ToCp1251(PatientRequestText(patient, m_profile.zone)));
  const fs::path pacient = paths::findNoCase(folder, "Pacient.dta").value_or(folder / "Pacient.dta");
  writeIni(pacient, "ObjectServerID", 1);
  writeIni(pacient, "ObjectID", id);

  pugi::xml_node object = root.append_child("Object");
  object.append_child("ID").text().set(std::to_string(id).c_str());
  object.append_child("DATA").append_child("CitoComment").text().set(comment.c_str());
  writeBytes(folder / "data.xml", indentedXml1251Bytes(doc));
  return id;
}

void HolterConsultation::transferProgress(int percent) {
  ITransferProgress& p = m_ui.progress();
  p.setTransfer(percent);
  p.pump();
  if (p.cancelled()) throw ConsultationError(kCancelledByUser);
}

void HolterConsultation::PackAndSendStudy(const std::string& expertId, const fs::path& folder,
                                          const std::string& comment, tele::HolterDeviceServerClient& client) {
  if (!comment.empty()) SetStudyCitoComment(folder, comment);
  ITransferProgress& p = m_ui.progress();
  ProgressClose closing{p};
  p.setMode(1);
  p.show();
  p.setMode(4);
  p.setDetail("упаковка данных...");
  const std::string uid = ReadStudyUid(folder);
  const fs::path zipFile = packageFile(uid, "out");
  RemoveFile removing{zipFile};
  const bool packed = PackStudyFolder(
      folder, uid, zipFile,
      [&](const std::string& name) {
        p.setDetail("упаковка данных...\rФайл: " + name);
        p.setEntry(0);
        p.pump();
        if (p.cancelled()) throw ConsultationError(kCancelledByUser);
      },
      [&](int percent) {
        p.setArchive(percent);
        p.setEntry(percent);
        p.pump();
        if (p.cancelled()) throw ConsultationError(kCancelledByUser);
      });
  if (!packed) throw ConsultationError("в папке исследования нет файлов: " + folder.string());

  p.setMode(1);
  p.setDetail("Данные передаются на сервер");
  client.SetProgressHandler([this](int percent) { transferProgress(percent); });
  const std::int32_t id = client.SendNamedFile(cp::utf8ToCp1251(expertId), zipFile);
  client.SetProgressHandler({});
  const fs::path pacient = paths::findNoCase(folder, "Pacient.dta").value_or(folder / "Pacient.dta");
  writeIni(pacient, "MeasurementID", id);
}

fs::path HolterConsultation::packageFile(const std::string& uid, const char* kind) const {
  const fs::path temp = m_settings.programDir / "Temp";
  std::error_code ec;
  fs::create_directories(temp, ec);
  return temp / ("holter-" + std::to_string(::getpid()) + "-" + uid + "-" + kind + ".zip");
}

bool HolterConsultation::SendToConsultation(bool chooseExpert) {
  BusyGuard busy(m_ui);
  try {
    doSend(chooseExpert);
    return true;
  } catch (const std::exception& e) {
    m_ui.error(e.what());
  } catch (const Stop&) {
  }
  return false;
}

void HolterConsultation::doSend(bool chooseExpert) {
  if (m_folder.empty()) throw Stop{};
  if (!readProfile()) throw Stop{};
  std::string expertId, expertName = kDispatcherName;
  if (chooseExpert) {
    const std::unique_ptr<tele::ItemsDataServerClientHolter> items = newItemsClient();
    auto chosen = m_ui.chooseExpert(*items, m_profile.zone);
    if (!chosen) throw Stop{};
    expertId = chosen->first;
    expertName = chosen->second;
  }
  const std::optional<std::string> comment = m_ui.sendComment();
  if (!comment) throw Stop{};

  TaskPtr old;
  {
    std::lock_guard hold(m_tasks.lock());
    old = m_tasks.list().FindByPath(m_folder);
  }
  if (old) {
    if (!m_ui.ask("Обледование уже присутствует в очереди консультаций\r\nОтменить задание и отправить врачу заново?"))
      throw Stop{};
    m_tasks.UpdateTaskStates();
    bool canCancel = false;
    {
      std::lock_guard hold(m_tasks.lock());
      canCancel = m_tasks.list().CanCancel(old->MeasurementID);
    }
    if (!canCancel) {
      m_ui.warn("Нельзя отменить задание.\r\nВрач уже обрабатывает данное обследование.");
      throw Stop{};
    }
    if (!newDeviceClient()->CancelCall(old->MeasurementID) &&
        !m_ui.ask("Невозможно отменить прошлое задание, врач уже приступил к работе над обследованием.\r\n"
                  "Все равно отправить ?"))
      throw Stop{};
    // The old task stays in the queue until the new one replaces it, so a
    // failed upload does not lose the folder's consultation from the list.
  }

  const std::unique_ptr<tele::HolterDeviceServerClient> client = newDeviceClient();
  WriteStudyDataXml(m_folder, *client, false);
  PackAndSendStudy(expertId, m_folder, *comment, *client);
  {
    std::lock_guard hold(m_tasks.lock());
    m_tasks.list().AddTask(m_folder, kTaskSent, expertName, expertId);
  }
  m_ui.tasksChanged();
  m_ui.timedMessage("Обследование отправлено на консультацию.");
}

bool HolterConsultation::ReceiveResults(const std::string& onlyName) {
  const std::unique_ptr<tele::HolterDeviceServerClient> client = newDeviceClient();
  ITransferProgress& p = m_ui.progress();
  ProgressClose closing{p};
  p.setMode(0);
  p.show();
  p.pump();
  p.setDetail("ожидайте ...");
  const fs::path folder = m_folder;
  const std::string uid = ReadStudyUid(folder);
  const std::int32_t patientId = WriteStudyDataXml(folder, *client, true);
  const std::string serverPath = std::to_string(patientId) + "/Measurements/" + uid;
  const std::vector<ServerFile> files = ParseServerFileList(client->RequestText(serverPath));
  std::string names;
  if (onlyName.empty()) {
    names = JoinServerFileNames(files);
  } else {
    // The one file asked for by its whole name, whatever the letter case the
    // centre keeps it in.
    for (const ServerFile& f : files)
      if (upperLatin(f.name) == upperLatin(onlyName)) names = f.name;
  }
  if (names.empty()) return false;
  p.setMode(2);
  p.setDetail("получение данных...");
  client->SetProgressHandler([this](int percent) { transferProgress(percent); });
  const fs::path zipFile = packageFile(uid, "in");
  RemoveFile removing{zipFile};
  client->RequestStreamToFile(serverPath, cp::utf8ToCp1251(names), zipFile);
  client->SetProgressHandler({});
  p.setMode(5);
  p.setDetail("сохранение данных на диск...");
  ExtractResults(zipFile, folder, [&](int percent) {
    p.setArchive(percent);
    p.setEntry(100);
    p.pump();
    if (p.cancelled()) throw ConsultationError(kCancelledByUser);
  });
  return true;
}

bool HolterConsultation::LoadEditedResults() {
  BusyGuard busy(m_ui);
  try {
    ReceiveResults({});
  } catch (const std::exception& e) {
    m_ui.error(kConnectionError + std::string(e.what()));
    return false;
  }
  std::error_code ec;
  if (const auto tqzh = paths::findNoCase(m_folder, "tqzh.dta")) fs::remove(*tqzh, ec);
  m_ui.runViewer(m_folder);
  return true;
}

bool HolterConsultation::ViewReport() {
  BusyGuard busy(m_ui);
  const fs::path folder = m_folder;
  const fs::path old = folder / "Report.rtf.old";
  std::error_code ec;
  auto report = [&] { return paths::findNoCase(folder, "Report.rtf"); };
  if (const auto current = report()) {
    fs::remove(old, ec);
    fs::rename(*current, old, ec);
  }
  auto restore = [&] {
    if (!report() && fs::exists(old, ec)) fs::rename(old, folder / "Report.rtf", ec);
  };
  try {
    ReceiveResults("Report.rtf");
  } catch (const std::exception& e) {
    // The earlier protocol goes back under its name: a failed fetch must not
    // hide the protocol the folder had.
    restore();
    m_ui.error(kConnectionError + std::string(e.what()));
    return false;
  }
  restore();
  if (const auto current = report()) m_ui.openDocument(*current);
  else m_ui.timedMessage(kNoProtocol);
  return true;
}

}  // namespace talvesk::holter
